#pragma once
// Sound files and playlists written at test time, in a folder that is removed
// afterwards.

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

// Writes `frames` frames of `channels` channels; sample(frame, channel) gives each
// value. `format` is a libsndfile major|minor format such as SF_FORMAT_WAV|SF_FORMAT_FLOAT.
// Returns false (and leaves a test failure) when libsndfile refuses.
bool WriteSound(const std::string& path, int format, int channels, int rate, long frames,
                const std::function<float(long frame, int channel)>& sample);

// A WAV file (32-bit float) holding one constant level on every channel.
bool WriteLevel(const std::string& path, int channels, int rate, long frames, float level);

// Writes `text` as it stands (no line-ending translation).
void WriteText(const std::string& path, const std::string& text);

// Reads a whole sound file as interleaved floats; empty when it cannot be read.
std::vector<float> ReadSound(const std::string& path, SF_INFO& info);
