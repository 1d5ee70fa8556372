// What the engine costs while it waits and how soon a new track is heard.
//
//   engine_bench FILE...   (SDL_AUDIODRIVER=dummy for a machine without sound)
//
// 1. Start latency, offline: the mix is rendered in device-period blocks; a track
//    started between two blocks should be heard from the first frame of the next.
// 2. Start latency, real time: from PlayTrack's return to the next device callback.
// 3. Idle: CPU of the whole process while 8 tracks sit paused, before and after
//    they have played, once things have settled (7 s).

#include "AudioEngine.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// User and system time are summed over all threads of the process, so the mixing and streaming
// work done off the calling thread is counted too.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void Quiet(AudioReportKind, const std::string&, const std::string& text)
{
    std::fprintf(stderr, "engine_bench: %s\n", text.c_str());
}

// Each file is started between two Render calls, and the second block is searched for its first
// non-zero sample; silence at the head of a file therefore counts as latency.
void OfflineLatency(const std::vector<std::string>& files)
{
    CAudioEngine engine(AudioOutput::Offline);
    engine.SetReporter(Quiet);
    if (!engine.Initialize())
        return;
    constexpr long period = 1024;
    std::vector<float> block(period * 2);
    double worstCall = 0.0;
    double sumCall = 0.0;
    long worstFrame = 0;
    for (const std::string& file : files) {
        engine.Render(block.data(), period);
        const auto t0 = Clock::now();
        auto track = engine.PlayTrack(file, clusterMusic, false);
        const double call = Ms(Clock::now() - t0);
        if (!track)
            continue;
        engine.Render(block.data(), period);
        // Stays at period when the whole block is silent, so a printed 1024 means nothing was
        // heard in frames 0 to 1023.
        long first = period;
        for (long f = 0; f < period; ++f) {
            // Samples are interleaved stereo: frame 3 is block[6] and block[7], and sound in
            // either channel counts.
            if (block[f * 2] != 0.0f || block[f * 2 + 1] != 0.0f) {
                first = f;
                break;
            }
        }
        worstCall = std::max(worstCall, call);
        sumCall += call;
        worstFrame = std::max(worstFrame, first);
        engine.StopTrack(std::move(track));
        // These four blocks (4096 frames) are thrown away unexamined, so that what is left of the
        // stopped track is not taken for the start of the next one.
        for (int i = 0; i < 4; ++i)
            engine.Render(block.data(), period);
    }
    std::printf("start latency, offline: first sound at frame %ld of the next %ld-frame block (worst of %zu files); "
                "PlayTrack took %.2f ms mean, %.2f ms worst\n",
                worstFrame, period, files.size(), sumCall / static_cast<double>(files.size()), worstCall);
}

void RealTimeLatency(const std::vector<std::string>& files)
{
    CAudioEngine engine(AudioOutput::Device);
    engine.SetReporter(Quiet);
    if (!engine.Initialize())
        return;
    double worst = 0.0;
    double sum = 0.0;
    int measured = 0;
    for (const std::string& file : files) {
        // Read before PlayTrack, so a callback that runs during the call already ends the wait
        // below, which then comes out near zero.
        const std::uint64_t before = engine.LayerStats().mixBlocks;
        auto track = engine.PlayTrack(file, clusterMusic, false);
        const auto t0 = Clock::now();
        if (!track)
            continue;
        // Polling every 200 microseconds limits the resolution. A wait that runs out enters the
        // figures as about 2000 ms instead of being dropped.
        while (engine.LayerStats().mixBlocks == before && Clock::now() - t0 < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double waited = Ms(Clock::now() - t0);
        worst = std::max(worst, waited);
        sum += waited;
        ++measured;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        engine.StopTrack(std::move(track));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    const hwsound::Stats stats = engine.LayerStats();
    // For example, 1024 frames at 44100 Hz give 23.22 ms; a rate of 0 gives 0 instead of a
    // division by zero.
    const double periodMs = stats.deviceRate > 0 ? 1000.0 * stats.deviceFrames / stats.deviceRate : 0.0;
    std::printf("start latency, real time: next device callback %.2f ms mean, %.2f ms worst after PlayTrack "
                "(device period %u frames = %.2f ms; underruns %llu)\n",
                measured ? sum / measured : 0.0, worst, stats.deviceFrames, periodMs,
                static_cast<unsigned long long>(stats.underruns));
}

// Blocks the caller for the given time and divides by the time that really passed, as a sleep may
// overrun. 0.01 is one percent of one core; several busy threads can exceed 1.
double IdleCpuPerSecond(double seconds)
{
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (ProcessCpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

void Idle(const std::vector<std::string>& files)
{
    CAudioEngine engine(AudioOutput::Device);
    engine.SetReporter(Quiet);
    if (!engine.Initialize())
        return;
    // Paused before any track exists, so the first figure is for tracks that have not played yet.
    engine.SetPaused(true);
    std::vector<std::unique_ptr<CAudioTrack>> tracks;
    // Files are reused in turn: three files give 0, 1, 2, 0, 1, 2, 0, 1. The list must not be
    // empty, or the modulo divides by zero.
    for (std::size_t i = 0; i < 8; ++i) {
        if (auto track = engine.PlayTrack(files[i % files.size()], clusterMusic, true))
            tracks.push_back(std::move(track));
    }
    // Settle first: the new tracks' buffers fill, and a device that has been silent
    // for a while may be closed by the layer.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const double startedPaused = IdleCpuPerSecond(5.0);
    engine.SetPaused(false);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double playing = IdleCpuPerSecond(5.0);
    engine.SetPaused(true);
    // The same 7 s as before the first measurement, so the two paused figures compare.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const double pausedAfter = IdleCpuPerSecond(5.0);
    // Moving the pointers out leaves the vector's length unchanged, so tracks.size() below still
    // gives the number of tracks measured.
    for (auto& track : tracks)
        engine.StopTrack(std::move(track));
    std::printf("idle, %zu tracks: CPU s per s started paused %.5f, playing %.5f, paused after playing %.5f\n",
                tracks.size(), startedPaused, playing, pausedAfter);
}

} // namespace

int main(int argc, char** argv)
{
    // At least one file is required here because the benchmarks divide by the number of files.
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_bench FILE...\n");
        return 2;
    }
    const std::vector<std::string> files(argv + 1, argv + argc);
    // Each benchmark's engine is a local that is gone when it returns, so Idle's process-wide CPU
    // figure does not include an earlier engine.
    OfflineLatency(files);
    RealTimeLatency(files);
    Idle(files);
    return 0;
}
