#pragma once
// Helpers for the sound layer's tests: sound files written at test time with
// libsndfile, a throwaway folder, an offline system and rendering.

#include "SoundFixtures.h"
#include "SoundLayer.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace layertest {

// A throwaway folder (the shared TempFolder) with the path-valued names these tests use.
class TempDir : private TempFolder {
public:
    std::filesystem::path path(const std::string& name) const { return Path() / name; }
    const std::filesystem::path& dir() const { return Path(); }
};

enum class Kind { Wav16, WavFloat, Ogg, Mp3 };

// sample(frame, channel) -> value in -1..1.
using Generator = std::function<float(long frame, int channel)>;

// Writes `frames` frames; returns false (and fails the test) when libsndfile cannot.
bool WriteSound(const std::filesystem::path& path, Kind kind, int rate, int channels, long frames,
                const Generator& sample);

// A file's frames as libsndfile decodes them (interleaved), read until nothing comes.
std::vector<float> DecodeAll(const std::filesystem::path& path, int* channels = nullptr, int* rate = nullptr);

// A sine of the given frequency and amplitude at `rate`.
Generator Sine(double frequency, int rate, float amplitude = 0.5f);
Generator Constant(float left, float right);

std::string ReadText(const std::filesystem::path& path);

// An initialised system with no device, mixing only in renderOffline.
class OfflineSystem {
public:
    explicit OfflineSystem(int maxChannels = 32, unsigned blockFrames = 512);
    ~OfflineSystem();
    OfflineSystem(const OfflineSystem&) = delete;
    OfflineSystem& operator=(const OfflineSystem&) = delete;

    hwsound::System& operator*() { return system_; }
    hwsound::System* operator->() { return &system_; }

    hwsound::Sound open(const std::filesystem::path& path, hwsound::Mode mode = hwsound::LOOP_NORMAL);
    hwsound::Channel play(const hwsound::Sound& sound, bool paused = false);
    // `frames` frames of interleaved stereo.
    std::vector<float> render(unsigned frames);
    // The mix's delay in frames: a sound started before a render is heard this many
    // frames into it, and a change between renders this many frames into the next.
    unsigned latency();


private:
    hwsound::System system_;
};

} // namespace layertest
