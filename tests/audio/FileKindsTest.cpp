/*
 * Runs two tables of cases through the path helpers: names to be sorted into sound files,
 * playlists or neither, and playlist entries to be turned into paths. Each table feeds one test
 * that loops over it and puts the case in the trace, so a new case needs only a new row.
 */
#include "FileKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KindCase {
    const char* name;
    bool audio;
    bool playlist;
};

// The last extension decides, whatever the case of its ASCII letters: "Rain.ogg.txt" is neither
// kind, while ".ogg" counts as sound with nothing before the dot.
const KindCase kindCases[] = {
    {"C:\\Sounds\\Rain.OGG", true, false},
    {"/home/u/Sounds/Rain.ogg", true, false},
    {"b.Wav", true, false},
    {"song.mp3", true, false},
    {"C:\\Sounds\\Rain.ogg.txt", false, false},
    {"song.flac", true, false},
    {"Song.OPUS", true, false},
    {"song.flac.txt", false, false},
    {"songflac", false, false},
    {"Mix.m3u8", false, true},
    {"video.WVX", false, true},
    {"list.xspf", false, false},
    {".wax", false, true},
    {".ogg", true, false},
    {"Mix.M3U", false, true},
    {"radio.pls", false, true},
    {"/x/y/Stream.AsX", false, true},
    {"ogg", false, false},
    {"", false, false},
    {"a.", false, false},
    {"rainogg", false, false},
    {"Regen \xC3\xBC" "ber D\xC3\xA4" "chern.ogg", true, false},
    {"caf\xC3\xA9.OGG", true, false},
    {"song.\xC3\x96GG", false, false}, // non-ASCII letters never fold
    {"song.og", false, false},
};

TEST(FileKinds, ClassifiesByTheExtensionInTheOneTableOfKinds)
{
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsAudioFile(c.name), c.audio);
        EXPECT_EQ(IsPlaylistFile(c.name), c.playlist);
    }
}

struct EntryCase {
    const char* playlist;
    const char* entry;
    const char* expected;
};

// Entries are joined to the playlist's folder as text: backslashes turn into slashes, and ".." is
// kept rather than resolved. A playlist named without a folder leaves the entry bare.
const EntryCase entryCases[] = {
    {"/d/Lists/mix.m3u", "sub\\a.ogg", "/d/Lists/sub/a.ogg"},
    {"/d/Lists/mix.m3u", "sub/a.ogg", "/d/Lists/sub/a.ogg"},
    {"/d/Lists/mix.m3u", "a.ogg", "/d/Lists/a.ogg"},
    {"/d/Lists/mix.m3u", "../Music/a.ogg", "/d/Lists/../Music/a.ogg"},
    {"/d/Lists/mix.m3u", "/srv/sound/a b.ogg", "/srv/sound/a b.ogg"},
    {"/d/Lists/mix.m3u", "\\srv\\a.ogg", "/srv/a.ogg"},
    {"mix.m3u", "a.ogg", "a.ogg"},
    {"rel/mix.pls", "a.ogg", "rel/a.ogg"},
};

TEST(FileKinds, PlaylistEntriesAreRelativeToThePlaylistUnlessAbsolute)
{
    for (const EntryCase& c : entryCases) {
        SCOPED_TRACE(std::string(c.playlist) + " + " + c.entry);
        EXPECT_EQ(PlaylistEntryPath(c.playlist, c.entry), c.expected);
    }
}

} // namespace
