// The layer on a real SDL device: SDL's "dummy" driver (paced like hardware, no
// sound) and its "disk" driver (the device's output written to a file).

#include "LayerFixtures.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstring>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

using namespace layertest;
using namespace std::chrono_literals;
using hwsound::OK;

namespace {

// CPU time of the whole process in seconds, user and system added, so work done on the layer's and
// SDL's threads counts too. Seconds and microseconds are summed apart: 1 s and 250000 us give
// 1.25. Callers compare two readings, as the total includes all earlier work.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes a fresh snapshot each time, which is what lets the polling lambdas see counters move. It
// uses EXPECT because gtest's ASSERT can't be used in a function that returns a value.
hwsound::Stats StatsOf(const hwsound::System& system)
{
    hwsound::Stats stats;
    EXPECT_EQ(system.getStats(&stats), OK);
    return stats;
}

// Waits up to two seconds for `condition`.
template <typename Condition>
bool Eventually(Condition condition)
{
    // 200 sleeps of 10 ms make the two seconds. The condition is tested before the first sleep, so
    // one that already holds costs no wait.
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    // The loop's last test comes before its last sleep, so look once more at what happened during
    // it.
    return condition();
}

// Runs a system on the SDL driver a test names. Nothing is created until Start, so a test can set
// the driver's environment first. The system is released in TearDown, before the members are
// destroyed.
class DeviceTest : public testing::Test {
protected:
    void Start(const char* driver)
    {
        // SDL reads the driver's name when its audio starts up, so this has to come before init.
        setenv("SDL_AUDIODRIVER", driver, 1);
        ASSERT_EQ(hwsound::System_Create(&system), OK);
        ASSERT_EQ(system.init(128, hwsound::INIT_NORMAL, nullptr), OK);
        ASSERT_EQ(system.getMasterChannelGroup(&master), OK);
    }
    void TearDown() override
    {
        // A test that releases the system itself must also reset this handle to an empty one, or
        // the second release here would fail the test.
        if (system) {
            EXPECT_EQ(system.release(), OK);
        }
    }
    // Loops the file on a free channel. The local Sound handle goes away on return without
    // releasing the sound, so the channel plays on. Starting paused lets a test move the channel
    // or change gains before anything is heard.
    hwsound::Channel Play(const std::filesystem::path& path, bool paused = false)
    {
        hwsound::Sound sound;
        EXPECT_EQ(system.createStream(path.c_str(), hwsound::LOOP_NORMAL, nullptr, &sound), OK);
        hwsound::Channel channel;
        EXPECT_EQ(system.playSound(hwsound::CHANNEL_FREE, sound, paused, &channel), OK);
        return channel;
    }

    TempDir dir;
    hwsound::System system;
    hwsound::ChannelGroup master;
};

} // namespace

TEST_F(DeviceTest, DeviceRunsOnlyWhileSomethingIsAudibleAndIdlesWithoutCpu)
{
    Start("dummy");
    // One second of a constant, looped: it never ends by itself, so only the pauses below can
    // silence it.
    const auto path = dir.path("dc.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 2, 44100, Constant(0.25f, 0.25f)));
    EXPECT_GT(StatsOf(system).deviceFrames, 0u);
    EXPECT_FALSE(StatsOf(system).deviceRunning) << "nothing plays yet";

    Play(path, true);
    EXPECT_FALSE(StatsOf(system).deviceRunning) << "a channel started paused is not audible";

    // The channel's own handle was dropped, so the resume goes through the master group, whose
    // override also reaches a channel that was started paused.
    ASSERT_EQ(master.overridePaused(false), OK);
    EXPECT_TRUE(Eventually([&] { return StatsOf(system).deviceRunning; })) << "resuming starts the device";
    const std::uint64_t before = StatsOf(system).mixBlocks;
    EXPECT_TRUE(Eventually([&] { return StatsOf(system).mixBlocks > before + 10; }));

    ASSERT_EQ(master.overridePaused(true), OK);
    // An ASSERT, because the block count and CPU time taken next mean nothing while the device
    // still runs.
    ASSERT_TRUE(Eventually([&] { return !StatsOf(system).deviceRunning; })) << "silence pauses the device";
    const std::uint64_t stopped = StatsOf(system).mixBlocks;
    const double cpu = CpuSeconds();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(StatsOf(system).mixBlocks, stopped);
    // 0.05 s of CPU over a sleep of 0.5 s is a tenth of one core; a thread that spins would use
    // close to the whole 0.5 s.
    EXPECT_LT(CpuSeconds() - cpu, 0.05) << "paused, the layer must not spin";

    ASSERT_EQ(master.overridePaused(false), OK);
    EXPECT_TRUE(Eventually([&] { return StatsOf(system).mixBlocks > stopped + 10; }));
}

// SDL's pause, open and close of a device wait for its lock, which SDL holds while the
// callback runs (and a callback may be preempted on a busy machine). Held here by the
// test: control calls must still return at once, and the device starts once it is free.
TEST_F(DeviceTest, ControlCallsDoNotWaitForTheDevice)
{
    Start("dummy");
    const auto path = dir.path("dc.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 2, 44100, Constant(0.25f, 0.25f)));
    const hwsound::Channel channel = Play(path, true);
    // The layer's device is the first one opened through SDL_OpenAudioDevice: id 2.
    constexpr SDL_AudioDeviceID device = 2;
    // Checks the id as well as the state: SDL reports an id with no open device as stopped, not
    // paused, so a wrong id fails here instead of locking nothing.
    ASSERT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PAUSED);

    SDL_LockAudioDevice(device);
    // The calls run on a second thread so that this one, holding the device's lock, can give up
    // waiting for them.
    auto calls = std::async(std::launch::async, [&] {
        EXPECT_EQ(channel.setPaused(false), OK);
        EXPECT_EQ(master.overridePaused(true), OK);
        EXPECT_EQ(master.overridePaused(false), OK);
        EXPECT_EQ(channel.setVolume(0.5f), OK);
        const hwsound::Channel other = Play(path);
        EXPECT_EQ(other.stop(), OK);
    });
    // Only note the result here and unlock first: calls that are stuck need the lock to finish,
    // and the future of std::async waits for them when it is destroyed.
    const bool returned = calls.wait_for(3s) == std::future_status::ready;
    SDL_UnlockAudioDevice(device);
    calls.wait();
    EXPECT_TRUE(returned) << "a control call waited for the device's lock";

    EXPECT_TRUE(Eventually([&] { return StatsOf(system).deviceRunning; }));
    const std::uint64_t before = StatsOf(system).mixBlocks;
    EXPECT_TRUE(Eventually([&] { return StatsOf(system).mixBlocks > before + 10; })) << "the device plays";
}

// A start decodes its channel's first block before it returns; that can take long (here
// a 4 MHz file resampled to the mix rate). Calls from another thread must not wait for
// it: they keep completing while the start is still busy.
TEST(StartTest, OtherCallsDoNotWaitForAStartToDecode)
{
    TempDir dir;
    OfflineSystem system;
    const auto slow = dir.path("slow.wav");
    const int rate = 4000000;
    // rate / 2 frames are half a second of sound, but 2,000,000 samples to work through, which
    // makes the first block costly.
    ASSERT_TRUE(WriteSound(slow, Kind::WavFloat, rate, 1, rate / 2, Sine(1000.0, rate)));
    const auto quick = dir.path("quick.wav");
    ASSERT_TRUE(WriteSound(quick, Kind::WavFloat, 44100, 2, 44100, Constant(0.1f, 0.1f)));
    const hwsound::Sound slowSound = system.open(slow);
    const hwsound::Channel other = system.play(system.open(quick));

    using Clock = std::chrono::steady_clock;
    // Ends the measuring loop. The plain `start` is written before this flag is set and read only
    // after the join, so it needs no atomic of its own.
    std::atomic<bool> started{false};
    Clock::duration start{};
    std::thread starter([&] {
        const auto t0 = Clock::now();
        hwsound::Channel channel;
        EXPECT_EQ(system->playSound(hwsound::CHANNEL_FREE, slowSound, false, &channel), OK);
        start = Clock::now() - t0;
        started = true;
    });
    Clock::duration longest{};
    // Calls without a break for as long as the start is busy and keeps the slowest; one call that
    // waited is enough to show in `longest`.
    while (!started) {
        const auto t0 = Clock::now();
        EXPECT_EQ(other.setVolume(0.5f), OK);
        longest = std::max(longest, Clock::now() - t0);
    }
    starter.join();
    // If the start were quick, a call that waited for it would look quick too and the next check
    // would prove nothing. For a start of 80 ms the limit below is 20 ms.
    ASSERT_GT(start, 40ms) << "the fixture must make the start slow";
    EXPECT_LT(longest, start / 4) << "a call waited for the start's decoding";
}

TEST_F(DeviceTest, EmptyLoopingFileEndsWithoutSpinning)
{
    Start("dummy");
    const auto path = dir.path("empty.wav");
    // Zero frames in a looping stream: going back to the start never yields a sample, so the
    // channel has to end instead of looping forever.
    ASSERT_TRUE(WriteSound(path, Kind::Wav16, 44100, 2, 0, Constant(0, 0)));
    const hwsound::Channel channel = Play(path);
    EXPECT_TRUE(Eventually([&] {
        bool playing = true;
        channel.isPlaying(&playing);
        return !playing;
    }));
    ASSERT_TRUE(Eventually([&] { return !StatsOf(system).deviceRunning; }));
    const double cpu = CpuSeconds();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(CpuSeconds() - cpu, 0.05);
}

TEST_F(DeviceTest, MixReachesTheDevice)
{
    const auto out = dir.path("device.raw");
    // Names the file the disk driver writes, so it must be set before Start opens the device.
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    Start("disk");
    const auto path = dir.path("dc.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 2, 44100, Constant(0.25f, -0.5f)));
    hwsound::ChannelGroup music;
    ASSERT_EQ(system.createChannelGroup("Music", &music), OK);
    ASSERT_EQ(music.setVolume(0.5f), OK);
    // Paused until it is in the group, so that no block is mixed without the group's gain.
    const hwsound::Channel channel = Play(path, true);
    ASSERT_EQ(channel.setChannelGroup(music), OK);
    ASSERT_EQ(channel.setPaused(false), OK);
    ASSERT_TRUE(Eventually([&] { return StatsOf(system).framesMixed > 44100 / 4; }));
    // Release before reading, so the driver has finished with the file; the empty handle then
    // keeps TearDown from releasing again.
    ASSERT_EQ(system.release(), OK);
    system = hwsound::System();

    const std::string raw = ReadText(out);
    // A frame is two floats, 8 bytes, so this asks for at least 4096 frames.
    ASSERT_GE(raw.size(), 8u * 4096);
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    // 0.25 x 0.5 = 0.125 on the left and -0.5 x 0.5 = -0.25 on the right. These values are exact
    // in binary, so == is right. Frames of silence around the sound just don't count.
    std::size_t matching = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        matching += samples[i] == 0.125f && samples[i + 1] == -0.25f ? 1 : 0;
    EXPECT_GE(matching, 4096u) << "the device got the channel x group gain mix";
    unsetenv("SDL_DISKAUDIOFILE");
}

// The disk driver writes the device's whole timeline, silence included, so the file's
// length when the call is made marks "now" in device frames.
TEST_F(DeviceTest, ResumedChannelIsHeardWithinOneDevicePeriod)
{
    const auto out = dir.path("device.raw");
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    Start("disk");
    const auto path = dir.path("dc.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 2, 44100, Constant(0.5f, 0.5f)));
    const hwsound::Channel channel = Play(path, true);
    const std::uintmax_t period = StatsOf(system).deviceFrames;
    // 8 bytes per frame times four periods: the device is known to be writing its silence before
    // the resume is timed.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::file_size(out) > 8 * period * 4; }));
    const std::uintmax_t now = std::filesystem::file_size(out) / 8;
    ASSERT_EQ(channel.setPaused(false), OK);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::file_size(out) / 8 > now + 4 * period; }));
    ASSERT_EQ(system.release(), OK);
    system = hwsound::System();

    const std::string raw = ReadText(out);
    // Starts at the end of the file, so if no sample is found the check against `now + 2 * period`
    // fails: the file is already more than four periods past `now`.
    std::size_t first = raw.size() / 8;
    for (std::size_t frame = 0; frame < raw.size() / 8; ++frame) {
        float left = 0;
        std::memcpy(&left, raw.data() + frame * 8, sizeof left);
        if (left != 0.0f) {
            first = frame;
            break;
        }
    }
    // The period being written at the call may already be past; the next one has it.
    EXPECT_LE(first, now + 2 * period) << "heard at frame " << first << ", resumed at " << now;
    EXPECT_GE(first, now) << "nothing before the resume";
    unsetenv("SDL_DISKAUDIOFILE");
}

TEST(StartTest, ADeviceThatCannotBeOpenedGivesSdlsReason)
{
    // A reason left on this thread by an earlier failure must not pass for init's.
    {
        OfflineSystem offline;
        hwsound::Sound sound;
        ASSERT_EQ(offline->createStream("/nonexistent/a.wav", hwsound::DEFAULT, nullptr, &sound),
                  hwsound::ERR_FILE_NOTFOUND);
        // Makes sure there really is an old reason to mistake for init's.
        ASSERT_FALSE(hwsound::LastErrorDetail().empty());
    }
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // A copy, since the pointer from getenv may not outlive the setenv that follows.
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    hwsound::System system;
    ASSERT_EQ(hwsound::System_Create(&system), OK);
    EXPECT_EQ(system.init(8, hwsound::INIT_NORMAL, nullptr), hwsound::ERR_OUTPUT_INIT);
    // Copied at once, because the refused init on the next line clears the detail.
    const std::string reason = hwsound::LastErrorDetail();
    EXPECT_EQ(system.init(0, hwsound::INIT_NORMAL, nullptr), hwsound::ERR_INVALID_PARAM);
    EXPECT_EQ(hwsound::LastErrorDetail(), "") << "a refusal of the layer's own has no reason to add";
    EXPECT_EQ(system.release(), OK);
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    EXPECT_NE(reason.find("no-such-driver"), std::string::npos) << reason;
}

// The old channel of a replayed playlist is let go of by the streaming thread while
// the new one reads the same first entry.
TEST_F(DeviceTest, ReplayingAPlaylistWhileItPlaysKeepsPlaying)
{
    Start("dummy");
    const auto a = dir.path("a.wav");
    // Each entry lasts two seconds and a round only 150 ms, so every replay arrives while the old
    // channel is still in the first entry.
    ASSERT_TRUE(WriteSound(a, Kind::WavFloat, 44100, 2, 44100 * 2, Constant(0.1f, 0.1f)));
    hwsound::CreateSoundExInfo info;
    info.numsubsounds = 2;
    hwsound::Sound parent;
    ASSERT_EQ(system.createStream(nullptr, hwsound::LOOP_NORMAL | hwsound::OPENUSER, &info, &parent), OK);
    for (int i = 0; i < 2; ++i) {
        hwsound::Sound entry;
        ASSERT_EQ(system.createStream(a.c_str(), hwsound::LOOP_NORMAL, nullptr, &entry), OK);
        ASSERT_EQ(parent.setSubSound(i, entry), OK);
    }
    ASSERT_EQ(parent.setSubSoundSentence(nullptr, 2), OK);
    hwsound::Channel channel;
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(system.playSound(hwsound::CHANNEL_FREE, parent, false, &channel), OK);
        std::this_thread::sleep_for(150ms);
    }
    bool playing = false;
    EXPECT_EQ(channel.isPlaying(&playing), OK);
    EXPECT_TRUE(playing);
    EXPECT_EQ(StatsOf(system).channelsEndedByError, 0u);
    // Five starts on CHANNEL_FREE leave one channel: replaying a stream takes the place of its
    // earlier channel, and that must not count as an ending by error.
    EXPECT_EQ(StatsOf(system).channelsPlaying, 1);
}
