// Any bytes given to the playlist parser as each of its formats: no crash, no read
// past the text, no undefined behaviour; and every entry it hands on names something
// (never empty or all blanks) and is text without blanks at its ends (and, in .m3u and
// .pls, one line), as the layer promises its callers - unless a file: URI spelt those
// blanks or line breaks out as percent-escapes, which a file name may really hold.

#include "Playlist.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace hwsound::detail;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the format, as the file's extension would.
    static const PlaylistFormat formats[] = {PlaylistFormat::M3u, PlaylistFormat::Pls, PlaylistFormat::Asx};
    const PlaylistFormat format = formats[data[0] % 3];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const PlaylistContent content = ParsePlaylist(format, bytes);
    const bool escapes = bytes.find('%') != std::string_view::npos;
    for (const std::string& entry : content.entries) {
        if (std::all_of(entry.begin(), entry.end(), IsBlank))
            std::abort();
        if (!escapes && (IsBlank(entry.front()) || IsBlank(entry.back())))
            std::abort();
        // In the line formats an entry is one line; an .asx attribute may hold a line break.
        if (!escapes && format != PlaylistFormat::Asx && entry.find('\n') != std::string::npos)
            std::abort();
    }
    if (content.binary && !content.entries.empty())
        std::abort();
    return 0;
}
