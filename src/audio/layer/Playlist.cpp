/*
 * Turns the bytes of an M3U, PLS or ASX playlist into an ordered list of entry strings.
 * ReadPlaylistFile loads the file through OpenRegularFile and hands it to ParsePlaylist, which
 * first converts the bytes to UTF-8 and then runs the parser for the given format. All three
 * parsers pass their raw entries through PlaylistEntryText, so file: URIs and backslashes come out
 * alike whatever the format. A parser that does not recognise the text as its format returns no
 * entries, and bytes that are not text are reported as binary. No state is kept between calls.
 */
#include "Playlist.h"

#include "FileKindTable.h"
#include "OpenRegularFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace hwsound::detail {

namespace {

// Playlists are small; anything bigger is not one worth reading whole.
constexpr std::uintmax_t maxPlaylistBytes = 16u << 20;

// ASCII only and independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // The size test must come first: std::equal is given no end for `b` and would read past a
    // shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Returns a view into the caller's buffer, so the result lives only as long as that text does.
std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Appends one code point as one to four bytes: U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
// There is no range check here, so callers must pass at most 0x10FFFF; DecodeXmlEntities tests for
// that, and a UTF-16 pair cannot exceed it.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Checks the shape of each sequence: a lead byte, then as many continuation bytes (10xxxxxx) as it
// announces. DecodeText uses the answer to choose between keeping the bytes and reading them as
// Latin-1.
bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // 9 marks a byte that cannot start a sequence. 0xC3 shifted right by 5 is 6, so one byte
        // follows; a stray 0x80 matches no pattern and gets 9.
        std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        // A sequence cut off by the end of the text fails here, which keeps the loop below inside
        // `s`. The extra 1 lets a plain ASCII byte pass in the last position.
        if (extra == 9 || i + extra >= s.size() + (extra == 0 ? 1 : 0))
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// Expects the byte order mark to be removed already. An odd byte at the end is dropped, because
// the loop needs two bytes for each unit.
std::string FromUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        std::uint32_t unit = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const auto c0 = static_cast<unsigned char>(bytes[i + 2]);
            const auto c1 = static_cast<unsigned char>(bytes[i + 3]);
            const std::uint32_t low = bigEndian ? (c0 << 8 | c1) : (c1 << 8 | c0);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The low half is consumed here, so the loop does not see it as a unit of
                // its own.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, unit);
    }
    return out;
}

// The file as UTF-8 text, or nothing when it holds NUL bytes (not text).
bool DecodeText(std::string_view bytes, std::string* text)
{
    // The UTF-16 marks have to be tested before the search for NUL bytes: ASCII letters in UTF-16
    // carry a zero byte each and would make the file look binary.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        *text = FromUtf16(bytes.substr(2), false);
        return true;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
        *text = FromUtf16(bytes.substr(2), true);
        return true;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    if (IsValidUtf8(bytes)) {
        text->assign(bytes);
    } else {
        // Older Windows tools wrote playlists in the ANSI code page; Latin-1 covers
        // the letters that matter in file names.
        text->clear();
        // Latin-1 byte values equal their code points, so 0xE9 is appended as U+00E9. The cast to
        // unsigned keeps bytes from 0x80 up from turning into huge code points.
        for (const char c : bytes)
            AppendUtf8(*text, static_cast<unsigned char>(c));
    }
    return true;
}

// Calls `take` with each line, in order. Lines are not collected: a file of millions
// of blank lines costs nothing beyond its own text.
template <typename Take>
void ForEachLine(std::string_view text, Take take)
{
    std::size_t start = 0;
    // Runs one step past the last character so that a final line without a line break is delivered
    // too. Text that ends in a break yields one more, empty, line, which the parsers skip.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            take(text.substr(start, i - start));
            // CR LF counts as one break; a lone CR or a lone LF also ends a line.
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
}

bool HasUriScheme(std::string_view entry)
{
    const std::size_t colon = entry.find("://");
    if (colon == std::string_view::npos || colon < 2)
        return false;
    return std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

// An m3u line names a file when it is a URI or its last component has an extension.
bool LooksLikeFileReference(std::string_view entry)
{
    if (HasUriScheme(entry))
        return true;
    if (std::any_of(entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return false;
    const std::size_t sep = entry.find_last_of("/\\");
    const std::string_view name = sep == std::string_view::npos ? entry : entry.substr(sep + 1);
    const std::size_t dot = name.find_last_of('.');
    // The extension must have 1 to 5 characters and something before its dot. In "song.flac" the
    // dot is at 4 and 9 - 4 - 1 = 4 passes; ".flac" and "song." do not.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() || name.size() - dot - 1 > 5)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Plain M3U has no mandatory marker, so text without the header is accepted only when every line
// that is not blank or a comment looks like a file. One line of prose then rejects the whole text.
PlaylistContent ParseM3u(std::string_view text)
{
    PlaylistContent content;
    bool header = false;
    bool first = true;
    bool allFiles = true;
    ForEachLine(text, [&](std::string_view line) {
        line = Trim(line);
        if (line.empty())
            return;
        // Only the first line that is not blank can be the header. Testing the prefix alone allows
        // attributes after "#EXTM3U" on the same line.
        if (first && StartsWithNoCase(line, "#EXTM3U"))
            header = true;
        first = false;
        if (line.front() == '#')
            return;
        allFiles = allFiles && LooksLikeFileReference(line);
        std::string entry = PlaylistEntryText(line);
        if (!entry.empty())
            content.entries.push_back(std::move(entry));
    });
    // With the header, an empty list is still a recognised playlist; without it, at least one
    // entry is needed.
    content.recognised = header || (!content.entries.empty() && allFiles);
    if (!content.recognised)
        content.entries.clear();
    return content;
}

// Entries keep the order of their lines; the numbers in the File keys are not used for sorting, so
// File2 written above File1 comes first.
PlaylistContent ParsePls(std::string_view text)
{
    PlaylistContent content;
    bool inPlaylist = false;
    ForEachLine(text, [&](std::string_view line) {
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            return;
        if (line.front() == '[') {
            inPlaylist = EqualsNoCase(line, "[playlist]");
            // Once a [playlist] section has been seen the text stays recognised, even if other
            // sections follow; their keys are skipped through inPlaylist.
            content.recognised = content.recognised || inPlaylist;
            return;
        }
        if (!inPlaylist)
            return;
        // Splits at the first '=', so a path or URL may contain further ones.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return;
        const std::string_view key = Trim(line.substr(0, equals));
        // More than four characters means at least one digit after "file": "File1" and "FILE12"
        // match, while "File", "FileName" and "Title1" are ignored.
        if (key.size() > 4 && StartsWithNoCase(key, "file") &&
            std::all_of(key.begin() + 4, key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::string entry = PlaylistEntryText(line.substr(equals + 1));
            if (!entry.empty())
                content.entries.push_back(std::move(entry));
        }
    });
    if (!content.recognised)
        content.entries.clear();
    return content;
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". An ampersand that starts no
// known entity is kept as it is, which lets URLs with a bare '&' through.
std::string DecodeXmlEntities(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t semi = text.find(';', i);
        // Limits how far the semicolon may be from the ampersand. The longest plain hexadecimal
        // reference, "&#x10FFFF;", has it 9 characters on and fits.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        std::uint32_t cp = 0;
        if (name == "amp") cp = '&';
        else if (name == "lt") cp = '<';
        else if (name == "gt") cp = '>';
        else if (name == "quot") cp = '"';
        else if (name == "apos") cp = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            try {
                // stoul throws when there are no digits or the number is too large; that ends as
                // 0, which the test below treats as no entity. "&#x41;" gives 0x41, the letter A.
                cp = static_cast<std::uint32_t>(std::stoul(std::string(name.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10));
            } catch (...) {
                cp = 0;
            }
        }
        if (cp == 0 || cp > 0x10FFFF) {
            out += text[i];
            continue;
        }
        AppendUtf8(out, cp);
        i = semi;
    }
    return out;
}

// The value of attribute `wanted` (letter case ignored) inside a tag's text.
bool AttributeValue(std::string_view tag, std::string_view wanted, std::string* value)
{
    std::size_t i = 0;
    while (i < tag.size()) {
        // The ctype functions need an unsigned char value; a negative char from a non-ASCII byte
        // would be undefined behaviour.
        while (i < tag.size() && !(std::isalpha(static_cast<unsigned char>(tag[i]))))
            ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[i])) || tag[i] == '_' || tag[i] == '-' || tag[i] == ':'))
            ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        // A name without a value is passed over. The scan above has already moved past it, so the
        // loop still advances.
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        if (i >= tag.size())
            break;
        std::string_view raw;
        if (tag[i] == '"' || tag[i] == '\'') {
            const std::size_t end = tag.find(tag[i], i + 1);
            if (end == std::string_view::npos)
                return false;
            raw = tag.substr(i + 1, end - i - 1);
            // Continues after the closing quote, so text inside another attribute's value, such as
            // title="href=x", is never mistaken for an attribute.
            i = end + 1;
        } else {
            const std::size_t start = i;
            while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '/' && tag[i] != '>')
                ++i;
            raw = tag.substr(start, i - start);
        }
        if (EqualsNoCase(name, wanted)) {
            *value = DecodeXmlEntities(raw);
            return true;
        }
    }
    return false;
}

// Scans tags directly instead of requiring well-formed XML. An unfinished comment or tag ends the
// scan, and the entries found before it are kept. References count only inside an entry and after
// an opening asx tag.
PlaylistContent ParseAsx(std::string_view text)
{
    PlaylistContent content;
    bool inEntry = false;
    bool entryTaken = false;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        if (text.substr(i, 4) == "<!--") {
            const std::size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos)
                break;
            i = end + 3;
            continue;
        }
        // Quoted '>' inside attribute values do not end the tag.
        std::size_t end = i + 1;
        char quote = 0;
        // Tracks which quote character is open, so an apostrophe inside a double-quoted value does
        // not close it.
        while (end < text.size() && (quote || text[end] != '>')) {
            if (quote && text[end] == quote)
                quote = 0;
            else if (!quote && (text[end] == '"' || text[end] == '\''))
                quote = text[end];
            ++end;
        }
        if (end >= text.size())
            break;
        std::string_view tag = text.substr(i + 1, end - i - 1);
        i = end + 1;
        const bool closing = !tag.empty() && tag.front() == '/';
        if (closing)
            tag.remove_prefix(1);
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !std::isspace(static_cast<unsigned char>(tag[nameEnd])) && tag[nameEnd] != '/')
            ++nameEnd;
        const std::string_view name = tag.substr(0, nameEnd);
        if (EqualsNoCase(name, "asx")) {
            content.recognised = content.recognised || !closing;
        } else if (EqualsNoCase(name, "entry")) {
            inEntry = !closing;
            entryTaken = false;
        } else if (EqualsNoCase(name, "ref") && !closing && inEntry && !entryTaken && content.recognised) {
            // Further refs of one entry are fallbacks for the same item.
            std::string href;
            if (AttributeValue(tag.substr(nameEnd), "href", &href)) {
                std::string entry = PlaylistEntryText(href);
                if (!entry.empty()) {
                    content.entries.push_back(std::move(entry));
                    // Set only when the reference gave a usable entry, so an empty first href
                    // leaves the next one of the same entry its chance.
                    entryTaken = true;
                }
            }
        }
    }
    if (!content.recognised)
        content.entries.clear();
    return content;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes once, byte by byte: "%20" is 2 * 16 + 0 = 32, a space, and "%C3%A9" gives the two UTF-8
// bytes of one letter. A '%' without two hex digits after it stays, so "100%" is unchanged.
std::string PercentDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

PlaylistFormat PlaylistFormatOf(std::string_view path)
{
    const FileKindEntry* kind = FileKindOf(path);
    if (!kind || kind->kind != FileKind::Playlist)
        return PlaylistFormat::None;
    switch (kind->syntax) {
    case PlaylistSyntax::M3u:
        return PlaylistFormat::M3u;
    case PlaylistSyntax::Pls:
        return PlaylistFormat::Pls;
    case PlaylistSyntax::Asx:
        return PlaylistFormat::Asx;
    case PlaylistSyntax::None:
        break;
    }
    return PlaylistFormat::None;
}

// Brings one raw entry into the form the caller gets, or an empty string when it names nothing.
// Only file: URIs are percent-decoded; other URIs and plain paths keep their '%' characters.
std::string PlaylistEntryText(std::string_view raw)
{
    std::string_view entry = Trim(raw);
    std::string result;
    if (StartsWithNoCase(entry, "file:")) {
        // Raw blanks are no part of a URI; only escaped ones (%20) belong to the name.
        std::string_view rest = Trim(entry.substr(5));
        if (rest.substr(0, 2) == "//") {
            rest = Trim(rest.substr(2));
            if (StartsWithNoCase(rest, "localhost/"))
                rest.remove_prefix(9);
            else if (!rest.empty() && rest.front() != '/')
                result = "//";  // a host name: keep it visible as //host/path
        }
        // Trimming comes before decoding, so an escaped blank at the end of a name survives.
        result += PercentDecode(Trim(rest));
        // file:///C:/x.ogg names a Windows drive, not a folder called "C:".
        if (result.size() >= 3 && result[0] == '/' && std::isalpha(static_cast<unsigned char>(result[1])) && result[2] == ':')
            result.erase(0, 1);
    } else {
        result.assign(entry);
    }
    std::replace(result.begin(), result.end(), '\\', '/');
    // "file:", "file://" or an escaped blank name nothing: the entry is dropped, as an
    // empty line is, rather than handed on to be joined to the playlist's folder.
    if (Trim(result).empty())
        result.clear();
    return result;
}

// The text is decoded before the format is looked at, so binary content is reported as such even
// for PlaylistFormat::None.
PlaylistContent ParsePlaylist(PlaylistFormat format, std::string_view bytes)
{
    std::string text;
    if (!DecodeText(bytes, &text)) {
        PlaylistContent content;
        content.binary = true;
        return content;
    }
    switch (format) {
    case PlaylistFormat::M3u:
        return ParseM3u(text);
    case PlaylistFormat::Pls:
        return ParsePls(text);
    case PlaylistFormat::Asx:
        return ParseAsx(text);
    case PlaylistFormat::None:
        break;
    }
    return {};
}

// OK means only that the file could be handled: callers must still look at `recognised` and
// `binary` in the content. On an error return `content` is left untouched. The descriptor belongs
// to this function and is closed on every path after the open.
Result ReadPlaylistFile(const std::string& path, PlaylistFormat format, PlaylistContent* content, std::string* why)
{
    Result result = OK;
    const int fd = OpenRegularFile(path, &result, why);
    if (fd < 0)
        return result;
    struct stat st {};
    if (fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) > maxPlaylistBytes) {
        ::close(fd);
        *content = PlaylistContent{};
        content->binary = true;  // too big for a playlist: let the decoder try it
        return OK;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // read may return fewer bytes than asked for, so the loop goes on until the measured size is
    // reached. Bytes added to the file since then are not read.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno has to be turned into words before close, which may overwrite it.
            if (why)
                *why = std::strerror(errno);
            ::close(fd);
            return ERR_FILE_BAD;
        }
        if (n == 0)
            break;  // cut short since it was measured
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Without this, a file that shrank would keep the zero bytes the buffer was filled with, and
    // DecodeText would call it binary.
    bytes.resize(got);
    *content = ParsePlaylist(format, bytes);
    return OK;
}

} // namespace hwsound::detail
