#include "LayerFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unistd.h>

namespace layertest {

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("hwsound-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

bool WriteSound(const std::filesystem::path& path, Kind kind, int rate, int channels, long frames,
                const Generator& sample)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    switch (kind) {
    case Kind::Wav16:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case Kind::WavFloat:
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        break;
    case Kind::Ogg:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case Kind::Mp3:
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        break;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        ADD_FAILURE() << "cannot write " << path << ": " << sf_strerror(nullptr);
        return false;
    }
    std::vector<float> block;
    for (long start = 0; start < frames; start += 4096) {
        const long n = std::min<long>(4096, frames - start);
        block.resize(static_cast<std::size_t>(n * channels));
        for (long i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c)
                block[static_cast<std::size_t>(i * channels + c)] = sample(start + i, c);
        }
        sf_writef_float(file, block.data(), n);
    }
    sf_close(file);
    return true;
}

std::vector<float> DecodeAll(const std::filesystem::path& path, int* channels, int* rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::vector<float> all;
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t got = 0;
    while ((got = sf_readf_float(file, block.data(), 4096)) > 0)
        all.insert(all.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(file);
    if (channels)
        *channels = info.channels;
    if (rate)
        *rate = info.samplerate;
    return all;
}

Generator Sine(double frequency, int rate, float amplitude)
{
    return [=](long frame, int) {
        return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * frame / rate));
    };
}

Generator Constant(float left, float right)
{
    return [=](long, int channel) { return channel == 0 ? left : right; };
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

OfflineSystem::OfflineSystem(int maxChannels, unsigned blockFrames)
{
    EXPECT_EQ(hwsound::System_Create(&system_), hwsound::OK);
    EXPECT_EQ(system_.setOutput(hwsound::OutputType::NOSOUND), hwsound::OK);
    EXPECT_EQ(system_.setDSPBufferSize(blockFrames), hwsound::OK);
    EXPECT_EQ(system_.init(maxChannels, hwsound::INIT_NORMAL, nullptr), hwsound::OK);
}

OfflineSystem::~OfflineSystem()
{
    system_.release();
}

hwsound::Sound OfflineSystem::open(const std::filesystem::path& path, hwsound::Mode mode)
{
    hwsound::Sound sound;
    const hwsound::Result result = system_.createStream(path.c_str(), mode, nullptr, &sound);
    EXPECT_EQ(result, hwsound::OK) << path << ": " << hwsound::ErrorString(result);
    return sound;
}

hwsound::Channel OfflineSystem::play(const hwsound::Sound& sound, bool paused)
{
    hwsound::Channel channel;
    const hwsound::Result result = system_.playSound(hwsound::CHANNEL_FREE, sound, paused, &channel);
    EXPECT_EQ(result, hwsound::OK) << hwsound::ErrorString(result);
    return channel;
}

std::vector<float> OfflineSystem::render(unsigned frames)
{
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 1234.0f);
    EXPECT_EQ(system_.renderOffline(out.data(), frames), hwsound::OK);
    return out;
}

} // namespace layertest
