// Track playback through the engine: formats, 3D placement of Voices, playlists
// and every way a track can fail to start.

#include "EngineFixture.h"

#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

// Zero crossings of the left channel per second over [from, to).
double CrossingsPerSecond(const std::vector<float>& mix, std::size_t from, std::size_t to, int rate)
{
    // A tone crosses zero twice in each period, so counting sign changes gives its pitch without a
    // Fourier transform: 441 Hz yields 882 crossings a second.
    int crossings = 0;
    for (std::size_t f = from + 1; f < to; ++f) {
        // Zero counts as positive, so a wave that falls through a sample of exactly 0 is counted
        // once, not twice.
        if ((mix[(f - 1) * 2] < 0.0f) != (mix[f * 2] < 0.0f))
            ++crossings;
    }
    return crossings * static_cast<double>(rate) / static_cast<double>(to - from);
}

// The range must not be empty, as the sum is divided by its length.
double Rms(const std::vector<float>& mix, int channel, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t f = from; f < to; ++f) {
        const double s = mix[f * 2 + static_cast<std::size_t>(channel)];
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// `format` joins libsndfile's container and encoding bits. `rate` is the file's own sample rate,
// which may differ from the engine's.
struct FormatCase {
    const char* name;
    int format;
    int channels;
    int rate;
};

// The rows mix mono and stereo, integer, float and lossy encodings, and rates below and above
// 44100 Hz. Two names also carry a space or a UTF-8 letter.
const FormatCase formatCases[] = {
    {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
    {"tone mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100},
    {"tone-22k.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22050},
    {"tone-48k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000},
    {"t\xC3\xB6n.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100},
    {"tone-32k.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 32000},
    {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100},
};

TEST_F(EngineFixture, EveryFormatPlaysAtItsPitchAndLevel)
{
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        // A 441 Hz tone at half scale, two seconds long.
        ASSERT_TRUE(WriteSound(path, c.format, c.channels, c.rate, c.rate * 2, [&](long f, int) {
            return 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 441.0 * f / c.rate));
        }));
        auto track = engine.PlayTrack(path, clusterMusic, false);
        ASSERT_NE(track, nullptr) << ReportTexts();
        const std::vector<float> mix = RenderSeconds(1.0);
        // Leaves out the first fifth of a second, so the mix's latency and the start of the tone
        // do not count.
        const std::size_t from = static_cast<std::size_t>(rate) / 5;
        const std::size_t to = mix.size() / 2;
        // A file played without rate conversion would miss by far: the 22050 Hz tone on a 44100 Hz
        // mix would give about 1764 crossings.
        EXPECT_NEAR(CrossingsPerSecond(mix, from, to, rate), 882.0, 6.0);
        // Stereo files keep their level; mono ones are spread over both sides.
        const double rms = Rms(mix, 0, from, to);
        // A sine with a peak of 0.5 has an RMS of about 0.354. Stereo files must therefore measure
        // between 0.318 and 0.389, while mono ones may go down to 0.212.
        EXPECT_GT(rms, 0.5 / std::sqrt(2.0) * (c.channels == 1 ? 0.6 : 0.9));
        EXPECT_LT(rms, 0.5 / std::sqrt(2.0) * 1.1);
        engine.StopTrack(std::move(track));
        // Runs the mix on after the stop, so that sound still delayed in it does not carry into
        // the next case.
        RenderSeconds(0.05);
    }
    EXPECT_TRUE(reports.empty()) << ReportTexts();
}

TEST_F(EngineFixture, TwoTracksOfOneClusterPlayTogetherEachLooping)
{
    const std::string a = folder / "a.wav";
    const std::string b = folder / "b.wav";
    // The two lengths differ, so the loops turn at different frames. The levels add up to 0.375,
    // and a gap in either track would show at once as 0.125 or 0.25.
    ASSERT_TRUE(WriteLevel(a, 2, rate, rate / 10, 0.25f));
    ASSERT_TRUE(WriteLevel(b, 2, rate, rate / 7, 0.125f));
    auto first = engine.PlayTrack(a, clusterMusic, false);
    auto second = engine.PlayTrack(b, clusterMusic, false);
    ASSERT_TRUE(first && second) << ReportTexts();
    const std::vector<float> mix = RenderSeconds(1.0);
    // Several loops of both, each still there.
    for (std::size_t f = static_cast<std::size_t>(rate) / 2; f < mix.size() / 2; ++f)
        ASSERT_NEAR(mix[f * 2], 0.375f, 1e-5) << "at frame " << f;
    engine.StopTrack(std::move(first));
    engine.StopTrack(std::move(second));
}

TEST_F(EngineFixture, VoicesTrackSitsAtTheListener)
{
    // Stereo: left and right stay apart. Mono: centred.
    const std::string stereo = folder / "stereo.wav";
    const std::string mono = folder / "mono.wav";
    // Sound on the left only, so anything heard on the right must have leaked across.
    ASSERT_TRUE(WriteSound(stereo, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, rate,
                           [](long, int channel) { return channel == 0 ? 0.5f : 0.0f; }));
    ASSERT_TRUE(WriteLevel(mono, 1, rate, rate, 0.5f));

    auto track = engine.PlayTrack(stereo, clusterVoices, false);
    ASSERT_NE(track, nullptr) << ReportTexts();
    // This render is thrown away: it takes the start of the track and the mix's latency out of the
    // measurement that follows.
    RenderSeconds(0.1);
    std::vector<float> mix = RenderSeconds(0.1);
    std::size_t frames = mix.size() / 2;
    EXPECT_GT(Mean(mix, 0, 0, frames), 0.3);
    EXPECT_NEAR(Mean(mix, 1, 0, frames), 0.0, 1e-3) << "the left channel leaks into the right";
    engine.StopTrack(std::move(track));

    track = engine.PlayTrack(mono, clusterVoices, false);
    ASSERT_NE(track, nullptr) << ReportTexts();
    RenderSeconds(0.1);
    mix = RenderSeconds(0.1);
    frames = mix.size() / 2;
    EXPECT_GT(Mean(mix, 0, 0, frames), 0.25);
    // Centred means equal on both sides. The level itself has only a lower bound, since placing a
    // mono sound may scale it.
    EXPECT_NEAR(Mean(mix, 0, 0, frames), Mean(mix, 1, 0, frames), 1e-4);
    engine.StopTrack(std::move(track));
    EXPECT_TRUE(reports.empty()) << ReportTexts();
}

// Each track that cannot start: one clear report, no track, and the engine goes on.
TEST_F(EngineFixture, TrackThatCannotStartIsReportedOnce)
{
    WriteText(folder / "empty.ogg", "");
    std::string noise(4096, '\0');
    // A fixed formula instead of a random source, so each run writes the same bytes.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteText(folder / "corrupt.ogg", noise);
    // Only the three letters that open an ID3 tag, with neither the rest of the tag nor any sound
    // after them.
    WriteText(folder / "half.mp3", "ID3");
    // A folder whose name ends like a sound file, so the extension alone cannot settle whether it
    // plays.
    std::filesystem::create_directory(folder / "folder.ogg");
    WriteText(folder / "notes.txt", "just some words\n");
    const std::string cases[] = {folder / "missing.ogg", folder / "empty.ogg", folder / "corrupt.ogg",
                                 folder / "half.mp3", folder / "folder.ogg", folder / "notes.txt"};
    // Repeated for each cluster, because the refusal must be the same whichever one the track was
    // meant for.
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        for (const std::string& path : cases) {
            SCOPED_TRACE(path);
            reports.clear();
            EXPECT_EQ(engine.PlayTrack(path, cluster, false), nullptr);
            ASSERT_EQ(reports.size(), 1u) << ReportTexts();
            EXPECT_EQ(reports[0].kind, AudioReportKind::MessageBox);
            EXPECT_EQ(reports[0].caption, "Hushwell");
            const std::string prefix = "Audio API error ";
            EXPECT_EQ(reports[0].text.rfind(prefix, 0), 0u) << reports[0].text;
            const std::size_t colon = reports[0].text.find(": ");
            EXPECT_NE(colon, std::string::npos);
            // The colon and the space take two characters, so this asks for at least three
            // characters of text after them.
            EXPECT_GT(reports[0].text.size(), colon + 4) << "the layer's text is missing";
        }
    }
    // The engine still plays after all that.
    const std::string good = folder / "good.wav";
    ASSERT_TRUE(WriteLevel(good, 2, rate, rate, 0.5f));
    auto track = engine.PlayTrack(good, clusterMusic, false);
    ASSERT_NE(track, nullptr);
    RenderSeconds(0.05);
    // The render before this one takes up the latency. The upper bound is the same product of rate
    // and seconds that RenderSeconds cuts to whole frames, so the mean covers the whole render.
    EXPECT_NEAR(Mean(RenderSeconds(0.05), 0, 0, static_cast<std::size_t>(rate * 0.05)), 0.5, 1e-4);
    engine.StopTrack(std::move(track));
}

} // namespace
