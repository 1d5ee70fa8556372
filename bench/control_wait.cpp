// How long a control call waits while the sound layer is busy: 16 looping tracks, half
// of them playlists whose entries change while they play, on the real-time output.
// Each call (volume, pause, play, stop) is timed from the caller's side; the wait that
// matters is the tail, printed as percentiles.
//
//   control_wait FILE...   (SDL_AUDIODRIVER=dummy for a machine without sound)
//
// The files are used in turn for the 16 tracks; every second track plays a playlist of
// all of them, rewritten in a new order while it plays.

#include "AudioEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void Quiet(AudioReportKind, const std::string&, const std::string& text)
{
    std::fprintf(stderr, "report: %s\n", text.c_str());
}

void WritePlaylist(const std::string& path, std::vector<std::string> files, std::mt19937& random)
{
    std::shuffle(files.begin(), files.end(), random);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary);
        for (const std::string& f : files)
            out << f << "\n";
    }
    std::rename(temporary.c_str(), path.c_str());
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p / 100.0 * values.size()));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: control_wait FILE...\n");
        return 2;
    }
    const std::vector<std::string> files(argv + 1, argv + argc);
    char folderPattern[] = "/tmp/control-wait-XXXXXX";
    const std::string folder = mkdtemp(folderPattern);
    std::mt19937 random(1);

    CAudioEngine engine;
    engine.SetReporter(Quiet);
    if (!engine.Initialize())
        return 1;
    engine.SetMasterVolume(1);

    std::vector<std::string> paths;
    for (int i = 0; i < 16; ++i) {
        if (i % 2) {
            const std::string list = folder + "/list" + std::to_string(i) + ".m3u";
            WritePlaylist(list, files, random);
            paths.push_back(list);
        } else {
            paths.push_back(files[static_cast<std::size_t>(i / 2) % files.size()]);
        }
    }
    std::vector<std::unique_ptr<CAudioTrack>> tracks;
    for (int i = 0; i < 16; ++i)
        tracks.push_back(engine.PlayTrack(paths[static_cast<std::size_t>(i)], i % clusterCount, false));

    std::vector<double> volume, pause, play, stop, probe;
    const auto timed = [](std::vector<double>& into, auto call) {
        const auto start = Clock::now();
        call();
        into.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    const auto end = Clock::now() + std::chrono::seconds(20);
    // A second caller: a volume call every millisecond from another thread. What it
    // waits is what any call waits for the layer's lock while this thread plays, stops
    // and pauses and the streaming thread works; play's own time (opening and priming
    // its file) shows in the play row.
    std::thread prober([&] {
        for (int k = 0; Clock::now() < end; ++k) {
            timed(probe, [&] { engine.SetClusterVolume(clusterMusic, 5 + k % 5); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; Clock::now() < end; ++round) {
        for (int k = 0; k < 20; ++k) {
            timed(volume, [&] { engine.SetClusterVolume(k % clusterCount, k % 11); });
            timed(volume, [&] { engine.SetMasterVolume(1 + k % 3); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        timed(pause, [&] { engine.SetPaused(true); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        timed(pause, [&] { engine.SetPaused(false); });
        // A playlist track starts again from a new order of its entries.
        const std::size_t t = static_cast<std::size_t>(1 + 2 * (round % 8));
        WritePlaylist(paths[t], files, random);
        timed(stop, [&] { engine.StopTrack(std::move(tracks[t])); });
        timed(play, [&] { tracks[t] = engine.PlayTrack(paths[t], static_cast<ClusterId>(t % clusterCount), false); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    prober.join();
    for (auto& track : tracks)
        engine.StopTrack(std::move(track));

    std::printf("%-18s %8s %10s %10s %10s %10s\n", "call", "count", "p50 ms", "p99 ms", "p99.9 ms", "max ms");
    const auto row = [](const char* name, const std::vector<double>& v) {
        std::printf("%-18s %8zu %10.3f %10.3f %10.3f %10.3f\n", name, v.size(), Percentile(v, 50), Percentile(v, 99),
                    Percentile(v, 99.9), v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
    };
    row("volume", volume);
    row("pause", pause);
    row("stop", stop);
    row("play", play);
    row("2nd thread volume", probe);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
