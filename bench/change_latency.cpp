// How soon a change is heard on a sound server that speaks PulseAudio's protocol
// (PulseAudio, or PipeWire's pipewire-pulse): from the control call's return to the
// first block of the sink's monitor that shows it. One track of a steady 6 kHz tone plays
// through the engine, on whatever output the engine picks by itself (SDL_AUDIODRIVER
// left as the caller set it); BACKGROUND files, if given, loop beside it in the sound
// effects cluster at volume 1, quiet enough for the tone to stay the level that is
// watched, so a change is timed with that many more streams in the mix. The monitor is
// recorded and read in 5 ms blocks, each stamped when it arrives; the level watched is
// the tone's own (its 6 kHz component, where the background files have next to
// nothing). Changes timed, each many times:
//   pause     SetPaused(true): the level falls below 0.9 (its 0.3 s fade out has begun)
//   resume    SetPaused(false): the level rises above 0.01 from the pause's silence (its
//             fade in has begun; the fade takes 5 ms to reach 0.05)
//   volume    SetMasterVolume(10 -> 3): the level falls below 0.6 of its loud value
//   start     PlayTrack from silence (a new selection): the level rises above half
// then the four together ("all"). The figure is an upper bound: it includes the
// monitor's own recording latency and up to one 5 ms block.
//
//   change_latency [--trials N] [--pipewire] MONITOR_SOURCE TONE.wav [BACKGROUND...]
//   (e.g. bench.monitor; 15 trials unless told; --pipewire records with pw-record, see
//   Monitor::open)

#include "AudioEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 44100;
constexpr int blockFrames = rate / 200;  // 5 ms
constexpr double toneHz = 6000.0;          // the TONE file's frequency

void Quiet(AudioReportKind, const std::string&, const std::string& text)
{
    std::fprintf(stderr, "change_latency: %s\n", text.c_str());
}

// The monitor's level, block by block, with the time each block arrived.
class Monitor {
public:
    // Records SOURCE's monitor: with parec in 5 ms fragments, or (pipewire) with PipeWire's
    // own pw-record, which gets every cycle of the graph as it is made without asking for a
    // shorter one. On PipeWire a recording's latency is a request for the whole graph: a
    // 5 ms parec would make every stream run at 5 ms, the measured one included.
    bool open(const std::string& source, bool pipewire)
    {
        const std::string sink = source.substr(0, source.rfind(".monitor"));
        const std::string command =
            pipewire ? "exec pw-record --target '" + sink + "' -P '{ stream.capture.sink = true }' --latency 100ms " +
                           "--rate " + std::to_string(rate) + " --format f32 --channels 2 - 2>/dev/null"
                     : "exec parec --raw --format=float32le --channels=2 --rate=" + std::to_string(rate) +
                           " --latency-msec=5 -d '" + source + "' 2>/dev/null";
        pipe_ = popen(command.c_str(), "r");
        if (!pipe_) {
            std::fprintf(stderr, "change_latency: cannot start parec\n");
            return false;
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }
    ~Monitor()
    {
        quit_ = true;
        if (pipe_)
            pclose(pipe_);  // ends parec, so the reader's read returns
        if (thread_.joinable())
            thread_.join();
    }
    // Waits until a block that arrived after `since` meets `condition` on the tone's level;
    // returns the time from `since` to that block, or a negative value after 2 s.
    template <typename Condition>
    double waitFor(Clock::time_point since, Condition condition)
    {
        const auto limit = since + std::chrono::seconds(2);
        while (Clock::now() < limit) {
            {
                std::lock_guard lock(mutex_);
                for (const Block& block : blocks_) {
                    if (block.at > since && condition(block.tone))
                        return std::chrono::duration<double, std::milli>(block.at - since).count();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1.0;
    }
    // The tone's level in the latest blocks once it has settled for `ms`.
    float level(int ms)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::lock_guard lock(mutex_);
        return blocks_.empty() ? 0.0f : blocks_.back().tone;
    }

private:
    struct Block {
        Clock::time_point at;
        float tone;
    };

    void run()
    {
        std::vector<float> block(blockFrames * 2);
        const int fd = fileno(pipe_);
        long long frames = 0;
        while (!quit_) {
            // Unbuffered reads: a block is stamped the moment it arrives.
            std::size_t got = 0;
            auto* bytes = reinterpret_cast<char*>(block.data());
            while (got < block.size() * sizeof(float)) {
                const ssize_t n = read(fd, bytes + got, block.size() * sizeof(float) - got);
                if (n <= 0)
                    return;
                got += static_cast<std::size_t>(n);
            }
            const auto at = Clock::now();
            // The tone's amplitude, by its component at toneHz under a Hann window (a block
            // is not a whole number of the tone's periods): the background beside it is
            // noise that moves a block's plain RMS by more than the smallest change timed.
            double in = 0.0, quadrature = 0.0, weights = 0.0;
            for (int i = 0; i < blockFrames; ++i) {
                const double phase = 2.0 * M_PI * toneHz * static_cast<double>(frames + i) / rate;
                const double weight = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / blockFrames);
                const double mono = 0.5 * (static_cast<double>(block[2 * i]) + block[2 * i + 1]);
                in += weight * mono * std::sin(phase);
                quadrature += weight * mono * std::cos(phase);
                weights += weight;
            }
            frames += blockFrames;
            const float tone = static_cast<float>(2.0 * std::hypot(in, quadrature) / weights);
            std::lock_guard lock(mutex_);
            blocks_.push_back({at, tone});
            if (blocks_.size() > 4000)
                blocks_.erase(blocks_.begin(), blocks_.begin() + 2000);
        }
    }

    FILE* pipe_ = nullptr;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::vector<Block> blocks_;
};

void Row(const char* name, std::vector<double> values, int failed)
{
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        std::printf("%-8s none measured (%d not seen within 2 s)\n", name, failed);
        return;
    }
    std::printf("%-8s %6zu %9.1f %9.1f %9.1f %7d\n", name, values.size(), values[values.size() / 2],
                values.back(), values.front(), failed);
}

} // namespace

int main(int argc, char** argv)
{
    int trials = 15;
    bool pipewire = false;
    for (;;) {
        if (argc > 2 && std::string(argv[1]) == "--trials") {
            trials = std::max(1, std::atoi(argv[2]));
            argc -= 2;
            argv += 2;
        } else if (argc > 1 && std::string(argv[1]) == "--pipewire") {
            pipewire = true;
            --argc;
            ++argv;
        } else {
            break;
        }
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: change_latency [--trials N] [--pipewire] MONITOR_SOURCE TONE.wav "
                             "[BACKGROUND...]\n");
        return 2;
    }
    Monitor monitor;
    if (!monitor.open(argv[1], pipewire))
        return 1;
    CAudioEngine engine;
    engine.SetReporter(Quiet);
    if (!engine.Initialize())
        return 1;
    engine.SetMasterVolume(10);
    engine.SetClusterVolume(clusterMusic, 10);
    engine.SetClusterVolume(clusterSoundEffects, 1);
    const std::string tone = argv[2];
    std::vector<std::unique_ptr<CAudioTrack>> background;
    for (int i = 3; i < argc; ++i) {
        if (auto track = engine.PlayTrack(argv[i], clusterSoundEffects, false))
            background.push_back(std::move(track));
        else
            return 1;
    }

    std::vector<double> pause, resume, volume, start;
    int failed[4] = {};
    const auto record = [](std::vector<double>& into, int& misses, double ms) {
        if (ms >= 0)
            into.push_back(ms);
        else
            ++misses;
    };
    auto track = engine.PlayTrack(tone, clusterMusic, false);
    if (!track)
        return 1;
    const float loud = monitor.level(3000);
    if (loud < 1e-3f) {
        std::fprintf(stderr, "change_latency: nothing heard at the monitor (level %g)\n", loud);
        return 1;
    }
    float quiet = 0.0f;  // the background alone, between a stop and the next start
    for (int i = 0; i < trials; ++i) {
        engine.SetPaused(true);
        auto at = Clock::now();
        record(pause, failed[0], monitor.waitFor(at, [&](float l) { return l < loud * 0.9f; }));
        monitor.level(300 + 37 * i);
        engine.SetPaused(false);
        at = Clock::now();
        record(resume, failed[1], monitor.waitFor(at, [&](float l) { return l > loud * 0.01f; }));
        monitor.level(300);

        engine.SetMasterVolume(3);
        at = Clock::now();
        record(volume, failed[2], monitor.waitFor(at, [&](float l) { return l < loud * 0.6f; }));
        monitor.level(200);
        engine.SetMasterVolume(10);
        monitor.level(300);

        engine.StopTrack(std::move(track));
        quiet = std::max(quiet, monitor.level(300 + 23 * i));
        at = Clock::now();
        track = engine.PlayTrack(tone, clusterMusic, false);
        record(start, failed[3], monitor.waitFor(at, [&](float l) { return l > loud * 0.5f; }));
        monitor.level(300);
    }
    // Paused past the device's idle time: the device is closed, and the resume opens it.
    engine.SetPaused(true);
    monitor.level(6000);
    engine.SetPaused(false);
    const auto at = Clock::now();
    const double cold = monitor.waitFor(at, [&](float l) { return l > loud * 0.01f; });
    engine.StopTrack(std::move(track));
    for (auto& other : background)
        engine.StopTrack(std::move(other));

    const hwsound::Stats stats = engine.LayerStats();
    std::printf("change to monitor, ms (upper bound: includes the recording's own latency%s and up to one 5 ms "
                "block); device %u frames at %d Hz\n",
                pipewire ? " (pw-record, a graph cycle at most)" : ", asked at 5 ms,", stats.deviceFrames,
                stats.deviceRate);
    std::printf("streams %zu; the tone's level %.3f, with only the background playing %.3f%s\n",
                background.size() + 1, loud, quiet,
                quiet > loud * 0.4f ? " (too loud: start is timed from the background)" : "");
    std::printf("%-8s %6s %9s %9s %9s %7s\n", "change", "count", "p50", "max", "min", "unseen");
    Row("pause", pause, failed[0]);
    Row("resume", resume, failed[1]);
    Row("volume", volume, failed[2]);
    Row("start", start, failed[3]);
    std::vector<double> all;
    for (const auto* kind : {&pause, &resume, &volume, &start})
        all.insert(all.end(), kind->begin(), kind->end());
    Row("all", all, failed[0] + failed[1] + failed[2] + failed[3]);
    std::printf("resume after 6 s paused (device closed meanwhile): %.1f ms\n", cold);
    return 0;
}
