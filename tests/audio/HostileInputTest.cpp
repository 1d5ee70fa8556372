// Hostile inputs through the engine: named pipes, devices, absurd rates, NaN and
// infinite samples, tiny files, huge and self-including playlists, %00 in a URI, and
// a file turning into a pipe while its playlist plays. Each case must end with the
// report it deserves and never hang: it runs on a worker thread under a time bound.

#include "EngineFixture.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>

namespace {

// Far beyond what any case needs on a loaded machine; only a hang gets near it.
constexpr auto hangBound = std::chrono::seconds(60);

// Runs the body on a thread of its own and waits for it, so a body may capture the test's locals
// by reference. An ASSERT inside the body leaves only the body; the test goes on after this call.
template <typename Body>
void WithinBound(const char* what, Body body)
{
    // The launch policy matters: without it the call could be deferred, and wait_for would then
    // return at once with a status other than ready, which counts as a hang below.
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(hangBound) != std::future_status::ready) {
        // Returning from here would hang as well, because the destructor of a future made by
        // std::async waits for its thread. That is why the process ends right after the failure is
        // recorded.
        ADD_FAILURE() << what << " did not finish within " << hangBound.count() << " s";
        // The worker is stuck in a call that will not return; nothing can end it.
        std::_Exit(1);
    }
    // Rethrows on the test's thread whatever exception the body threw.
    done.get();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Linux gives ru_maxrss in KiB. It is a high-water mark that does not fall when memory is freed,
// so the difference of two readings shows only growth beyond the earlier peak.
long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// ThreadSanitizer keeps shadow memory several times the size of all memory the program
// touches, and it counts in the peak; bounds on memory grow with it.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HUSHWELL_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define HUSHWELL_UNDER_TSAN 1
#endif
#ifdef HUSHWELL_UNDER_TSAN
// Raises the bound in the blank lines test from 64 MiB to 256 MiB.
constexpr long memoryScale = 4;
#else
constexpr long memoryScale = 1;
#endif

// Gives these tests a suite name of their own. GoogleTest builds a new fixture for each test, so
// each starts with a fresh engine, an empty folder and no reports.
class HostileInput : public EngineFixture {};

// The path is made by a function because the pipes and files can only be created once the test's
// folder exists.
struct RefusedCase {
    const char* name;
    std::function<std::string(const TempFolder&)> make;  // returns the path to play
    std::vector<std::string> expected;                   // parts of the one report
};

TEST_F(HostileInput, UnplayableThingsAreRefusedAtOnceWithWhatAndWhy)
{
    const RefusedCase cases[] = {
        {"named pipe", [](const TempFolder& f) { mkfifo((f / "pipe.ogg").c_str(), 0600); return f / "pipe.ogg"; },
         {"pipe.ogg", "named pipe"}},
        {"named pipe as playlist",
         [](const TempFolder& f) { mkfifo((f / "pipe.m3u").c_str(), 0600); return f / "pipe.m3u"; },
         {"pipe.m3u", "named pipe"}},
        {"device", [](const TempFolder&) { return std::string("/dev/zero"); }, {"/dev/zero", "device"}},
        {"1 Hz", [](const TempFolder& f) {
             EXPECT_TRUE(WriteLevel(f / "one hertz.wav", 2, 1, 4, 0.5f));
             return f / "one hertz.wav";
         }, {"one hertz.wav", "sample rate of 1 Hz"}},
        {"missing", [](const TempFolder& f) { return f / "gone.ogg"; }, {"gone.ogg", "No such file"}},
        {"not sound", [](const TempFolder& f) { WriteText(f / "words.mp3", "no sound here\n"); return f / "words.mp3"; },
         {"words.mp3", "Audio API error"}},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of exactly one below belongs to this case
        // alone.
        reports.clear();
        const std::string path = c.make(folder);
        WithinBound(c.name, [&] { EXPECT_EQ(engine.PlayTrack(path, clusterMusic, false), nullptr); });
        ASSERT_EQ(reports.size(), 1u) << ReportTexts();
        // With a start position of 0, rfind can match only at the beginning, so this tests for a
        // prefix.
        EXPECT_TRUE(reports[0].text.rfind("Audio API error ", 0) == 0) << reports[0].text;
        for (const std::string& part : c.expected)
            EXPECT_TRUE(Contains(reports[0].text, part)) << part << " in " << reports[0].text;
    }
}

TEST_F(HostileInput, NotANumberAndInfinitiesPlayAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Even frames hold minus infinity on both sides; odd frames hold NaN on the left and plus
    // infinity on the right. Each kind of bad value thus reaches the mix from a file that is
    // otherwise well formed.
    ASSERT_TRUE(WriteSound(folder / "bad.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, 1000,
                           [&](long f, int c) { return f % 2 ? (c ? inf : nan) : -inf; }));
    auto track = engine.PlayTrack(folder / "bad.wav", clusterVoices, false);
    ASSERT_NE(track, nullptr) << ReportTexts();
    const std::vector<float> mix = RenderSeconds(0.2);
    EXPECT_EQ(Peak(mix), 0.0);
    EXPECT_TRUE(reports.empty()) << ReportTexts();
}

TEST_F(HostileInput, AThreeFrameFileLoopsExactly)
{
    const float levels[3] = {0.1f, -0.2f, 0.3f};
    // The right channel is the left one negated, so swapped or merged channels would show as well
    // as a slip in the loop.
    ASSERT_TRUE(WriteSound(folder / "tiny.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, 3,
                           [&](long f, int c) { return c ? -levels[f] : levels[f]; }));
    auto track = engine.PlayTrack(folder / "tiny.wav", clusterMusic, false);
    ASSERT_NE(track, nullptr) << ReportTexts();
    engine.SetMasterVolume(10);
    std::vector<float> mix;
    WithinBound("2 s of a 3-frame file", [&] { mix = RenderSeconds(2.0); });
    // The first file frame is heard at frame `latency` of the mix, and from there the three levels
    // repeat without a gap. Frame latency + 4, for instance, must hold levels[1], which is -0.2 on
    // the left and 0.2 on the right. A frame lost or doubled at any turn of the loop would shift
    // all that follow.
    for (std::size_t f = 0; f + latency < mix.size() / 2; ++f) {
        ASSERT_FLOAT_EQ(mix[2 * (latency + f)], levels[f % 3]) << "frame " << f;
        ASSERT_FLOAT_EQ(mix[2 * (latency + f) + 1], -levels[f % 3]) << "frame " << f;
    }
}

TEST_F(HostileInput, AHundredThousandEntriesStartAtOnceAndFailInOneReport)
{
    // A twentieth of a second, so the 0.2 s rendered below runs past the end of a.wav and through
    // the missing entries.
    const long segment = rate / 20;
    ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, rate, segment, 0.25f));
    {
        std::ofstream list(folder / "long.m3u");
        list << "a.wav\n";
        // Counts from 1 because a.wav is the first entry: 99,999 names follow it, and none of them
        // exists.
        for (int i = 1; i < 100000; ++i)
            list << "missing " << i << ".wav\n";
    }
    std::unique_ptr<CAudioTrack> track;
    WithinBound("opening 100,000 entries", [&] { track = engine.PlayTrack(folder / "long.m3u", clusterMusic, false); });
    ASSERT_NE(track, nullptr) << ReportTexts();
    EXPECT_TRUE(reports.empty()) << "entries are checked when their turn comes\n" << ReportTexts();

    // Twice round: a.wav, then every missing entry, then a.wav again.
    WithinBound("playing past 99,999 missing entries", [&] { RenderSeconds(0.2); });
    ASSERT_EQ(reports.size(), 1u) << ReportTexts();
    EXPECT_TRUE(Contains(reports[0].text, "long.m3u")) << reports[0].text;
    EXPECT_TRUE(Contains(reports[0].text, "missing 1.wav")) << reports[0].text;
    // Of the 99,999 failures 99,994 are only counted, which leaves five to be named. The report
    // stays short however long the list is.
    EXPECT_TRUE(Contains(reports[0].text, "and 99994 more.")) << reports[0].text;
    const std::vector<float> later = RenderSeconds(0.2);
    // Looks at the left sample in the middle of the 0.2 s render, when the list has come round
    // again.
    EXPECT_NEAR(later[2 * static_cast<std::size_t>(rate / 10)], 0.25f, 1e-4) << "a.wav plays on";
    EXPECT_EQ(reports.size(), 1u) << "each failing entry is told once\n" << ReportTexts();
    WithinBound("stopping 100,000 entries", [&] { engine.StopTrack(std::move(track)); });
}

TEST_F(HostileInput, PlaylistsThatNameThemselvesOrHoldNulAreRefusedInWords)
{
    ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, rate, rate / 10, 0.25f));
    // The third entry's %00 decodes to a NUL after "a.wav". Code that took the result as a C
    // string would see only the name of a file that exists, and would play it.
    WriteText(folder / "self.m3u", "a.wav\nself.m3u\nfile://" + folder.Path().string() + "/a.wav%00.m3u\n");
    std::unique_ptr<CAudioTrack> track;
    WithinBound("a playlist naming itself", [&] { track = engine.PlayTrack(folder / "self.m3u", clusterMusic, false); });
    ASSERT_NE(track, nullptr) << ReportTexts();
    // One good entry is enough for a track, so the two refused ones are told together in a single
    // report.
    ASSERT_EQ(reports.size(), 1u) << ReportTexts();
    const std::string& text = reports[0].text;
    EXPECT_TRUE(Contains(text, "2 of 3 entries")) << text;
    EXPECT_TRUE(Contains(text, "a playlist cannot play inside another playlist")) << text;
    EXPECT_TRUE(Contains(text, "%00")) << text;
    EXPECT_FALSE(Contains(text, "sub-sound")) << text;
    // Only a.wav plays: the cut name of the %00 entry opened nothing.
    const std::vector<float> mix = RenderSeconds(0.3);
    EXPECT_NEAR(Mean(mix, 0, latency, mix.size() / 2), 0.25, 1e-3);
    EXPECT_EQ(reports.size(), 1u) << ReportTexts();
}

TEST_F(HostileInput, AnEntryTurningIntoAPipeWhilePlayingIsSkippedAndTold)
{
    const long segment = rate / 10;
    ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, rate, segment, 0.25f));
    ASSERT_TRUE(WriteLevel(folder / "b.wav", 2, rate, segment, 0.5f));
    WriteText(folder / "two.m3u", "a.wav\nb.wav\n");
    auto track = engine.PlayTrack(folder / "two.m3u", clusterMusic, false);
    ASSERT_NE(track, nullptr) << ReportTexts();
    // Stops halfway through a.wav, which lasts 0.1 s, so b.wav is replaced before its turn comes.
    RenderSeconds(0.05);
    std::filesystem::remove(folder / "b.wav");
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does. An engine that simply opened the entry would hang in the render below.
    ASSERT_EQ(mkfifo((folder / "b.wav").c_str(), 0600), 0);
    std::vector<float> mix;
    WithinBound("a pipe's turn", [&] { mix = RenderSeconds(0.6); });
    ASSERT_EQ(reports.size(), 1u) << ReportTexts();
    EXPECT_TRUE(Contains(reports[0].text, "two.m3u")) << reports[0].text;
    EXPECT_TRUE(Contains(reports[0].text, "b.wav")) << reports[0].text;
    EXPECT_TRUE(Contains(reports[0].text, "named pipe")) << reports[0].text;
    // a.wav goes on alone, back to back.
    EXPECT_NEAR(Mean(mix, 0, mix.size() / 4, mix.size() / 2), 0.25, 1e-3);
}

TEST_F(HostileInput, SixteenMebibytesOfBlankLinesCostLittle)
{
    {
        std::ofstream list(folder / "blank.m3u", std::ios::binary);
        // One MiB of newlines written 16 times makes 16,777,216 empty lines.
        const std::string lines(1 << 20, '\n');
        for (int i = 0; i < 16; ++i)
            list << lines;
    }
    // Read after the list is written, so that building the file is not charged to the engine.
    const long before = PeakMemoryKiB();
    WithinBound("16 MiB of blank lines", [&] { EXPECT_EQ(engine.PlayTrack(folder / "blank.m3u", clusterMusic, false), nullptr); });
    // The text itself is 16 MiB; a record per line would be hundreds.
    EXPECT_LT(PeakMemoryKiB() - before, memoryScale * 64 * 1024);
    // A list with no entries gives no track, unlike one in which some entry can play.
    ASSERT_EQ(reports.size(), 1u) << ReportTexts();
    EXPECT_TRUE(Contains(reports[0].text, "is not a valid playlist.")) << reports[0].text;
}

TEST_F(HostileInput, AFileCutWhilePlayingEndsItsTrackWithOneReport)
{
    ASSERT_TRUE(WriteLevel(folder / "cut.wav", 2, rate, rate / 10, 0.25f));
    ASSERT_TRUE(WriteLevel(folder / "keeps.wav", 2, rate, rate / 10, 0.125f));
    auto cut = engine.PlayTrack(folder / "cut.wav", clusterMusic, false);
    auto keeps = engine.PlayTrack(folder / "keeps.wav", clusterMusic, false);
    ASSERT_TRUE(cut && keeps) << ReportTexts();
    // Shortens the file in place, so a handle already open on it sees the cut. Removing the file
    // would leave such a handle its full contents.
    std::filesystem::resize_file(folder / "cut.wav", 0);
    WithinBound("a file cut while playing", [&] { RenderSeconds(0.5); });
    ASSERT_EQ(reports.size(), 1u) << ReportTexts();
    EXPECT_TRUE(Contains(reports[0].text, "cut.wav\" has stopped")) << reports[0].text;
    const std::vector<float> after = RenderSeconds(0.2);
    // The mix has been running for 0.5 s, so the mean needs no allowance for latency. With both
    // tracks sounding it would be 0.375.
    EXPECT_NEAR(Mean(after, 0, 0, after.size() / 2), 0.125, 1e-3) << "the other track plays on";
    RenderSeconds(0.5);
    EXPECT_EQ(reports.size(), 1u) << "told once\n" << ReportTexts();
    // The caller still owns the track object after its sound has ended, and handing it back must
    // not bring a second report.
    engine.StopTrack(std::move(cut));
    EXPECT_EQ(reports.size(), 1u) << "stopping the ended track says nothing\n" << ReportTexts();
}

} // namespace
