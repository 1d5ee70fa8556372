// The output on a real PulseAudio server: the sound reaches the sink, a change is heard
// at once although the server holds two seconds, pause corks the stream, the server
// can go away and come back, and the desktop sees who plays what.

#include "PrivatePulse.h"

#include "AudioEngine.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;

constexpr int rate = 44100;
constexpr float level = 0.5f;

// A change the old data in the server's buffer would delay by over a second; heard
// within this, it was written over.
constexpr auto changeHeard = 250ms;

long long Milliseconds(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// CPU time this process's threads of a given name have used, in ms.
double ThreadCpuMs(const std::string& name)
{
    double ms = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name)
            continue;
        std::ifstream schedstat(entry.path() / "schedstat");
        long long ns = 0;
        schedstat >> ns;
        ms += static_cast<double>(ns) / 1e6;
    }
    return ms;
}

class ServerOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test drivers are asked for by name; without one the server stream is used.
        unsetenv("SDL_AUDIODRIVER");
        setenv("PULSE_SERVER", pulse.Address().c_str(), 1);
        ASSERT_TRUE(WriteLevel(folder / "level.wav", 2, rate, rate, level));
        ASSERT_TRUE(WriteLevel(folder / "quiet.wav", 2, rate, rate, level / 2));
        engine.SetReporter([this](AudioReportKind, const std::string&, const std::string& text) { reports += text + "\n"; });
        engine.SetFailureNotice([this] { notices.fetch_add(1); });
    }
    void TearDown() override { unsetenv("PULSE_SERVER"); }

    void StartServer() { ASSERT_TRUE(pulse.Start()) << pulse.Why(); }

    // Plays a file of the folder (the level file unless told) at full volume and waits
    // until the server holds well over a second of it.
    void PlayAndSettle(MonitorRecorder& monitor, const std::string& name = "level.wav")
    {
        engine.SetMasterVolume(10);
        track = engine.PlayTrack(folder / name, clusterMusic, false);
        ASSERT_NE(track, nullptr) << reports;
        ASSERT_TRUE(monitor.FirstArrival(Clock::now() - 1s, [](float l) { return l > level * 0.9f; }, 3s))
            << "never heard";
        std::this_thread::sleep_for(1500ms);
    }

    TempFolder folder;
    PrivatePulse pulse;
    CAudioEngine engine;
    std::string reports;
    std::atomic<int> notices{0};
    std::unique_ptr<CAudioTrack> track;
};

TEST_F(ServerOutput, FirstSoundComesAtOnceAndTheDesktopSeesWhoPlaysWhat)
{
    StartServer();
    MonitorRecorder monitor(pulse);
    ASSERT_TRUE(engine.Initialize()) << reports;
    EXPECT_EQ(engine.OutputName().rfind("PulseAudio", 0), 0u) << engine.OutputName();
    EXPECT_FALSE(engine.OutputGone());
    engine.SetMasterVolume(10);
    ASSERT_TRUE(monitor.WaitLive()) << "the sink's monitor sends nothing";

    const auto asked = Clock::now();
    track = engine.PlayTrack(folder / "level.wav", clusterMusic, false);
    ASSERT_NE(track, nullptr) << reports;
    const auto heard = monitor.FirstArrival(asked, [](float l) { return l > level * 0.9f; }, 3s);
    ASSERT_TRUE(heard) << "never heard";
    EXPECT_LT(Milliseconds(*heard - asked), 500) << "the first sound waited for the server's buffer";

    engine.SetMediaName("Rainy Cafe");
    std::string inputs;
    for (int i = 0; i < 100; ++i) {
        inputs = pulse.Pactl("list sink-inputs");
        if (inputs.find("media.name = \"Rainy Cafe\"") != std::string::npos)
            break;
        std::this_thread::sleep_for(20ms);
    }
    for (const char* property : {"application.name = \"Hushwell\"", "media.role = \"music\"",
                                 "application.icon_name = \"org.hushwell.Hushwell\"", "media.name = \"Rainy Cafe\""})
        EXPECT_NE(inputs.find(property), std::string::npos) << property << " in\n" << inputs;
    EXPECT_TRUE(reports.empty()) << reports;
}

struct ChangeCase {
    const char* name;
    // The engine, the track playing, a place for a track it starts, the sounds' folder.
    std::function<void(CAudioEngine&, std::unique_ptr<CAudioTrack>&, std::unique_ptr<CAudioTrack>&, const TempFolder&)>
        make;
    std::function<bool(float left)> heard;
};

const ChangeCase changeCases[] = {
    {"master volume down", [](CAudioEngine& e, auto&, auto&, const TempFolder&) { e.SetMasterVolume(2); },
     [](float l) { return l < level * 0.5f; }},
    {"cluster volume down", [](CAudioEngine& e, auto&, auto&, const TempFolder&) { e.SetClusterVolume(clusterMusic, 3); },
     [](float l) { return l < level * 0.5f; }},
    // Pause fades out: heard once the fade is under way.
    {"pause", [](CAudioEngine& e, auto&, auto&, const TempFolder&) { e.SetPaused(true); },
     [](float l) { return l < level * 0.9f; }},
    {"stop", [](CAudioEngine& e, auto& t, auto&, const TempFolder&) { e.StopTrack(std::move(t)); },
     [](float l) { return l < level * 0.1f; }},
    {"another sound starts",
     [](CAudioEngine& e, auto&, auto& started, const TempFolder& f) {
         started = e.PlayTrack(f / "quiet.wav", clusterVoices, false);
     },
     [](float l) { return l > level * 1.3f; }},
};

TEST_F(ServerOutput, EachChangeIsHeardAtOnceDespiteTheLongBuffer)
{
    StartServer();
    for (const ChangeCase& change : changeCases) {
        SCOPED_TRACE(change.name);
        CAudioEngine engine;
        engine.SetReporter([this](AudioReportKind, const std::string&, const std::string& text) { reports += text; });
        ASSERT_TRUE(engine.Initialize());
        MonitorRecorder monitor(pulse);
        std::unique_ptr<CAudioTrack> playing, started;
        engine.SetMasterVolume(10);
        playing = engine.PlayTrack(folder / "level.wav", clusterMusic, false);
        ASSERT_NE(playing, nullptr) << reports;
        ASSERT_TRUE(monitor.FirstArrival(Clock::now() - 1s, [](float l) { return l > level * 0.9f; }, 3s));
        // The server now holds over a second of the old mix.
        std::this_thread::sleep_for(1500ms);

        const auto made = Clock::now();
        change.make(engine, playing, started, folder);
        const auto heard = monitor.FirstArrival(made, change.heard, 4s);
        ASSERT_TRUE(heard) << "never heard";
        EXPECT_LT(Milliseconds(*heard - made), changeHeard.count());
        // Nothing but the change: no dip in the second before it.
        const auto dip = monitor.FirstArrival(made - 1s, [](float l) { return l < level * 0.9f; }, 0ms);
        if (dip)
            EXPECT_GE(*dip, made) << "a gap in the sound before the change";
    }
    EXPECT_TRUE(reports.empty()) << reports;
}

// What a step back writes lands where it belongs, however the changes fall: a sine
// whose period (100 frames) divides neither a written chunk nor the mixer's snapshot
// spacing shows any piece written a frame off, or old mix played after new, as a break
// in the wave. Changes come a millisecond apart, so some arrive while an earlier one is
// still being written over the two seconds the server holds.
TEST_F(ServerOutput, WhatAChangeWritesOverJoinsTheOldSeamlessly)
{
    StartServer();
    constexpr int period = 100;
    const double omega = 2.0 * M_PI / period;
    ASSERT_TRUE(WriteSound(folder / "sine.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, rate,
                           [&](long frame, int) { return level * static_cast<float>(std::sin(omega * frame)); }));
    MonitorRecorder monitor(pulse);
    ASSERT_TRUE(engine.Initialize()) << reports;
    PlayAndSettle(monitor, "sine.wav");

    const auto made = Clock::now();
    for (int i = 0; i < 12; ++i) {
        engine.SetMasterVolume(6 + i % 2);
        std::this_thread::sleep_for(1ms);
    }
    engine.SetClusterVolume(clusterMusic, 7);
    engine.SetMasterVolume(8);
    // Long enough for everything the server held at the changes to have been played.
    std::this_thread::sleep_for(2500ms);

    const std::vector<float> left = monitor.LeftSince(made - 500ms);
    ASSERT_GT(left.size(), static_cast<std::size_t>(rate * 5 / 2));
    // A sine of constant or slowly moving level meets x[n-1] + x[n+1] = 2 cos(omega) x[n].
    double worst = 0.0;
    std::size_t at = 0;
    for (std::size_t n = 1; n + 1 < left.size(); ++n) {
        const double residual = std::abs(left[n - 1] + left[n + 1] - 2.0 * std::cos(omega) * left[n]);
        if (residual > worst) {
            worst = residual;
            at = n;
        }
    }
    EXPECT_LT(worst, 0.01) << "a break in the wave at frame " << at << " of " << left.size();
    // And the level stays where the last change put it: no old mix comes back.
    const auto peakOf = [&](std::size_t from) {
        float peak = 0.0f;
        for (std::size_t n = from; n < from + period && n < left.size(); ++n)
            peak = std::max(peak, std::abs(left[n]));
        return peak;
    };
    const float settled = peakOf(left.size() - rate / 2);
    EXPECT_GT(settled, 0.05f);
    EXPECT_LT(settled, level * 0.9f);
    for (std::size_t from = left.size() - rate * 2; from + period <= left.size(); from += period)
        ASSERT_NEAR(peakOf(from), settled, 0.01f) << "the level moved " << (left.size() - from) * 1000 / rate
                                                  << " ms before the end";
    EXPECT_TRUE(reports.empty()) << reports;
}

TEST_F(ServerOutput, PauseCorksTheStreamAndResumeFadesBackIn)
{
    StartServer();
    MonitorRecorder monitor(pulse);
    ASSERT_TRUE(engine.Initialize());
    PlayAndSettle(monitor);

    const double streamingCpu = ThreadCpuMs("hushwell-stream");
    ASSERT_TRUE(engine.SetPaused(true));
    std::string inputs;
    for (int i = 0; i < 100 && inputs.find("Corked: yes") == std::string::npos; ++i) {
        std::this_thread::sleep_for(30ms);
        inputs = pulse.Pactl("list sink-inputs");
    }
    EXPECT_NE(inputs.find("Corked: yes"), std::string::npos) << inputs;
    // The stream stops only once the fade has been heard; the streaming thread waits
    // for that asleep.
    EXPECT_LT(ThreadCpuMs("hushwell-stream") - streamingCpu, 50.0);
    EXPECT_FALSE(engine.LayerStats().deviceRunning);
    const auto quiet = Clock::now();
    std::this_thread::sleep_for(300ms);
    for (float left : monitor.LeftSince(quiet))
        ASSERT_EQ(left, 0.0f) << "sound while paused";

    const auto resumed = Clock::now();
    ASSERT_TRUE(engine.SetPaused(false));
    const auto begins = monitor.FirstArrival(resumed, [](float l) { return l > 0.0f; }, 3s);
    ASSERT_TRUE(begins);
    EXPECT_LT(Milliseconds(*begins - resumed), changeHeard.count());
    const auto full = monitor.FirstArrival(resumed, [](float l) { return l > level * 0.99f; }, 3s);
    ASSERT_TRUE(full);
    EXPECT_GE(Milliseconds(*full - *begins), 150) << "resume jumped to full level instead of fading in";
}

TEST_F(ServerOutput, ServerGoneAndBackPlaysAgainWithoutARestart)
{
    StartServer();
    ASSERT_TRUE(engine.Initialize());
    {
        MonitorRecorder monitor(pulse);
        PlayAndSettle(monitor);
    }
    pulse.Stop();
    for (int i = 0; i < 300 && !engine.OutputGone(); ++i)
        std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(engine.OutputGone());
    EXPECT_GE(notices.load(), 1) << "the owner was not told";
    const int toldGone = notices.load();

    StartServer();
    MonitorRecorder monitor(pulse);
    const auto back = Clock::now();
    const auto heard = monitor.FirstArrival(back, [](float l) { return l > level * 0.9f; }, 6s);
    ASSERT_TRUE(heard) << "not heard after the server came back";
    EXPECT_LT(Milliseconds(*heard - back), 2500);
    EXPECT_FALSE(engine.OutputGone());
    EXPECT_EQ(notices.load(), toldGone + 1) << "told once that it is back";
    EXPECT_TRUE(reports.empty()) << reports;
}

TEST_F(ServerOutput, NoServerAtStartPlaysOnceOneAnswers)
{
    ASSERT_TRUE(engine.Initialize()) << reports;
    if (!engine.OutputGone())
        GTEST_SKIP() << "this machine has a sound card SDL plays on: " << engine.OutputName();
    engine.SetMasterVolume(10);
    track = engine.PlayTrack(folder / "level.wav", clusterMusic, false);
    ASSERT_NE(track, nullptr) << reports;
    std::this_thread::sleep_for(700ms);

    StartServer();
    MonitorRecorder monitor(pulse);
    const auto started = Clock::now();
    const auto heard = monitor.FirstArrival(started, [](float l) { return l > level * 0.9f; }, 6s);
    ASSERT_TRUE(heard) << "not heard once the server answered";
    EXPECT_LT(Milliseconds(*heard - started), 2500);
    EXPECT_FALSE(engine.OutputGone());
}

} // namespace
