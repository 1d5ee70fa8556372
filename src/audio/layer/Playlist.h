#pragma once
// Reading the playlist formats (.m3u/.m3u8, .pls, .asx/.wax/.wvx) into their
// entries, in file order. Pure functions over text; any thread.

#include "Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace hwsound::detail {

enum class PlaylistFormat { None, M3u, Pls, Asx };

struct PlaylistContent {
    bool recognised = false;  // the text is a playlist of its format (maybe empty)
    bool binary = false;      // the file is not text at all (maybe a renamed sound file)
    std::vector<std::string> entries;
};

// The format a file name's extension promises (the one table of file kinds), letter
// case ignored.
PlaylistFormat PlaylistFormatOf(std::string_view path);

// Parses `bytes` (the whole file) as `format`. Accepts a UTF-8 or UTF-16 byte-order
// mark, CRLF/CR/LF line ends, and Latin-1 text where it is not valid UTF-8; entries
// come out in UTF-8, normalised by PlaylistEntryText.
PlaylistContent ParsePlaylist(PlaylistFormat format, std::string_view bytes);

// Reads and parses the file: ERR_FILE_NOTFOUND or ERR_FILE_BAD (with the reason in
// `why`, which may be null) when it cannot be read or is no regular file.
Result ReadPlaylistFile(const std::string& path, PlaylistFormat format, PlaylistContent* content,
                        std::string* why = nullptr);

// One entry as the layer hands it on: blanks trimmed, file:// URIs turned into local
// paths with percent-escapes decoded, back-slashes turned into '/'. Empty when it
// names nothing (blank, or a URI without a path such as "file:" or "file://"); the
// parsers drop such entries.
std::string PlaylistEntryText(std::string_view raw);

} // namespace hwsound::detail
