// How soon a change reaches the device, on SDL's disk driver: it writes the device's
// whole timeline (silence included) to a file at the pace of a sound card, so the
// file's length when a call is made marks "now" in device frames, and the first
// changed frame after it is when the change is heard. A sound server adds its own
// buffer on top (bench/server.sh measures the whole way); this is the engine's part,
// which must leave room for it within the 150 ms a change may take to be heard.

#include "AudioEngine.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int rate = 44100;
constexpr float level = 0.5f;

// Device frames written so far.
std::uintmax_t FramesWritten(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes / (2 * sizeof(float));
}

bool WaitForFrames(const std::string& path, std::uintmax_t frames)
{
    for (int i = 0; i < 500 && FramesWritten(path) < frames; ++i)
        std::this_thread::sleep_for(10ms);
    return FramesWritten(path) >= frames;
}

std::vector<float> ReadFrames(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

struct Change {
    const char* name;
    bool playingBefore;
    std::function<void(CAudioEngine&, std::unique_ptr<CAudioTrack>&, const std::string&)> make;
    std::function<bool(float left, float before)> changed;  // the output shows the change
};

} // namespace

TEST(DeviceLatencyTest, AChangeReachesTheDeviceWellWithin150Milliseconds)
{
    TempFolder folder;
    const std::string sound = folder / "level.wav";
    ASSERT_TRUE(WriteLevel(sound, 2, rate, rate, level));

    const Change changes[] = {
        {"a selection starts", false,
         [](CAudioEngine& engine, std::unique_ptr<CAudioTrack>& track, const std::string& path) {
             track = engine.PlayTrack(path, clusterMusic, false);
         },
         [](float left, float) { return left > 0.01f; }},
        {"volume down", true, [](CAudioEngine& engine, auto&, const std::string&) { engine.SetMasterVolume(1); },
         nullptr},
        // Pause fades out: heard as soon as the fade begins.
        {"pause", true, [](CAudioEngine& engine, auto&, const std::string&) { engine.SetPaused(true); },
         [](float left, float before) { return left < before * 0.98f; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string output = folder / (std::string(change.name) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        std::uintmax_t now = 0;
        std::uintmax_t period = 0;
        float before = 0.0f;
        {
            CAudioEngine engine;
            engine.SetReporter([](AudioReportKind, const std::string&, const std::string& text) {
                ADD_FAILURE() << text;
            });
            ASSERT_TRUE(engine.Initialize());
            ASSERT_EQ(engine.MixRate(), rate);
            engine.SetMasterVolume(10);
            std::unique_ptr<CAudioTrack> track;
            if (change.playingBefore) {
                track = engine.PlayTrack(sound, clusterMusic, false);
                ASSERT_NE(track, nullptr);
            }
            period = engine.LayerStats().deviceFrames;
            ASSERT_GT(period, 0u);
            // Settled: a few periods of the state before the change.
            ASSERT_TRUE(WaitForFrames(output, FramesWritten(output) + 4 * period));
            const std::vector<float> settled = ReadFrames(output);
            ASSERT_GE(settled.size(), 2u);
            before = settled[settled.size() - 2];

            now = FramesWritten(output);
            change.make(engine, track, sound);
            ASSERT_TRUE(WaitForFrames(output, now + rate / 2));
        }
        const std::vector<float> samples = ReadFrames(output);
        if (change.playingBefore)
            ASSERT_GT(before, 0.01f) << "the sound played before the change";
        else
            ASSERT_EQ(before, 0.0f) << "silence before the change";
        const auto shows = [&](float left) { return change.changed ? change.changed(left, before) : left > 0.0f && left < before * 0.5f; };

        std::uintmax_t first = samples.size() / 2;
        for (std::uintmax_t frame = now; frame < samples.size() / 2; ++frame) {
            if (shows(samples[2 * frame])) {
                first = frame;
                break;
            }
        }
        ASSERT_LT(first, samples.size() / 2) << "the change never reached the device";
        // The block being mixed at the call may already be past it; the next one has
        // it. Either way the change is at most a period (and its 5 ms fade) away. From
        // silence the streaming thread starts the device first: a busy machine may delay
        // that by a period.
        const std::uintmax_t deviceStart = change.playingBefore ? 0 : period;
        EXPECT_LE(first - now, period + rate / 100 + deviceStart) << "heard at frame " << first << ", made at " << now;
        // In time, a change waits up to a period before it is mixed, and a sound server
        // queues about a period more before it is heard: the engine's part must stay
        // within half of the 150 ms.
        EXPECT_LE(period + rate / 100, static_cast<std::uintmax_t>(rate) * 75 / 1000)
            << "a device period of " << period << " frames";
    }
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_AUDIODRIVER");
}
