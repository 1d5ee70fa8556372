#include "Shortcut.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool EndsWithLnk(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return tail == ".lnk";
}

} // namespace

int CreateShortcut(const std::string& targetPath, const std::string& shortcutPath)
{
    std::string linkPath = shortcutPath;
    if (!EndsWithLnk(linkPath))
        linkPath += ".lnk";

    const std::string::size_type slash = linkPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : linkPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? linkPath : linkPath.substr(slash + 1);
    // Checked before anything is written: the temporary link has a short name, so only
    // the final rename would notice, after the work was done.
    if (name.size() > NAME_MAX || linkPath.size() >= PATH_MAX || targetPath.size() >= PATH_MAX)
        return -ENAMETOOLONG;
    if (name.empty())
        return -EINVAL;

    // Only a shortcut (a link) or nothing is replaced: anything else at the name is not
    // ours to take away.
    struct stat existing {};
    if (lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode))
        return -EEXIST;

    // The link is made under a temporary name and renamed over the old one, so that an
    // existing shortcut is never left missing.
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".hushwell-link-%ld-%d", static_cast<long>(getpid()), attempt);
        temporary = (slash == std::string::npos ? std::string() : folder) + suffix;
        if (symlink(targetPath.c_str(), temporary.c_str()) == 0)
            break;
        if (errno != EEXIST || attempt >= 100)
            return -errno;
    }
    if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        return -error;
    }
    return 0;
}

std::string ResolveLinks(const std::string& path)
{
    fs::path current(path);
    // The system's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)))
            return current.string();
        fs::path target = fs::read_symlink(current, ec);
        if (ec)
            return current.string();
        current = target.is_absolute() ? target : current.parent_path() / target;
        current = current.lexically_normal();
    }
    return path;
}
