#pragma once
// The command line of hushwell-mix, read into a record. GUI-free.

#include <array>
#include <optional>
#include <string>
#include <vector>

struct MixOptions {
    // Files and playlists per cluster, indexed by ClusterId (Voices, Music, Effects).
    std::array<std::vector<std::string>, 3> files;
    std::array<int, 3> clusterVolumes{10, 10, 10};
    int masterVolume = 5;  // as the application starts
    double seconds = 10.0;
    std::string outPath; // render offline into this file (.wav, .flac or .ogg) when set
    bool play = false;   // play in real time on the default device
    bool paused = false; // start everything paused (for measuring the idle cost)
    bool stats = false;  // print what happened to stderr at the end
    bool help = false;
    bool version = false;
};

// Reads argv[1..]. On a bad command line returns nothing and sets `error` to a
// one-line reason; the caller prints it with the usage text.
std::optional<MixOptions> ParseMixOptions(const std::vector<std::string>& args, std::string& error);

// The --help text.
std::string MixUsage();
