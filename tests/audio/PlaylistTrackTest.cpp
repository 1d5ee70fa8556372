// Playlists played as one looping track: the four formats with relative,
// back-slash, absolute and URI entries, invalid playlists and missing entries.

#include "EngineFixture.h"

#include <filesystem>

namespace {

// Bytes are taken as unsigned char so that c >> 4 stays within 0 to 15: the UTF-8 letter C3 84
// becomes "%C3%84" and a blank "%20". Slashes are kept, so a whole path can be passed in one go.
std::string PercentEncode(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty, since an empty string is found at every position and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class PlaylistTrack : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A folder with a blank and a non-ASCII letter, as real music folders have.
        lists = folder.Path() / "Listen \xC3\x84";
        std::filesystem::create_directories(lists / "sub");
        std::filesystem::create_directories(folder.Path() / "elsewhere");
        // A twentieth of a second per entry: 2205 frames if the rate is 44100.
        segment = rate / 20;
        // Each file has its own level, so a level in the mix tells which entry is playing. The
        // lowest, 0.1, must stay above the 0.05 that ExpectSequence takes for a gap.
        ASSERT_TRUE(WriteLevel((lists / "a.wav").string(), 2, rate, segment, 0.1f));
        ASSERT_TRUE(WriteLevel((lists / "sub" / "b.wav").string(), 2, rate, segment, 0.2f));
        ASSERT_TRUE(WriteLevel((folder.Path() / "elsewhere" / "c d.wav").string(), 2, rate, segment, 0.3f));
    }

    // {ABS} is the absolute folder of "c d.wav", {URI} the same percent-encoded.
    std::string Fill(const std::string& text) const
    {
        const std::string elsewhere = (folder.Path() / "elsewhere").string();
        return Replace(Replace(text, "{ABS}", elsewhere), "{URI}", PercentEncode(elsewhere));
    }

    // Plays `path` and expects the levels, each one segment long, back to back from
    // the first sound on, then the same again (the playlist loops as a whole).
    void ExpectSequence(const std::string& path, const std::vector<float>& levels, ClusterId cluster = clusterMusic)
    {
        auto track = engine.PlayTrack(path, cluster, false);
        ASSERT_NE(track, nullptr) << ReportTexts();
        const long length = segment * static_cast<long>(levels.size());
        // Two passes, plus a tenth of a second for the delay before the first sound. The assertion
        // on `start` keeps the loops below inside the rendered frames.
        const std::vector<float> mix = Render(length * 2 + rate / 10);
        const std::size_t start = FirstSound(mix);
        ASSERT_LT(start, static_cast<std::size_t>(rate / 10));
        // The modulo wraps into the second pass: with three levels, k = 4 expects levels[1].
        for (std::size_t k = 0; k < levels.size() * 2; ++k) {
            const std::size_t from = start + k * static_cast<std::size_t>(segment);
            // Eight frames at either end of a segment are left out, so a short transition between
            // entries does not fail the exact comparison. The gap check below still covers them.
            for (std::size_t f = from + 8; f + 8 < from + static_cast<std::size_t>(segment); ++f)
                ASSERT_NEAR(mix[f * 2], levels[k % levels.size()], 1e-4)
                    << "entry " << k << " frame " << f - from << " of its segment";
        }
        // No gap between entries: nothing falls near silence anywhere.
        for (std::size_t f = start; f < start + static_cast<std::size_t>(length) * 2; ++f)
            ASSERT_GT(mix[f * 2], 0.05f) << "gap at frame " << f;
        engine.StopTrack(std::move(track));
        // Renders on after the stop, so that nothing left of this track is taken for the first
        // sound of the next call.
        RenderSeconds(0.02);
    }

    std::filesystem::path lists;
    long segment = 0;
};

// `text` may hold the placeholders that Fill replaces; the extension in `name` is part of what is
// tested.
struct PlaylistCase {
    const char* name;
    const char* text;
};

// Every case lists the same three files in the same order, because the test expects one sequence
// for all of them. They differ in upper and lower case, line endings, slashes, a byte order mark
// and blank lines.
const PlaylistCase playlistCases[] = {
    {"plain.m3u", "a.wav\nsub\\b.wav\n{ABS}/c d.wav\n"},
    {"extended.M3U", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:5,A\r\na.wav\r\n\r\n#EXTINF:5,B\r\nsub/b.wav\r\n"
                     "file://{URI}/c%20d.wav\r\n"},
    {"radio.pls", "[playlist]\r\nNumberOfEntries=3\r\nFile1=a.wav\r\nTitle1=A\r\nFile2=sub\\b.wav\r\n"
                  "File3=file://{URI}/c%20d.wav\r\nVersion=2\r\n"},
    {"show.asx", "<asx version=\"3.0\">\n<title>Show</title>\n<entry><ref href=\"a.wav\"/></entry>\n"
                 "<Entry><Ref HREF=\"sub\\b.wav\" /></Entry>\n<ENTRY><REF href=\"{ABS}/c d.wav\"/></ENTRY>\n</asx>\n"},
    {"media.wax", "<ASX VERSION=\"3.0\">\r\n<ENTRY><REF HREF=\"a.wav\"/></ENTRY>\r\n"
                  "<ENTRY><REF HREF=\"sub/b.wav\"/></ENTRY>\r\n<ENTRY><REF HREF=\"file://{URI}/c%20d.wav\"/></ENTRY>\r\n</ASX>\r\n"},
};

TEST_F(PlaylistTrack, EachFormatPlaysItsEntriesInOrderAndLoops)
{
    for (const PlaylistCase& c : playlistCases) {
        SCOPED_TRACE(c.name);
        const std::string path = (lists / c.name).string();
        // The playlist has to be written into `lists`, because its relative entries are meant from
        // its own folder.
        WriteText(path, Fill(c.text));
        // Voices streams are 3D; at the listener with spread 180 a stereo level is kept.
        for (ClusterId cluster : {clusterMusic, clusterVoices})
            ExpectSequence(path, {0.1f, 0.2f, 0.3f}, cluster);
    }
    EXPECT_TRUE(reports.empty()) << ReportTexts();
}

TEST_F(PlaylistTrack, MissingEntryIsReportedOnceAndTheOthersFollowEachOther)
{
    const std::string path = (lists / "holes.m3u").string();
    WriteText(path, "a.wav\nnot-there.wav\n" + Fill("{ABS}/c d.wav\n"));
    // The levels must follow each other without a pause where the missing entry stood. Two passes
    // are played, so the single report also shows that the second pass does not repeat it.
    ExpectSequence(path, {0.1f, 0.3f});
    EXPECT_EQ(reports.size(), 1u) << ReportTexts();
}

TEST_F(PlaylistTrack, SoundFileNamedAsPlaylistGetsTheThreeLineMessage)
{
    const std::string path = (lists / "really a sound.m3u").string();
    // A valid, audible WAV under a playlist's name: the silence checked at the end shows that it
    // is not played as a plain sound instead.
    ASSERT_TRUE(WriteLevel(path, 2, rate, rate, 0.5f));
    EXPECT_EQ(engine.PlayTrack(path, clusterVoices, false), nullptr);
    ASSERT_EQ(reports.size(), 1u) << ReportTexts();
    EXPECT_EQ(reports[0].kind, AudioReportKind::MessageBox);
    EXPECT_EQ(reports[0].caption, "Hushwell");
    EXPECT_EQ(reports[0].text, "Error: Playlist file \n\"" + path + "\" \nis not a valid playlist.");
    EXPECT_EQ(Peak(RenderSeconds(0.1)), 0.0);
}

TEST_F(PlaylistTrack, PlaylistWithoutEntriesIsReportedOnceAndNotStarted)
{
    const PlaylistCase empties[] = {{"empty.m3u", "#EXTM3U\n"},
                                    {"empty.pls", "[playlist]\nNumberOfEntries=0\nVersion=2\n"},
                                    {"empty.asx", "<asx version=\"3.0\"><title>Nothing</title></asx>\n"}};
    for (const PlaylistCase& c : empties) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of one below belongs to this playlist alone.
        reports.clear();
        const std::string path = (lists / c.name).string();
        WriteText(path, c.text);
        EXPECT_EQ(engine.PlayTrack(path, clusterMusic, false), nullptr);
        ASSERT_EQ(reports.size(), 1u) << ReportTexts();
        // rfind from position 0 can match only at the very start, so this checks the prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(reports[0].text.rfind("Audio API error ", 0), 0u) << reports[0].text;
    }
    EXPECT_EQ(Peak(RenderSeconds(0.1)), 0.0);
}

TEST_F(PlaylistTrack, UnreadablePlaylistIsReportedOnce)
{
    // The folder exists but this file is never written, so opening it is what fails.
    const std::string missing = (lists / "gone.pls").string();
    EXPECT_EQ(engine.PlayTrack(missing, clusterMusic, false), nullptr);
    ASSERT_EQ(reports.size(), 1u) << ReportTexts();
    EXPECT_EQ(reports[0].text.rfind("Audio API error ", 0), 0u) << reports[0].text;
}

} // namespace
