/*
 * Finds the folder of compiled message catalogs and wraps gettext for translated text. The
 * executable's folder feeds the catalog search, and the folder found is then bound to the domain.
 * That binding is process-wide gettext state, so lookups take no folder, and any made earlier
 * search gettext's default place.
 */
#include "Catalogs.h"

#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Looks one level down, in each language folder; a missing or unreadable folder sets ec, which
// ends the loop and counts as holding none.
bool HoldsCatalogs(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code found;
        if (std::filesystem::is_regular_file(it->path() / "LC_MESSAGES" / "hushwell.mo", found))
            return true;
    }
    return false;
}

} // namespace

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // space is treated as cut short.
    if (length <= 0 || length == static_cast<ssize_t>(sizeof path - 1))
        return {};
    path[length] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

std::string CatalogFolder(const std::string& programFolder)
{
    if (!programFolder.empty()) {
        const std::filesystem::path program(programFolder);
        // For /opt/x/bin these are /opt/x/bin/locale, /opt/x/share/locale and /opt/share/locale.
        for (const std::filesystem::path& candidate :
             {program / "locale", program / ".." / "share" / "locale", program / ".." / ".." / "share" / "locale"}) {
            if (HoldsCatalogs(candidate))
                return candidate.lexically_normal().string();
        }
    }
    return HUSHWELL_INSTALLED_LOCALEDIR;
}

void BindCatalogs(const std::string& folder)
{
    bindtextdomain(catalogDomain, folder.c_str());
    bind_textdomain_codeset(catalogDomain, "UTF-8");
}

const char* Tr(const char* text)
{
    return dgettext(catalogDomain, text);
}

const char* TrPlural(const char* one, const char* many, unsigned long n)
{
    return dngettext(catalogDomain, one, many, n);
}

std::string Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures, and it uses up its va_list, so it gets the copy and args stays
    // fresh for the second pass.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // The extra byte holds the terminator vsnprintf writes: "abc" measures 3, needs 4, and is
        // trimmed back to 3.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}
