#pragma once
// The two kinds of file Hushwell plays: sound files the sound layer decodes, and
// playlists that name sound files to play one after another. GUI-free; any thread.

#include <array>
#include <string>
#include <string_view>

// Extensions with their leading dot, in lower case, in the order they are tried.
inline constexpr std::array<std::string_view, 3> audioExtensions{".ogg", ".mp3", ".wav"};
inline constexpr std::array<std::string_view, 4> playlistExtensions{".m3u", ".pls", ".asx", ".wax"};

// True when the last four characters of `name` (ASCII letters folded to lower case)
// equal one of the table's extensions. Takes a path, a file name or a bare ".ext";
// only three-letter extensions can match, and a name shorter than four never does.
// wxString callers pass name.utf8_string().
bool IsAudioFile(std::string_view name);
bool IsPlaylistFile(std::string_view name);

// The folder of a playlist path with a trailing '/', or "" for a bare file name.
std::string PlaylistFolder(std::string_view playlistPath);

// The file a playlist entry names. Back-slashes separate folders as '/' does; an
// absolute entry is used as it is, a relative one is taken from the playlist's folder.
std::string PlaylistEntryPath(std::string_view playlistPath, std::string_view entryText);
