/*
 * Gives the playback tests both sides of a comparison: sound files generated from a function of
 * frame and channel, and the samples the layer renders from them with no output device. A test
 * writes its files first, opens and plays them, then renders, which is what moves the mix forward.
 * Failures in the layer's calls are reported as non-fatal, so a helper still returns and the test
 * runs on with what it got.
 */
#include "LayerFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace layertest {

bool WriteSound(const std::filesystem::path& path, Kind kind, int rate, int channels, long frames,
                const Generator& sample)
{
    int format = 0;
    switch (kind) {
    case Kind::Wav16:
        format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case Kind::WavFloat:
        format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        break;
    case Kind::Ogg:
        format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    case Kind::Mp3:
        format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        break;
    }
    // The leading :: reaches the shared helper; unqualified, the name would find this function and
    // not compile. The shared one takes channels before rate, the reverse of this signature.
    return ::WriteSound(path.string(), format, channels, rate, frames, sample);
}

std::vector<float> DecodeAll(const std::filesystem::path& path, int* channels, int* rate)
{
    SF_INFO info{};
    std::vector<float> all = ReadSound(path.string(), info);
    if (info.channels == 0)
        ADD_FAILURE() << "cannot read " << path;
    if (channels)
        *channels = info.channels;
    if (rate)
        *rate = info.samplerate;
    return all;
}

Generator Sine(double frequency, int rate, float amplitude)
{
    // Captures by value, so the generator outlives this call. The phase comes from the frame
    // number, so no rounding error builds up over a long file.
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

OfflineSystem::OfflineSystem(int maxChannels, unsigned blockFrames)
{
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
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
    // The fill value lies far outside -1..1, so a frame the render leaves unwritten fails a
    // comparison instead of passing as silence.
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 1234.0f);
    EXPECT_EQ(system_.renderOffline(out.data(), frames), hwsound::OK);
    return out;
}

unsigned OfflineSystem::latency()
{
    hwsound::Stats stats;
    EXPECT_EQ(system_.getStats(&stats), hwsound::OK);
    EXPECT_GT(stats.latencyFrames, 0);
    return static_cast<unsigned>(stats.latencyFrames);
}

} // namespace layertest
