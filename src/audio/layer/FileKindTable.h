#pragma once
// The one table of file kinds Hushwell knows, by extension: sound files libsndfile
// decodes and the playlist formats the layer reads. The layer's playlist reader, the
// engine's kind tests and the content scan all look here, so a kind works everywhere
// or nowhere. Pure data and a lookup; any thread.

#include <array>
#include <string_view>

namespace hwsound {

enum class FileKind { Sound, Playlist };
enum class PlaylistSyntax { None, M3u, Pls, Asx };

struct FileKindEntry {
    std::string_view extension;  // with its dot, in lower case
    FileKind kind;
    PlaylistSyntax syntax;       // Playlist: how its text is read
};

inline constexpr std::array<FileKindEntry, 11> fileKinds{{
    {".ogg", FileKind::Sound, PlaylistSyntax::None},
    {".mp3", FileKind::Sound, PlaylistSyntax::None},
    {".wav", FileKind::Sound, PlaylistSyntax::None},
    {".flac", FileKind::Sound, PlaylistSyntax::None},
    {".opus", FileKind::Sound, PlaylistSyntax::None},
    {".m3u", FileKind::Playlist, PlaylistSyntax::M3u},
    {".pls", FileKind::Playlist, PlaylistSyntax::Pls},
    {".asx", FileKind::Playlist, PlaylistSyntax::Asx},
    {".wax", FileKind::Playlist, PlaylistSyntax::Asx},
    {".m3u8", FileKind::Playlist, PlaylistSyntax::M3u},
    {".wvx", FileKind::Playlist, PlaylistSyntax::Asx},
}};

// The entry whose extension ends `name` (ASCII letters compared without case), or
// null. Takes a path, a file name or a bare ".ext". Only A..Z fold: a locale-aware
// lower-casing could turn other bytes of a UTF-8 name into a match.
constexpr const FileKindEntry* FileKindOf(std::string_view name)
{
    for (const FileKindEntry& entry : fileKinds) {
        const std::string_view ext = entry.extension;
        if (name.size() < ext.size())
            continue;
        const std::string_view tail = name.substr(name.size() - ext.size());
        bool same = true;
        for (std::size_t i = 0; i < ext.size() && same; ++i) {
            const char c = tail[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == ext[i];
        }
        if (same)
            return &entry;
    }
    return nullptr;
}

} // namespace hwsound
