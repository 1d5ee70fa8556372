// Runs the real hushwell-mix executable: a rendered WAV file and its header, a
// file that fails among good ones, and bad command lines.

#include "AudioEngine.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

RunResult RunMix(const std::vector<std::string>& args)
{
    RunResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        std::string program = HUSHWELL_MIX_PATH;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::uint32_t Le32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t Le16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

int MixRate()
{
    CAudioEngine engine(AudioOutput::Offline);
    return engine.Initialize() ? engine.MixRate() : 0;
}

TEST(HushwellMix, RendersAFloatStereoWavOfTheMix)
{
    TempFolder folder;
    const int rate = MixRate();
    ASSERT_GT(rate, 0);
    ASSERT_TRUE(WriteLevel(folder / "music.wav", 2, rate, rate / 3, 0.5f));
    ASSERT_TRUE(WriteLevel(folder / "effects.wav", 1, rate, rate / 5, 0.25f));
    const std::string out = folder / "mix out.wav";
    const RunResult run = RunMix({"--music", folder / "music.wav", "--music-volume", "4", "--voices",
                               folder / "missing.ogg", "--master", "5", "--seconds", "1.5", "--out", out});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The missing file is reported, and only it.
    EXPECT_NE(run.output.find("missing.ogg"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("music.wav"), std::string::npos) << run.output;

    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    std::size_t at = 12;
    while (at + 8 <= bytes.size() && bytes.substr(at, 4) != "fmt ")
        at += 8 + Le32(bytes, at + 4);
    ASSERT_LE(at + 24, bytes.size()) << "no fmt chunk";
    const std::uint16_t tag = Le16(bytes, at + 8);
    EXPECT_TRUE(tag == 3 || tag == 0xFFFE) << "format tag " << tag;
    if (tag == 0xFFFE) {
        EXPECT_EQ(Le16(bytes, at + 8 + 24), 3) << "extensible sub-format is not IEEE float";
    }
    EXPECT_EQ(Le16(bytes, at + 10), 2) << "channels";
    EXPECT_EQ(Le32(bytes, at + 12), static_cast<std::uint32_t>(rate)) << "sample rate";
    EXPECT_EQ(Le16(bytes, at + 22), 32) << "bits per sample";

    SF_INFO info;
    const std::vector<float> mix = ReadSound(out, info);
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(rate * 3 / 2));
    // 0.5 x master 0.5 x music 0.4, looping without a break to the end.
    for (std::size_t f = static_cast<std::size_t>(rate) / 10; f < mix.size() / 2; ++f) {
        ASSERT_NEAR(mix[f * 2], 0.1f, 1e-5) << "frame " << f;
        ASSERT_NEAR(mix[f * 2 + 1], 0.1f, 1e-5) << "frame " << f;
    }
}

TEST(HushwellMix, TheSameMixRendersToTheSameBytes)
{
    TempFolder folder;
    ASSERT_TRUE(WriteSound(folder / "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 30000,
                           [](long f, int c) { return 0.3f * static_cast<float>(std::sin(0.05 * f + c)); }));
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = folder / ("take" + std::to_string(i) + ".wav");
        const RunResult run = RunMix({"--voices", folder / "tone.ogg", "--effects", folder / "tone.ogg", "--seconds",
                                      "2", "--out", out});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::ifstream in(out, std::ios::binary);
        files[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Anything time-stamped in the file would differ a second later.
        if (i == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    ASSERT_GT(files[0].size(), 2u * 44100 * 8);
    EXPECT_TRUE(files[0] == files[1]) << "two renders of one mix differ";
}

TEST(HushwellMix, BadCommandLinesGetTheUsageAndFail)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--music", "a.ogg"},
        {"--out", "x.wav", "--play"},
        {"--master", "11", "--play"},
        {"--music-volume", "-1", "--play"},
        {"--effects-volume", "5.5", "--play"},
        {"--voices-volume", "loud", "--play"},
        {"--seconds", "0", "--play"},
        {"--seconds", "nan", "--play"},
        {"--play", "--music"},
        {"--out"},
        {"--frobnicate", "--play"},
        {"song.ogg", "--play"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        const RunResult run = RunMix(args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("usage: hushwell-mix"), std::string::npos) << run.output;
    }
    const RunResult help = RunMix({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--out OUT.wav"), std::string::npos);
}

TEST(HushwellMix, UnwritableOutputFails)
{
    TempFolder folder;
    const RunResult run = RunMix({"--seconds", "1", "--out", folder / "no such folder/x.wav"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
}

} // namespace
