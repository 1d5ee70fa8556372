/*
 * Classifies names through the shared table of kinds and turns playlist entries into paths by
 * string work alone, without asking whether the file exists.
 */
#include "FileKinds.h"

#include "FileKindTable.h"

#include <algorithm>

bool IsAudioFile(std::string_view name)
{
    const hwsound::FileKindEntry* kind = hwsound::FileKindOf(name);
    return kind && kind->kind == hwsound::FileKind::Sound;
}

bool IsPlaylistFile(std::string_view name)
{
    const hwsound::FileKindEntry* kind = hwsound::FileKindOf(name);
    return kind && kind->kind == hwsound::FileKind::Playlist;
}

std::string PlaylistFolder(std::string_view playlistPath)
{
    const std::size_t slash = playlistPath.find_last_of('/');
    if (slash == std::string_view::npos)
        return {};
    // Keeps the slash so an entry can be appended directly: "music/a.m3u" gives "music/".
    return std::string(playlistPath.substr(0, slash + 1));
}

std::string PlaylistEntryPath(std::string_view playlistPath, std::string_view entryText)
{
    std::string entry(entryText);
    // Must come before the test below, so that an entry starting with a back-slash counts as
    // absolute too.
    std::replace(entry.begin(), entry.end(), '\\', '/');
    if (!entry.empty() && entry.front() == '/')
        return entry;
    return PlaylistFolder(playlistPath) + entry;
}
