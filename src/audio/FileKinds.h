#pragma once
// The two kinds of file Hushwell plays: sound files the sound layer decodes, and
// playlists that name sound files to play one after another. Both tests read the
// layer's one table of file kinds (audio/layer/FileKindTable.h), which the playlist
// reader and the content scan share. GUI-free; any thread.

#include "FileKindTable.h"

#include <array>
#include <string>
#include <string_view>

namespace filekinds_detail {
template <hwsound::FileKind K>
constexpr std::size_t CountOf()
{
    std::size_t n = 0;
    for (const hwsound::FileKindEntry& entry : hwsound::fileKinds)
        n += entry.kind == K ? 1 : 0;
    return n;
}
template <hwsound::FileKind K>
constexpr std::array<std::string_view, CountOf<K>()> ExtensionsOf()
{
    std::array<std::string_view, CountOf<K>()> out{};
    std::size_t i = 0;
    for (const hwsound::FileKindEntry& entry : hwsound::fileKinds) {
        if (entry.kind == K)
            out[i++] = entry.extension;
    }
    return out;
}
} // namespace filekinds_detail

// The extensions of each kind, with their leading dot, in lower case, in the order of
// the one table of kinds (for texts that list them).
inline constexpr auto audioExtensions = filekinds_detail::ExtensionsOf<hwsound::FileKind::Sound>();
inline constexpr auto playlistExtensions = filekinds_detail::ExtensionsOf<hwsound::FileKind::Playlist>();

// True when `name` ends in one of the table's extensions of that kind (ASCII letters
// compared without case): .ogg .mp3 .wav .flac .opus are sound files, .m3u .m3u8
// .pls .asx .wax .wvx playlists. Takes a path, a file name or a bare ".ext".
// wxString callers pass name.utf8_string().
bool IsAudioFile(std::string_view name);
bool IsPlaylistFile(std::string_view name);

// The folder of a playlist path with a trailing '/', or "" for a bare file name.
std::string PlaylistFolder(std::string_view playlistPath);

// The file a playlist entry names. Back-slashes separate folders as '/' does; an
// absolute entry is used as it is, a relative one is taken from the playlist's folder.
std::string PlaylistEntryPath(std::string_view playlistPath, std::string_view entryText);
