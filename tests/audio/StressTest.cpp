// The engine on a running device (SDL's paced "dummy" driver) while one thread calls
// play, stop, volume and pause on 16 tracks as fast as it can and another makes
// playlist entries vanish, come back cut short and return whole. Run under the
// address and thread sanitizers too, where a race or a use after free shows.

#include "AudioEngine.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kSlots = 16;
constexpr int kEntries = 6;

// Waits up to five seconds (sanitized builds are slow) for `condition`.
template <typename Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

class EngineStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int rate = 44100;
        auto tone = [](double hz) {
            return [hz](long frame, int) { return 0.2f * static_cast<float>(std::sin(frame * hz * 6.2831853 / 44100.0)); };
        };
        // Short entries, so the playlists move on to the next entry many times a second.
        std::string list;
        for (int i = 0; i < kEntries; ++i) {
            const std::string name = "entry" + std::to_string(i) + ".wav";
            ASSERT_TRUE(WriteSound(folder / ("whole-" + name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate, rate / 20,
                                   tone(200.0 + 50 * i)));
            fs::copy_file(folder / ("whole-" + name), folder / name);
            entries.push_back(folder / name);
            list += name + "\n";
        }
        WriteText(folder / "a.m3u", list);
        WriteText(folder / "b.m3u", "#EXTM3U\n" + list);
        ASSERT_TRUE(WriteSound(folder / "loop1.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, rate / 2, tone(330)));
        ASSERT_TRUE(WriteSound(folder / "loop2.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 22050, tone(440)));
        plainFiles = {folder / "loop1.wav", folder / "loop2.ogg"};
        playlists = {folder / "a.m3u", folder / "b.m3u"};

        engine.SetReporter([this](AudioReportKind, const std::string& caption, const std::string& text) {
            reports.push_back(caption + ": " + text);
        });
        ASSERT_TRUE(engine.Initialize());
    }

    // Removes, truncates and restores playlist entries until `stop`.
    void Vanish(const std::atomic<bool>& stop)
    {
        std::mt19937 random(7);
        while (!stop.load()) {
            const std::string& entry = entries[random() % kEntries];
            const std::string whole = (fs::path(entry).parent_path() / ("whole-" + fs::path(entry).filename().string())).string();
            std::error_code ignored;
            switch (random() % 3) {
            case 0: fs::remove(entry, ignored); break;
            case 1: fs::resize_file(entry, 100, ignored); break; // a header and a few frames
            default: fs::copy_file(whole, entry, fs::copy_options::overwrite_existing, ignored); break;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    int ChannelsPlaying() { return engine.LayerStats().channelsPlaying; }

    TempFolder folder;
    std::vector<std::string> entries, plainFiles, playlists;
    std::vector<std::string> reports;
    CAudioEngine engine{AudioOutput::Device};
};

TEST_F(EngineStress, ControlCallsOnSixteenTracksWhilePlaylistEntriesVanish)
{
    std::atomic<bool> stop{false};
    std::thread vanisher([&] { Vanish(stop); });

    std::vector<std::unique_ptr<CAudioTrack>> slots(kSlots);
    std::mt19937 random(12345);
    int live = 0;
    int plainStartsRefused = 0;
    int channelsBeyondTracks = 0;
    for (int op = 0; op < 2000; ++op) {
        const int slot = static_cast<int>(random() % kSlots);
        const ClusterId cluster = static_cast<ClusterId>(slot % 3);
        if (!slots[slot]) {
            const bool plain = random() % 3 == 0;
            const std::string& path = plain ? plainFiles[random() % 2] : playlists[random() % 2];
            slots[slot] = engine.PlayTrack(path, cluster, random() % 4 == 0);
            if (slots[slot])
                ++live;
            else if (plain)
                ++plainStartsRefused; // these files never change: a refusal is a fault
        } else {
            switch (random() % 5) {
            case 0:
                engine.StopTrack(std::move(slots[slot]));
                --live;
                break;
            case 1: engine.SetClusterVolume(cluster, static_cast<int>(random() % 11)); break;
            case 2: engine.SetPaused(random() % 2 == 0); break;
            case 3: engine.SetMasterVolume(static_cast<int>(random() % 11)); break;
            default: slots[slot]->channel.setVolume(static_cast<float>(random() % 100) / 99.0f); break;
            }
        }
        // A stopped track's channel is gone at once; ended playlists only make it fewer.
        if (ChannelsPlaying() > live)
            ++channelsBeyondTracks;
        if (op % 50 == 0)
            std::this_thread::sleep_for(2ms); // let the device and the streaming thread run between bursts
    }
    stop = true;
    vanisher.join();
    EXPECT_EQ(plainStartsRefused, 0);
    EXPECT_EQ(channelsBeyondTracks, 0);

    // The engine still works: 16 plain tracks start, the device mixes them, and
    // stopping them all leaves no channel behind.
    for (auto& track : slots) {
        if (track)
            engine.StopTrack(std::move(track));
    }
    EXPECT_TRUE(Eventually([&] { return ChannelsPlaying() == 0; }));
    engine.SetPaused(false);
    for (int i = 0; i < kSlots; ++i) {
        slots[i] = engine.PlayTrack(plainFiles[i % 2], static_cast<ClusterId>(i % 3), false);
        ASSERT_TRUE(slots[i]) << i;
    }
    EXPECT_EQ(ChannelsPlaying(), kSlots);
    const std::uint64_t blocks = engine.LayerStats().mixBlocks;
    EXPECT_TRUE(Eventually([&] { return engine.LayerStats().mixBlocks > blocks + 10; }))
        << "the device stopped mixing";
    for (auto& track : slots)
        engine.StopTrack(std::move(track));
    EXPECT_TRUE(Eventually([&] { return ChannelsPlaying() == 0; }));
    for (const std::string& report : reports)
        for (const std::string& path : plainFiles)
            EXPECT_EQ(report.find(fs::path(path).filename().string()), std::string::npos)
                << "a file that never changed was reported: " << report;
}

} // namespace
