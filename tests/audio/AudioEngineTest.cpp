// The engine's whole-mix controls measured on its rendered output: cluster and
// master gains, pause, and what happens after a failed start.

#include "EngineFixture.h"

#include <cmath>
#include <cstdlib>

namespace {

// Measures gains as plain sample levels. The tests play files holding one constant value, so once
// a ramp is over, the mean of the mix is the file's value times the gains in force.
class EngineGain : public EngineFixture {
protected:
    // Level of the mix once any gain ramp has settled.
    double SettledLevel()
    {
        // This first stretch is thrown away: it gives a ramp time to end, and only the next 0.05 s
        // is measured.
        RenderSeconds(0.05);
        const std::vector<float> mix = RenderSeconds(0.05);
        const std::size_t frames = mix.size() / 2;
        double low = 1e9;
        double high = -1e9;
        for (float s : mix) {
            low = std::min(low, static_cast<double>(s));
            high = std::max(high, static_cast<double>(s));
        }
        // The spread is taken over both interleaved channels, so a left and right that differ fail
        // here as well as a gain still in motion.
        EXPECT_LT(high - low, 1e-5) << "the gain is still moving";
        return Mean(mix, 0, 0, frames);
    }
};

// Volumes are whole tenths: 10 is full level and 0 is silence.
struct GainCase {
    int master;
    int cluster;
};

const GainCase gainCases[] = {{10, 10}, {10, 5}, {5, 10}, {5, 5}, {3, 7}, {1, 10}, {10, 1}, {1, 1}, {7, 3}, {9, 2}};

// Each cluster is measured against its own level at full volume, so no absolute level is assumed
// for it. Master 3 with cluster 7, for example, must give 0.3 * 0.7 = 0.21 of that level.
TEST_F(EngineGain, TrackLevelIsMasterTimesClusterInTenthSteps)
{
    const std::string path = folder / "level.wav";
    // The file lasts one second, but the readings for one cluster render about 1.3 s (eleven
    // settled levels and two silent ones, 0.1 s each), so the test relies on the track looping.
    ASSERT_TRUE(WriteLevel(path, 2, rate, rate, 0.5f));
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        SCOPED_TRACE("cluster " + std::to_string(cluster));
        auto track = engine.PlayTrack(path, cluster, false);
        ASSERT_NE(track, nullptr) << ReportTexts();
        engine.SetMasterVolume(10);
        // SetClusterVolume returns true on failure, the reverse of SetPaused, which returns true
        // on success.
        EXPECT_FALSE(engine.SetClusterVolume(cluster, 10));
        const double full = SettledLevel();
        // Without this floor a silent track would pass the cases below, since zero times any gain
        // is zero.
        ASSERT_GT(full, 0.1);
        for (const GainCase& c : gainCases) {
            SCOPED_TRACE("master " + std::to_string(c.master) + " cluster " + std::to_string(c.cluster));
            engine.SetMasterVolume(c.master);
            EXPECT_FALSE(engine.SetClusterVolume(cluster, c.cluster));
            const float gain = (static_cast<float>(c.master) * 0.1f) * (static_cast<float>(c.cluster) * 0.1f);
            EXPECT_NEAR(SettledLevel(), full * gain, 1e-5);
        }
        for (const GainCase silent : {GainCase{0, 10}, GainCase{10, 0}}) {
            engine.SetMasterVolume(silent.master);
            engine.SetClusterVolume(cluster, silent.cluster);
            // Rendered and dropped so that the ramp down to zero is not counted in the peak, which
            // must then be exactly 0.
            RenderSeconds(0.05);
            EXPECT_EQ(Peak(RenderSeconds(0.05)), 0.0) << "volume 0 must be silence";
        }
        engine.SetMasterVolume(10);
        engine.SetClusterVolume(cluster, 10);
        // The track must be gone before the next pass, or its sound would add to the next
        // cluster's level. The handle is moved into the call and not used again.
        engine.StopTrack(std::move(track));
    }
    EXPECT_TRUE(reports.empty()) << ReportTexts();
}

TEST_F(EngineGain, MasterFadeScalesTheMixOnTopOfTheMasterVolumeAndEachKeepsTheOther)
{
    const std::string path = folder / "fade.wav";
    ASSERT_TRUE(WriteLevel(path, 2, rate, rate, 0.5f));
    auto track = engine.PlayTrack(path, clusterMusic, false);
    ASSERT_NE(track, nullptr) << ReportTexts();
    engine.SetMasterVolume(10);
    const double full = SettledLevel();
    ASSERT_GT(full, 0.1);

    struct Step {
        int volume;   // -1: the volume is left alone
        double fade;  // -1: the fade is left alone
        double gain;
    };
    // The steps build on each other, because whichever value is left alone stays in force. Fade
    // 0.5 at volume 10 gives 0.5; volume 4 then gives 0.4 * 0.5 = 0.2; fade 1.0 gives 0.4. Volume
    // 8 set during fade 0 stays silent but is remembered, so fade 0.25 gives 0.2. Fades are held
    // to 0..1: 7.0 acts as 1.0 and -3.0 as 0.
    const Step steps[] = {
        {-1, 0.5, 0.5}, {4, -1, 0.2}, {-1, 1.0, 0.4}, {-1, 0.0, 0.0},
        {8, -1, 0.0},   {-1, 0.25, 0.2}, {-1, 7.0, 0.8}, {-1, -3.0, 0.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("volume " + std::to_string(step.volume) + " fade " + std::to_string(step.fade));
        if (step.volume >= 0)
            engine.SetMasterVolume(step.volume);
        // An exact comparison works because -1 is a literal marker and not a computed value; the
        // negative fade under test is -3.0 for that reason.
        if (step.fade != -1)
            engine.SetMasterFade(step.fade);
        EXPECT_NEAR(SettledLevel(), full * step.gain, 1e-5);
    }
    engine.StopTrack(std::move(track));
    EXPECT_TRUE(reports.empty()) << ReportTexts();
}

// The two tracks have different levels, 0.25 and 0.125, so the level of the mix tells which of
// them is still heard.
TEST_F(EngineGain, ClusterVolumeScalesOnlyItsOwnCluster)
{
    const std::string music = folder / "music.wav";
    const std::string effects = folder / "effects.wav";
    ASSERT_TRUE(WriteLevel(music, 2, rate, rate, 0.25f));
    ASSERT_TRUE(WriteLevel(effects, 2, rate, rate, 0.125f));
    auto a = engine.PlayTrack(music, clusterMusic, false);
    auto b = engine.PlayTrack(effects, clusterSoundEffects, false);
    ASSERT_TRUE(a && b) << ReportTexts();
    const double both = SettledLevel();
    EXPECT_NEAR(both, 0.375, 1e-4);

    EXPECT_FALSE(engine.SetClusterVolume(clusterMusic, 0));
    EXPECT_NEAR(SettledLevel(), 0.125, 1e-5);
    // No track plays in Voices, so muting it must leave the effects' 0.125 as it was.
    EXPECT_FALSE(engine.SetClusterVolume(clusterVoices, 0));
    EXPECT_NEAR(SettledLevel(), 0.125, 1e-5);

    // Ids outside 0..2 change nothing and report nothing.
    for (ClusterId bad : {3, -1, 100}) {
        EXPECT_FALSE(engine.SetClusterVolume(bad, 5));
        EXPECT_NEAR(SettledLevel(), 0.125, 1e-5);
    }
    EXPECT_TRUE(reports.empty()) << ReportTexts();
    engine.StopTrack(std::move(a));
    engine.StopTrack(std::move(b));
}

TEST_F(EngineFixture, PauseSilencesAndTracksStartedPausedWaitForResume)
{
    const std::string first = folder / "first.wav";
    const std::string second = folder / "second.wav";
    ASSERT_TRUE(WriteLevel(first, 2, rate, rate, 0.25f));
    ASSERT_TRUE(WriteLevel(second, 2, rate, rate / 3, 0.125f));

    // Pausing while nothing plays succeeds.
    EXPECT_TRUE(engine.SetPaused(true));
    EXPECT_TRUE(engine.SetPaused(false));

    auto a = engine.PlayTrack(first, clusterMusic, false);
    ASSERT_NE(a, nullptr) << ReportTexts();
    RenderSeconds(0.05);
    // This fixes the level of the first track alone at 0.25, which the comparison after the resume
    // builds on.
    EXPECT_NEAR(Mean(RenderSeconds(0.05), 0, 0, static_cast<std::size_t>(rate * 0.05)), 0.25, 1e-4);

    // Pause fades out over 0.3 s, then the mix is silent.
    EXPECT_TRUE(engine.SetPaused(true));
    // Only 0.05 s into the fade the mix must still sound; a pause that cut at once would give 0
    // here.
    EXPECT_GT(Peak(RenderSeconds(0.05)), 0.0);
    // With the 0.05 s above this makes 0.35 s, just past the end of the fade.
    RenderSeconds(0.3);
    EXPECT_EQ(Peak(RenderSeconds(0.1)), 0.0);

    // Started while the mix is paused: silent, even though nothing paused it since.
    auto b = engine.PlayTrack(second, clusterVoices, true);
    ASSERT_NE(b, nullptr) << ReportTexts();
    EXPECT_EQ(Peak(RenderSeconds(0.2)), 0.0);

    // Resume fades both in over 0.3 s.
    EXPECT_TRUE(engine.SetPaused(false));
    RenderSeconds(0.35);
    const std::vector<float> both = RenderSeconds(0.05);
    const double left = Mean(both, 0, 0, both.size() / 2);
    const double right = Mean(both, 1, 0, both.size() / 2);
    // The Voices track sits at the listener, so both of its channels reach the mix.
    EXPECT_GT(left, 0.25 + 0.05);
    // The first track alone gives 0.25 in each channel, so more than 0.30 on both sides shows that
    // the second one, started during the pause, is now playing too.
    EXPECT_GT(right, 0.25 + 0.05);
    EXPECT_TRUE(reports.empty()) << ReportTexts();
    engine.StopTrack(std::move(a));
    engine.StopTrack(std::move(b));
    RenderSeconds(0.05);
    EXPECT_EQ(Peak(RenderSeconds(0.05)), 0.0) << "stopped tracks must be silent";
}

TEST_F(EngineFixture, LoopingFileHasNoGapAtItsLoopPoint)
{
    // An odd length, so a loop that drops or repeats a block boundary shows.
    const std::string path = folder / "short.wav";
    // The file has 1237 frames, so half a second of output passes the loop point many times.
    ASSERT_TRUE(WriteLevel(path, 2, rate, 1237, 0.5f));
    auto track = engine.PlayTrack(path, clusterSoundEffects, false);
    ASSERT_NE(track, nullptr) << ReportTexts();
    const std::vector<float> mix = RenderSeconds(0.5);
    const std::size_t start = FirstSound(mix);
    ASSERT_LT(start, static_cast<std::size_t>(rate / 10));
    // Checking begins 64 frames after the first sound, to leave out the onset. Indexes count
    // samples, two to a frame: a start at frame 100 gives (100 + 64) * 2 = 328, and a failure
    // there is reported as frame 164.
    for (std::size_t i = (start + 64) * 2; i < mix.size(); ++i)
        ASSERT_NEAR(mix[i], 0.5f, 1e-5) << "at frame " << i / 2;
    engine.StopTrack(std::move(track));
}

// Restores the layer's real version when a test has faked another.
struct FakeLayerVersion {
    // A reported version of 0 means the real one, which is how the destructor ends the fake.
    explicit FakeLayerVersion(unsigned version) { hwsound::SetReportedVersionForTesting(version); }
    ~FakeLayerVersion() { hwsound::SetReportedVersionForTesting(0); }
};

// Leaves the engine uninitialized, so that each test can fake a layer version before it calls
// Initialize itself. The reporter is set first, so reports made during the start are captured.
class EngineStart : public ::testing::Test {
protected:
    std::vector<CapturedReport> reports; // outlives the engine, which reports as it shuts down
    CAudioEngine engine{AudioOutput::Offline};
    void SetUp() override
    {
        engine.SetReporter([this](AudioReportKind kind, const std::string& caption, const std::string& text) {
            reports.push_back({kind, caption, text});
        });
    }
};

TEST_F(EngineStart, OlderLayerIsRefusedWithTheExactMessage)
{
    const unsigned minimum = CAudioEngine::MinimumLayerVersion();
    // The version is unsigned: with a minimum of 0, one less would wrap round to the largest value
    // instead of giving an older version.
    ASSERT_GT(minimum, 0u);
    FakeLayerVersion fake(minimum - 1);
    EXPECT_FALSE(engine.Initialize());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, AudioReportKind::MessageBox);
    EXPECT_EQ(reports[0].caption, "Hushwell");
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "Bad installation: Hushwell sound layer %08x is the wrong version. "
                  "Hushwell requires Hushwell sound layer %08x.",
                  minimum - 1, minimum);
    EXPECT_EQ(reports[0].text, expected);
}

// The limit is inclusive: the minimum version itself must start, while one below it is refused in
// the test above.
TEST_F(EngineStart, OldestAcceptedLayerStarts)
{
    FakeLayerVersion fake(CAudioEngine::MinimumLayerVersion());
    EXPECT_TRUE(engine.Initialize());
    EXPECT_TRUE(reports.empty());
}

// The main window still sets volumes and may start tracks before it closes after a
// failed start: each such call fails, with a report where the layer would be asked.
TEST_F(EngineStart, CallsAfterAFailedStartFailWithoutTouchingMissingHandles)
{
    TempFolder folder;
    ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, 44100, 4410, 0.5f));
    {
        // The fake version ends with this block, so the calls below fail because of the failed
        // start and not because a wrong version is still reported.
        FakeLayerVersion fake(CAudioEngine::MinimumLayerVersion() - 1);
        ASSERT_FALSE(engine.Initialize());
    }
    reports.clear();

    EXPECT_TRUE(engine.SetClusterVolume(clusterMusic, 5));
    EXPECT_EQ(reports.size(), 1u);
    // An id out of range is turned away before the layer is asked, so it returns false and the
    // report count stays at 1.
    EXPECT_FALSE(engine.SetClusterVolume(3, 5));
    EXPECT_EQ(reports.size(), 1u);
    engine.SetMasterVolume(5);
    EXPECT_FALSE(engine.SetPaused(true));
    EXPECT_EQ(reports.size(), 1u) << "no master group: nothing to ask, nothing to report";

    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        reports.clear();
        EXPECT_EQ(engine.PlayTrack(folder / "a.wav", cluster, false), nullptr);
        ASSERT_EQ(reports.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the text free.
        EXPECT_EQ(reports[0].text.rfind("Audio API error ", 0), 0u) << reports[0].text;
    }
    float buffer[64];
    reports.clear();
    // 32 stereo frames fill the 64 floats of the buffer exactly.
    EXPECT_FALSE(engine.Render(buffer, 32));
    EXPECT_EQ(reports.size(), 1u);
}

TEST(EngineDevice, NoAudioDeviceIsReportedAndLogged)
{
    // SDL reads the driver name when it starts its audio part, which the layer does
    // for each system it opens on a device.
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<CapturedReport> reports;
    {
        CAudioEngine engine(AudioOutput::Device);
        engine.SetReporter([&](AudioReportKind kind, const std::string& caption, const std::string& text) {
            reports.push_back({kind, caption, text});
        });
        EXPECT_FALSE(engine.Initialize());
    }
    // A variable that was not set is removed again rather than set to an empty string, which SDL
    // could treat differently.
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    // The engine is already destroyed here, so the count of two also covers its shutdown, which
    // must add no report.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, AudioReportKind::MessageBox);
    const std::string opening = std::string("Audio API error 11: ") + hwsound::ErrorString(hwsound::ERR_OUTPUT_INIT);
    EXPECT_EQ(reports[0].text.rfind(opening, 0), 0u) << reports[0].text;
    // SDL's reason follows, naming the driver it could not find.
    EXPECT_NE(reports[0].text.find("no-such-driver", opening.size()), std::string::npos) << reports[0].text;
    EXPECT_EQ(reports[1].kind, AudioReportKind::ErrorLog);
    EXPECT_EQ(reports[1].text, "Failed to initialize the sound layer.");
}

// Initialize is not called, so there is no version to read. The text handed in is replaced by the
// bare name, and the failed read is reported once.
TEST_F(EngineStart, VersionStringIsTheNameAloneWhenTheVersionCannotBeRead)
{
    std::string text = "unchanged";
    engine.GetVersionString(text);
    EXPECT_EQ(text, "Hushwell sound layer");
    EXPECT_EQ(reports.size(), 1u);
}

TEST(EngineVersion, VersionStringNamesTheLayerAndItsVersion)
{
    CAudioEngine engine(AudioOutput::Offline);
    std::vector<std::string> texts;
    engine.SetReporter([&](AudioReportKind, const std::string&, const std::string& t) { texts.push_back(t); });
    ASSERT_TRUE(engine.Initialize());
    std::string text;
    engine.GetVersionString(text);
    char expected[64];
    // The version is plain hexadecimal without leading zeros, unlike the eight digits in the
    // message for a wrong version: 0x20100 would read 20100 here and 00020100 there.
    std::snprintf(expected, sizeof expected, "%s %x", CAudioEngine::LayerName(), CAudioEngine::LayerVersion());
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(texts.empty());
}

} // namespace
