/*
 * Collects a folder's preset names in two passes: matching files are gathered and sorted as raw
 * bytes, then converted and appended to the caller's list behind whatever it already held.
 */
#include "PresetFolder.h"

#include "Preset.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

bool ListPresetFileNames(const wxString& folder, std::vector<wxString>& names)
{
    constexpr std::string_view extension = presetFileExtension;
    const wxScopedCharBuffer folderBytes = folder.utf8_str();
    std::error_code ec;
    fs::directory_iterator it(fs::path(std::string(folderBytes.data(), folderBytes.length())), ec);
    if (ec)
        return false;
    std::vector<std::string> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::string name = it->path().filename().string();
        // The length test comes first: it keeps the subtraction below from wrapping and drops a
        // file named just ".hwp", whose base name would be empty.
        if (name.size() <= extension.size() || name.front() == '.' ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        name.resize(name.size() - extension.size());
        found.push_back(std::move(name));
    }
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) {
        // FromUTF8 gives an empty string for invalid UTF-8, which is how such names drop out.
        const wxString text = wxString::FromUTF8(name.data(), name.size());
        if (!text.empty())
            names.push_back(text);
    }
    return true;
}
