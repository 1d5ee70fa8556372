/*
 * Makes the temporary folder for the tests and writes and reads sound files in it through
 * libsndfile. WriteLevel goes through WriteSound, which asks a callback for the samples block by
 * block; ReadSound gathers blocks into one vector. Both hold the file in a unique_ptr, which
 * closes it on every return. A failed write is recorded as a test failure and returns false, while
 * a failed open for reading only gives an empty vector.
 */
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

TempFolder::TempFolder()
{
    // mkdtemp puts the real name in place of the X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "hushwell-audio-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot create a temporary folder";
    path = pattern;
}

TempFolder::~TempFolder()
{
    // With an error code remove_all reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
} // namespace

bool WriteSound(const std::string& path, int format, int channels, int rate, long frames,
                const std::function<float(long frame, int channel)>& sample)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) {
        ADD_FAILURE() << "libsndfile cannot write " << path << ": " << sf_strerror(nullptr);
        return false;
    }
    std::vector<float> block(4096 * static_cast<std::size_t>(channels));
    for (long start = 0; start < frames;) {
        // The last block may be shorter: 10000 frames go out as 4096, 4096 and 1808.
        const long count = std::min<long>(4096, frames - start);
        for (long f = 0; f < count; ++f) {
            for (int c = 0; c < channels; ++c)
                block[static_cast<std::size_t>(f * channels + c)] = sample(start + f, c);
        }
        if (sf_writef_float(file.get(), block.data(), count) != count) {
            ADD_FAILURE() << "short write to " << path;
            return false;
        }
        start += count;
    }
    return true;
}

bool WriteLevel(const std::string& path, int channels, int rate, long frames, float level)
{
    return WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, rate, frames,
                      [level](long, int) { return level; });
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<float> ReadSound(const std::string& path, SF_INFO& info)
{
    info = SF_INFO{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        return {};
    std::vector<float> all;
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t got = 0;
    // The count is in frames, hence the multiplication by the channels; 0 ends the loop.
    while ((got = sf_readf_float(file.get(), block.data(), 4096)) > 0)
        all.insert(all.end(), block.begin(), block.begin() + got * info.channels);
    return all;
}
