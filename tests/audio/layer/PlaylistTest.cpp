// The playlist reader: which texts count as playlists of each format, and the entries
// they yield, in file order, as the layer hands them to the engine.

#include "LayerFixtures.h"
#include "Playlist.h"

#include <gtest/gtest.h>

using namespace layertest;
using hwsound::detail::ParsePlaylist;
using hwsound::detail::PlaylistFormat;

namespace {

// One row of the table: a playlist text and what the reader must make of it. The text is a
// std::string, so it can hold zero bytes when built with an explicit length, as the UTF-16 and
// RIFF rows do.
struct ParseCase {
    const char* name;
    PlaylistFormat format;
    std::string text;
    bool recognised;
    // Entries as they look after reading, not as written: backslashes become slashes, file URIs
    // become decoded paths and Latin-1 becomes UTF-8, so "sub\b.wav" is expected as "sub/b.wav".
    std::vector<std::string> entries;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// The UTF-8 byte order mark. Being a std::string, it can be joined with + to a literal that
// follows it.
const std::string bom = "\xEF\xBB\xBF";

std::vector<ParseCase> Cases()
{
    // Take care with escapes and lengths when adding rows. A hex escape swallows hex digits that
    // follow it, which is why "\xFF\xFE" and "a" are separate literals. The explicit lengths keep
    // the zero bytes: the UTF-16 row has a 2-byte mark and six 2-byte characters, 14 bytes in all.
    return {
        {"m3u_extended_bom_crlf", PlaylistFormat::M3u,
         bom + "#EXTM3U\r\n#EXTINF:123,Rain\r\nsub\\rain.ogg\r\n\r\n# a comment\r\nwind.mp3\r\n", true,
         {"sub/rain.ogg", "wind.mp3"}},
        {"m3u_plain_lines", PlaylistFormat::M3u, "a.ogg\nb.wav\n", true, {"a.ogg", "b.wav"}},
        {"m3u_cr_only", PlaylistFormat::M3u, "a.ogg\rb.wav", true, {"a.ogg", "b.wav"}},
        {"m3u_file_uris", PlaylistFormat::M3u,
         "#EXTM3U\nfile:///home/u/My%20Music/r%C3%A9ve.ogg\nfile://localhost/tmp/x.wav\nFILE:/srv/y.mp3\n", true,
         {"/home/u/My Music/r\xC3\xA9ve.ogg", "/tmp/x.wav", "/srv/y.mp3"}},
        {"m3u_absolute_and_windows", PlaylistFormat::M3u,
         "/home/u/a.ogg\nC:\\Music\\b.mp3\nfile:///C:/Music/c.wav\n  spaced.ogg  \n", true,
         {"/home/u/a.ogg", "C:/Music/b.mp3", "C:/Music/c.wav", "spaced.ogg"}},
        {"m3u_other_uri_passed_as_is", PlaylistFormat::M3u, "http://radio.example/live.mp3\n", true,
         {"http://radio.example/live.mp3"}},
        {"m3u_header_only_is_empty_playlist", PlaylistFormat::M3u, "#EXTM3U\n", true, {}},
        {"m3u_latin1", PlaylistFormat::M3u, "caf\xE9.ogg\n", true, {"caf\xC3\xA9.ogg"}},
        {"m3u_utf16le", PlaylistFormat::M3u, std::string("\xFF\xFE" "a\0.\0o\0g\0g\0\n\0", 14), true, {"a.ogg"}},
        // URIs that name no file are dropped like blank lines, never handed on as "".
        {"m3u_uris_naming_nothing", PlaylistFormat::M3u, "#EXTM3U\nfile:\na.ogg\nfile://\nfile:%20%09\n", true, {"a.ogg"}},
        {"m3u_raw_blanks_inside_a_uri_are_dropped", PlaylistFormat::M3u, "#EXTM3U\nfile:\t/x.ogg\nfile:// \t/y%20.ogg\n", true,
         {"/x.ogg", "/y .ogg"}},
        {"m3u_only_uris_naming_nothing_without_header", PlaylistFormat::M3u, "file://\n", false, {}},
        {"m3u_notes_are_not_a_playlist", PlaylistFormat::M3u, "Remember to buy milk\nand call Anna\n", false, {}},
        {"m3u_empty_file", PlaylistFormat::M3u, "", false, {}},
        {"m3u_binary", PlaylistFormat::M3u, std::string("RIFF\0\0\0\0WAVE", 12), false, {}},
        {"pls", PlaylistFormat::Pls,
         "[playlist]\r\nFile1=a.ogg\r\nTitle1=A\r\nfile2=sub\\b.wav\r\nLength1=-1\r\nNumberOfEntries=2\r\nVersion=2\r\n",
         true, {"a.ogg", "sub/b.wav"}},
        {"pls_file_order_and_case", PlaylistFormat::Pls, "; made by hand\n[PlayList]\nFILE3=c.ogg\nFile1=a.ogg\n", true,
         {"c.ogg", "a.ogg"}},
        {"pls_empty_playlist", PlaylistFormat::Pls, "[playlist]\nNumberOfEntries=0\n", true, {}},
        {"pls_uris_naming_nothing", PlaylistFormat::Pls, "[playlist]\nFile1=file:\nFile2=a.ogg\nFile3=file://\n", true,
         {"a.ogg"}},
        {"pls_without_section", PlaylistFormat::Pls, "File1=a.ogg\n", false, {}},
        {"asx", PlaylistFormat::Asx,
         "<ASX Version=\"3.0\">\n<!-- <Entry><Ref href=\"hidden.ogg\"/></Entry> -->\n"
         "<Entry><Title>One</Title><REF HREF=\"a.ogg\"/><Ref href=\"fallback.ogg\"/></Entry>\n"
         "<entry><ref href='sub\\b &amp; c.wav' /></entry>\n</ASX>\n",
         true, {"a.ogg", "sub/b & c.wav"}},
        {"wax_with_bom_and_uri", PlaylistFormat::Asx,
         bom + "<?xml version=\"1.0\"?>\r\n<asx version=\"3.0\"><entry><ref href=\"file:///music/x%23y.mp3\"/></entry></asx>",
         true, {"/music/x#y.mp3"}},
        {"asx_ref_naming_nothing_falls_back", PlaylistFormat::Asx,
         "<asx version=\"3.0\"><entry><ref href=\"file://\"/><ref href=\"b.ogg\"/></entry></asx>", true, {"b.ogg"}},
        {"asx_empty", PlaylistFormat::Asx, "<asx version=\"3.0\"><title>none</title></asx>", true, {}},
        {"asx_other_xml", PlaylistFormat::Asx, "<html><entry><ref href=\"a.ogg\"/></entry></html>", false, {}},
    };
}

class ParseTest : public testing::TestWithParam<ParseCase> {};

} // namespace

// Runs once for each row of the table.
TEST_P(ParseTest, EntriesInFileOrder)
{
    const ParseCase& c = GetParam();
    const auto content = ParsePlaylist(c.format, c.text);
    // Both checks are EXPECT, so a failing row shows the verdict and the entries together.
    EXPECT_EQ(content.recognised, c.recognised);
    EXPECT_EQ(content.entries, c.entries);
}

// The row's name becomes the end of the test's name, as in
// Formats/ParseTest.EntriesInFileOrder/pls. GoogleTest therefore needs each name to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ParseTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Through the public interface, as the engine reads a playlist.
TEST(PlaylistStreamTest, PlaylistFilesGiveOneFileTagPerEntry)
{
    TempDir dir;
    // A space and a non-ASCII letter in the folder, with an upper-case extension below, check that
    // neither keeps the file from being read as a playlist.
    const std::string spaced = (dir.dir() / "Mes listes é").string();
    std::filesystem::create_directories(spaced);
    const auto path = std::filesystem::path(spaced) / "Mix.M3U";
    // One relative and one absolute entry. The test creates neither sound, so opening the list
    // must not depend on them.
    WriteText(path, "#EXTM3U\r\nrain.ogg\r\n/abs/wind.mp3\r\n");
    OfflineSystem system;
    hwsound::Sound list;
    ASSERT_EQ(system->createStream(path.c_str(), hwsound::DEFAULT, nullptr, &list), hwsound::OK);
    hwsound::SoundType type{};
    ASSERT_EQ(list.getFormat(&type), hwsound::OK);
    EXPECT_EQ(type, hwsound::SOUND_TYPE_PLAYLIST);
    // Pins the number as well as the name, so a renumbered enum fails here.
    EXPECT_EQ(static_cast<int>(type), 15);
    hwsound::Tag tag;
    ASSERT_EQ(list.getTag("FILE", 0, &tag), hwsound::OK);
    // The relative entry comes back as written, not joined to the playlist's folder.
    EXPECT_EQ(tag.data, "rain.ogg");
    ASSERT_EQ(list.getTag("FILE", 1, &tag), hwsound::OK);
    EXPECT_EQ(tag.data, "/abs/wind.mp3");
    // Indexes count from zero, so with two entries index 2 is the first that finds nothing.
    EXPECT_EQ(list.getTag("FILE", 2, &tag), hwsound::ERR_TAGNOTFOUND);
    EXPECT_EQ(list.getTag("TITLE", 0, &tag), hwsound::ERR_TAGNOTFOUND);
    hwsound::Channel channel;
    // The list opens as a stream, but only its tags can be used: playing it is refused.
    EXPECT_EQ(system->playSound(hwsound::CHANNEL_FREE, list, true, &channel), hwsound::ERR_UNSUPPORTED);
}

TEST(PlaylistStreamTest, FilesNamedLikePlaylistsThatAreNone)
{
    TempDir dir;
    WriteText(dir.path("notes.m3u"), "Remember to buy milk\n");
    // A sound file given a playlist's name is still the sound it is.
    ASSERT_TRUE(WriteSound(dir.path("song.pls"), Kind::Wav16, 44100, 1, 100, Constant(0, 0)));
    OfflineSystem system;
    const struct {
        const char* name;
        hwsound::SoundType type;
    } cases[] = {{"notes.m3u", hwsound::SOUND_TYPE_UNKNOWN}, {"song.pls", hwsound::SOUND_TYPE_WAV}};
    for (const auto& c : cases) {
        hwsound::Sound sound;
        // Even the text that is no playlist opens with OK; only its type, checked below, says that
        // it is unknown.
        ASSERT_EQ(system->createStream(dir.path(c.name).c_str(), hwsound::DEFAULT, nullptr, &sound), hwsound::OK) << c.name;
        hwsound::SoundType type{};
        ASSERT_EQ(sound.getFormat(&type), hwsound::OK);
        EXPECT_EQ(type, c.type) << c.name;
        hwsound::Tag tag;
        EXPECT_EQ(sound.getTag("FILE", 0, &tag), hwsound::ERR_TAGNOTFOUND) << c.name;
    }
}
