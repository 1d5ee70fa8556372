#include "FileKinds.h"

#include <algorithm>

namespace {

template <std::size_t N>
bool EndsInOneOf(std::string_view name, const std::array<std::string_view, N>& table)
{
    const std::string_view tail = name.substr(name.size() - std::min<std::size_t>(name.size(), 4));
    std::string lower(tail);
    // Only A..Z fold: a locale-aware lower-casing could turn other bytes of a UTF-8
    // name into something that happens to match.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return std::find(table.begin(), table.end(), lower) != table.end();
}

} // namespace

bool IsAudioFile(std::string_view name)
{
    return EndsInOneOf(name, audioExtensions);
}

bool IsPlaylistFile(std::string_view name)
{
    return EndsInOneOf(name, playlistExtensions);
}

std::string PlaylistFolder(std::string_view playlistPath)
{
    const std::size_t slash = playlistPath.find_last_of('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(playlistPath.substr(0, slash + 1));
}

std::string PlaylistEntryPath(std::string_view playlistPath, std::string_view entryText)
{
    std::string entry(entryText);
    std::replace(entry.begin(), entry.end(), '\\', '/');
    if (!entry.empty() && entry.front() == '/')
        return entry;
    return PlaylistFolder(playlistPath) + entry;
}
