// Runs the real hushwell-mix executable: a rendered WAV file and its header, a
// file that fails among good ones, exit codes and output formats, hostile inputs,
// an output that would destroy an input, a killed render, and bad command lines.

#include "AudioEngine.h"
#include "OutputFile.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fstream>
#include <csignal>
#include <filesystem>
#include <functional>
#include <utility>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The exit code stays -1 unless the program ends by itself. A pipe that cannot be made and a death
// by signal both leave it there, and the kill test relies on that.
struct RunResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Far beyond any case here on a loaded machine; only a hang reaches it.
constexpr unsigned hangSeconds = 60;

// Runs hushwell-mix; `started` (if given) is called with its process id while it runs.
RunResult RunMix(const std::vector<std::string>& args, const std::function<void(pid_t)>& started = {})
{
    // Forks, joins both output streams of the child into one pipe, reads that pipe to its end and
    // only then collects the exit status.
    RunResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0) {
        // Both streams share one pipe, so a test can search a single string without caring which
        // stream a message went to.
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        // After the duplication the child needs only descriptors 1 and 2. Once it ends, no copy of
        // the write end is left in it, and the parent's read can come to an end.
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        std::string program = HUSHWELL_MIX_PATH;
        argv.push_back(program.data());
        // execv wants writable char pointers, so the arguments are copied. The pointers lead into
        // these strings, which must not be moved or changed before the call.
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A hang ends as a kill by the alarm, which the caller sees as a failed run.
        alarm(hangSeconds);
        // A pending alarm survives exec, so the timer keeps counting inside the new program. The
        // path is used as given, with no search of PATH.
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers or
        // flushing the stream buffers inherited from the test process, and 127 matches no code
        // that the tests expect.
        _exit(127);
    }
    // The parent has to drop its own write end. While it is open, the read loop below would never
    // see the end of the file, even after the child has gone.
    close(pipeFds[1]);
    // The callback runs before anything is read, so output written meanwhile waits in the pipe. A
    // callback should therefore be short.
    if (started)
        started(pid);
    char buffer[4096];
    ssize_t got = 0;
    // Reading comes before waitpid on purpose: a child that writes more than the pipe holds would
    // block, and a parent already waiting for its exit would never empty the pipe.
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so a death by signal is reported as
    // -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The note goes into the output because the tests print that text when an expectation fails,
    // which tells a hang from another kind of death.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        result.output += "\n[hung: killed after " + std::to_string(hangSeconds) + " s]";
    return result;
}

// Reads four bytes, lowest first; the caller makes sure that at + 3 is inside the string. Each
// byte passes through unsigned char because a plain char may be signed: 44 AC 00 00 (hex) gives
// 0xAC44 = 44100, while a negative AC would fill the upper bits with ones.
std::uint32_t Le32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// The two-byte counterpart: FE FF (hex) gives 0xFFFE. The shift is done in int, hence the cast
// back to 16 bits.
std::uint16_t Le16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Asks an offline engine in the test process for its rate, so that the expected header and length
// follow the engine and not a fixed number. A failed start gives 0, which the caller must check.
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
    // The music lasts a third of a second and the render 1.5 seconds, so it has to start over
    // several times: at 44100 Hz that is 14700 frames against 66150.
    ASSERT_TRUE(WriteLevel(folder / "music.wav", 2, rate, rate / 3, 0.5f));
    ASSERT_TRUE(WriteLevel(folder / "effects.wav", 1, rate, rate / 5, 0.25f));
    const std::string out = folder / "mix out.wav";
    // missing.ogg is never created. The run must still succeed, because the music can be played.
    const RunResult run = RunMix({"--music", folder / "music.wav", "--music-volume", "4", "--voices",
                               folder / "missing.ogg", "--master", "5", "--seconds", "1.5", "--out", out});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The missing file is reported, and only it.
    EXPECT_NE(run.output.find("missing.ogg"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("music.wav"), std::string::npos) << run.output;

    std::ifstream in(out, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A hard stop, since the fixed offsets read below need at least this many bytes.
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    // The chunks begin after the 12 bytes of "RIFF", the size and "WAVE". Their order is not
    // fixed, so the format chunk is searched for: each step skips an 8-byte chunk header plus the
    // length stored in it.
    std::size_t at = 12;
    while (at + 8 <= bytes.size() && bytes.substr(at, 4) != "fmt ")
        at += 8 + Le32(bytes, at + 4);
    // 24 bytes are the chunk header and the 16 bytes of basic format fields, enough for every
    // field read below except the extensible sub-format.
    ASSERT_LE(at + 24, bytes.size()) << "no fmt chunk";
    const std::uint16_t tag = Le16(bytes, at + 8);
    // Format tag 3 is IEEE float. 0xFFFE marks the extensible form, where the real format code is
    // stored further on.
    EXPECT_TRUE(tag == 3 || tag == 0xFFFE) << "format tag " << tag;
    if (tag == 0xFFFE) {
        // In the extensible form the sub-format identifier starts 24 bytes into the chunk's data,
        // and its first two bytes hold the ordinary format code.
        EXPECT_EQ(Le16(bytes, at + 8 + 24), 3) << "extensible sub-format is not IEEE float";
    }
    // The offsets count from the chunk header, so data byte 2 is at + 10 (channels), byte 4 is at
    // + 12 (rate) and byte 14 is at + 22 (bits).
    EXPECT_EQ(Le16(bytes, at + 10), 2) << "channels";
    EXPECT_EQ(Le32(bytes, at + 12), static_cast<std::uint32_t>(rate)) << "sample rate";
    EXPECT_EQ(Le16(bytes, at + 22), 32) << "bits per sample";

    SF_INFO info;
    const std::vector<float> mix = ReadSound(out, info);
    // 1.5 seconds of frames: 66150 at 44100 Hz.
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(rate * 3 / 2));
    // 0.5 x master 0.5 x music 0.4, looping without a break to the end.
    for (std::size_t f = static_cast<std::size_t>(rate) / 10; f < mix.size() / 2; ++f) {
        // Samples are interleaved, left then right. The loop starts a tenth of a second in, so the
        // opening of the mix is not held to the steady level, but a gap at any later loop point
        // would show.
        ASSERT_NEAR(mix[f * 2], 0.1f, 1e-5) << "frame " << f;
        ASSERT_NEAR(mix[f * 2 + 1], 0.1f, 1e-5) << "frame " << f;
    }
}

TEST(HushwellMix, TheSameMixRendersToTheSameBytes)
{
    TempFolder folder;
    // 30000 frames are about 0.68 seconds, so the 2-second render also covers looping. The same
    // lossy file goes into two of the lists, which brings decoding and summing into the
    // comparison.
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
    // Two seconds at 44100 Hz with 8 bytes per stereo float frame are 705600 bytes. The check
    // keeps two empty or cut-off files from passing as equal.
    ASSERT_GT(files[0].size(), 2u * 44100 * 8);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files, hundreds of kilobytes,
    // on a difference.
    EXPECT_TRUE(files[0] == files[1]) << "two renders of one mix differ";
}

TEST(HushwellMix, BadCommandLinesGetTheUsageAndFail)
{
    // Rows with a bad option value also carry --play, so the lack of any output cannot be what
    // makes them fail. The last three rows have an output name whose ending is not a supported
    // format.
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
        {"--music", "a.ogg", "--out", "mix.mp3"},
        {"--music", "a.ogg", "--out", "mix"},
        {"--music", "a.ogg", "--out", "mix.wav.txt"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        // Puts the arguments into every failure message, since the rows share the same two
        // expectations.
        SCOPED_TRACE(line);
        const RunResult run = RunMix(args);
        // Code 2 stands for a command line that is refused, while 1 is used when a well-formed
        // command cannot be carried out.
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("Usage: hushwell-mix"), std::string::npos) << run.output;
    }
    // Help that was asked for is a success, unlike the same usage text shown after a mistake.
    const RunResult help = RunMix({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--out OUT.wav"), std::string::npos);
}

TEST(HushwellMix, UnwritableOutputFails)
{
    TempFolder folder;
    ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, 44100, 4410, 0.5f));
    // The command itself is valid and only the folder of the output is absent, hence exit code 1
    // and not 2.
    const RunResult run = RunMix({"--music", folder / "a.wav", "--seconds", "1", "--out", folder / "no such folder/x.wav"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
}

TEST(HushwellMix, AnOutputThatIsNotAFileIsRefusedEvenBehindALink)
{
    // One kind of non-file. make returns false where the system does not allow it, as with device
    // nodes for an ordinary user.
    struct Case {
        const char* what;
        bool (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"a device node", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0; }},
        {"a folder", [](const std::string& p) { return std::filesystem::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, 44100, 4410, 0.5f));
        // A kind that cannot be made is logged and passed over, so the test still runs without
        // special rights.
        if (!c.make(folder / "thing")) {
            GTEST_LOG_(INFO) << c.what << " cannot be made here; row skipped";
            continue;
        }
        // The relative target is resolved from the folder of the link, so mix.wav leads to the
        // object beside it.
        std::filesystem::create_symlink("thing", folder / "mix.wav");
        // symlink_status does not follow links. It describes the object itself, so a later
        // replacement by a regular file would be noticed.
        const auto before = std::filesystem::symlink_status(folder / "thing").type();
        const RunResult run = RunMix({"--music", folder / "a.wav", "--seconds", "1", "--out", folder / "mix.wav"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // The message has to name what the link leads to, not just the link that was given on the
        // command line.
        EXPECT_NE(run.output.find(folder / "thing"), std::string::npos) << run.output;
        // Neither the object nor the link may be replaced. Writing a temporary file and renaming
        // it over either one would fail one of these two checks.
        EXPECT_EQ(std::filesystem::symlink_status(folder / "thing").type(), before);
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "mix.wav"));
    }
}

// Returns the whole file unchanged. A file that cannot be opened gives an empty string, which the
// comparisons with saved contents then report.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One row of a table-driven run. out is null when no output file is to be examined, and format is
// compared only in the test of output formats; the hostile-input table leaves it 0.
struct ExitCase {
    const char* name;
    std::vector<std::string> args;  // {DIR} is the case's folder, holding level.wav (0.5)
    int exitCode;
    std::vector<std::string> said;  // parts of the output
    const char* out;                // written file (in {DIR}) and its libsndfile major format
    int format;
};

// Puts the folder's path in place of each {DIR}, on copies, so the tables can be written before
// the folder exists.
std::vector<std::string> Filled(const std::vector<std::string>& args, const std::string& dir)
{
    std::vector<std::string> out;
    for (std::string a : args) {
        // The search starts over after each replacement until none is left: "{DIR}/x.wav" with the
        // folder /tmp/t becomes "/tmp/t/x.wav". The folder's own path must not contain {DIR}, or
        // the loop would not end.
        for (std::size_t at; (at = a.find("{DIR}")) != std::string::npos;)
            a.replace(at, 5, dir);
        out.push_back(a);
    }
    return out;
}

TEST(HushwellMix, ExitCodesAndOutputFormats)
{
    const ExitCase cases[] = {
        {"no input", {"--out", "{DIR}/x.wav"}, 1, {"no sound file or playlist was given"}, nullptr, 0},
        {"nothing playable", {"--music", "{DIR}/gone.ogg", "--out", "{DIR}/x.wav"}, 1,
         {"gone.ogg", "none of the inputs could be played"}, nullptr, 0},
        {"wav", {"--music", "{DIR}/level.wav", "--seconds", "0.5", "--out", "{DIR}/x.WAV"}, 0, {}, "x.WAV", SF_FORMAT_WAV},
        {"flac", {"--music", "{DIR}/level.wav", "--seconds", "0.5", "--out", "{DIR}/x.flac"}, 0, {}, "x.flac", SF_FORMAT_FLAC},
        {"ogg", {"--music", "{DIR}/level.wav", "--seconds", "0.5", "--out", "{DIR}/x.ogg"}, 0, {}, "x.ogg", SF_FORMAT_OGG},
        {"version", {"--version"}, 0, {"hushwell-mix 1.0.0", "libsndfile"}, nullptr, 0},
    };
    // Each case gets a fresh folder, which makes the file count at the end exact.
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_TRUE(WriteLevel(folder / "level.wav", 2, 44100, 4410, 0.5f));
        const RunResult run = RunMix(Filled(c.args, folder.Path().string()));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const std::string& part : c.said)
            EXPECT_TRUE(Contains(run.output, part)) << part << " in\n" << run.output;
        if (c.out) {
            SF_INFO info{};
            const std::vector<float> mix = ReadSound(folder / c.out, info);
            // The mask removes the sample encoding, so only the container is compared.
            EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.format);
            // Half a second at 44100 Hz. This stops the test on a wrong length, because the sample
            // read next is the left one of the middle frame, 11025. Its value is 0.5 x master 0.5
            // = 0.25, with a wider tolerance for Ogg because Vorbis is lossy.
            ASSERT_EQ(info.frames, 22050);
            // The master volume is 5 unless told otherwise, as in the application.
            EXPECT_NEAR(mix[2 * 11025], 0.25f, c.format == SF_FORMAT_OGG ? 0.02 : 1e-4);
        }
        // The only file besides the input is the finished output: no temporary is left,
        // and a failed run writes nothing.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            ++files;
        EXPECT_EQ(files, c.out ? 2u : 1u);
    }
}

// Asks for the format directly, since rendering files of this size would take far too long for a
// test.
TEST(HushwellMix, WavLongerThanFourGibibytesIsWrittenAsRf64)
{
    std::string error;
    // 2^29 stereo float frames are exactly 4 GiB of samples.
    EXPECT_EQ(OutputFormatFor("mix.wav", 1000, error), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // A stereo float frame has 8 bytes, so 2^29 frames reach 2^32, one more than a 32-bit size
    // field can hold. Stopping 10000 frames short leaves 80000 bytes of room for the header.
    EXPECT_EQ(OutputFormatFor("mix.wav", (1LL << 29) - 10000, error), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(OutputFormatFor("mix.wav", 1LL << 29, error), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    // A day at 192000 Hz is 16588800000 frames, about 133 GB of float samples. The LL suffix keeps
    // the product from overflowing int.
    EXPECT_EQ(OutputFormatFor("day.wav", 86400LL * 192000, error), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    // FLAC and Ogg count no bytes in a header.
    EXPECT_EQ(OutputFormatFor("day.flac", 86400LL * 192000, error), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    // The ending is matched without regard to case.
    EXPECT_EQ(OutputFormatFor("day.OGG", 86400LL * 192000, error), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // 0 means that no format fits. The reason is then in error, which has to list the endings that
    // are accepted.
    EXPECT_EQ(OutputFormatFor("day.aiff", 10, error), 0);
    EXPECT_TRUE(Contains(error, ".wav, .flac or .ogg")) << error;
}

TEST(HushwellMix, HostileInputsAreToldAndNeverHang)
{
    TempFolder folder;
    const std::string dir = folder.Path().string();
    ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, 44100, 4410, 0.5f));
    // Opening a FIFO to read normally blocks until somebody writes to it, so the program has to
    // recognise it without waiting on it.
    ASSERT_EQ(mkfifo((folder / "pipe.ogg").c_str(), 0600), 0);
    ASSERT_TRUE(WriteLevel(folder / "one hertz.wav", 2, 1, 4, 0.5f));
    // The playlist names a good file and then itself. The good entry must still be rendered while
    // the nested one is reported.
    WriteText(folder / "self.m3u", "a.wav\nself.m3u\n");
    // Decoded, %00 is a zero byte, at which a C string would end: the entry would turn into the
    // existing a.wav. The run must fail instead of playing that file.
    WriteText(folder / "nul.m3u", "file://" + dir + "/a.wav%00.m3u\n");
    WriteText(folder / "words.m3u", "just words\n");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Even frames are infinite and odd ones are NaN, so no sample in the file is a usable number.
    ASSERT_TRUE(WriteSound(folder / "nan.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 100,
                           [&](long f, int) { return f % 2 ? nan : std::numeric_limits<float>::infinity(); }));
    const ExitCase cases[] = {
        {"named pipe", {"--music", "{DIR}/pipe.ogg", "--out", "{DIR}/x.wav"}, 1, {"pipe.ogg", "named pipe"}, nullptr, 0},
        {"device", {"--music", "/dev/zero", "--out", "{DIR}/x.wav"}, 1, {"/dev/zero", "device"}, nullptr, 0},
        {"1 Hz", {"--music", "{DIR}/one hertz.wav", "--out", "{DIR}/x.wav"}, 1, {"sample rate of 1 Hz"}, nullptr, 0},
        {"self-including playlist", {"--music", "{DIR}/self.m3u", "--seconds", "0.5", "--out", "{DIR}/x.wav"}, 0,
         {"self.m3u", "a playlist cannot play inside another playlist"}, "x.wav", 0},
        {"%00", {"--music", "{DIR}/nul.m3u", "--out", "{DIR}/x.wav"}, 1, {"%00"}, nullptr, 0},
        {"not a playlist", {"--music", "{DIR}/words.m3u", "--out", "{DIR}/x.wav"}, 1, {"is not a valid playlist."}, nullptr, 0},
        {"NaN and infinities", {"--music", "{DIR}/nan.wav", "--seconds", "0.5", "--out", "{DIR}/x.wav"}, 0, {}, "x.wav", 0},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one folder, so the result of an earlier case is removed before it can be
        // taken for this one's.
        std::filesystem::remove(folder / "x.wav");
        const RunResult run = RunMix(Filled(c.args, dir));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const std::string& part : c.said)
            EXPECT_TRUE(Contains(run.output, part)) << part << " in\n" << run.output;
        // Message-box line breaks leave no blanks at the ends of terminal lines.
        EXPECT_FALSE(Contains(run.output, " \n")) << run.output;
        if (c.out) {
            SF_INFO info{};
            // Even bad input must come out as finite samples within full scale. The loop stops at
            // the first bad sample rather than report thousands.
            for (const float s : ReadSound(folder / c.out, info))
                ASSERT_TRUE(std::isfinite(s) && std::abs(s) <= 1.0f) << s;
        }
    }
}

TEST(HushwellMix, AnOutputThatIsAnInputIsRefused)
{
    TempFolder folder;
    ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, 44100, 4410, 0.5f));
    std::filesystem::create_directory(folder / "sub");
    ASSERT_TRUE(WriteLevel(folder / "sub/b.wav", 2, 44100, 4410, 0.25f));
    // The entry is relative to the playlist's folder, so finding the clash takes reading the
    // playlist and resolving the entry from there.
    WriteText(folder / "list.m3u", "sub/b.wav\n");
    std::filesystem::create_symlink(folder / "a.wav", folder / "link.wav");
    const std::string a = ReadBytes(folder / "a.wav");
    const std::string b = ReadBytes(folder / "sub/b.wav");
    // The output is the input by the same name, through a link, through a playlist entry, and
    // through a playlist entry with a roundabout path. Comparing the texts of the paths would
    // catch only the first.
    const std::vector<std::vector<std::string>> cases = {
        {"--music", folder / "a.wav", "--out", folder / "a.wav"},
        {"--music", folder / "a.wav", "--out", folder / "link.wav"},
        {"--voices", folder / "list.m3u", "--out", folder / "sub/b.wav"},
        {"--effects", folder / "list.m3u", "--out", folder / "sub/../sub/./b.wav"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const RunResult run = RunMix(args);
        // The refusal counts as a mistake in the command line, hence 2.
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_TRUE(Contains(run.output, "it would be destroyed")) << run.output;
        // Both sounds are compared after every row, since a message alone would not prove that
        // nothing was written.
        EXPECT_EQ(ReadBytes(folder / "a.wav"), a);
        EXPECT_EQ(ReadBytes(folder / "sub/b.wav"), b);
    }
}

TEST(HushwellMix, AKilledRenderLeavesTheOldFileAsItWas)
{
    TempFolder folder;
    ASSERT_TRUE(WriteLevel(folder / "a.wav", 2, 44100, 4410, 0.5f));
    WriteText(folder / "mix.wav", "the old mix");
    // SIGTERM can be handled by the program, SIGKILL cannot. SIGTERM has to come first: whatever
    // SIGKILL leaves behind would upset the file count.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        // A day of sound takes far longer to render than the moment before the kill.
        const RunResult run = RunMix({"--music", folder / "a.wav", "--seconds", "86400", "--out", folder / "mix.wav"},
                                     [&](pid_t pid) {
                                         // Gives the program time to get into its render before
                                         // the signal arrives.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(500));
                                         kill(pid, signal);
                                     });
        // -1 means death by signal. A program that tidies up on SIGTERM and then exits with a code
        // of its own would fail here.
        EXPECT_EQ(run.exitCode, -1) << run.output;
        EXPECT_EQ(ReadBytes(folder / "mix.wav"), "the old mix");
        // Only after SIGTERM does the program have a chance to remove its unfinished file, so the
        // count of a.wav and mix.wav is checked only then.
        if (signal == SIGTERM) {
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                ++files;
            EXPECT_EQ(files, 2u) << "the unfinished file is removed";
        }
    }
}

TEST(HushwellMix, InstallPutsItOnThePath)
{
    TempFolder prefix;
    // Installs just the cli component into a temporary prefix, so nothing on the machine changes.
    // The paths are quoted for the shell that std::system starts.
    const std::string command = std::string("\"") + CMAKE_COMMAND + "\" --install \"" + BUILD_DIR +
                                "\" --component cli --prefix \"" + prefix.Path().string() + "\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::filesystem::path installed = prefix.Path() / "bin" / "hushwell-mix";
    ASSERT_TRUE(std::filesystem::exists(installed));
    // Starting the installed copy shows that it also runs from its new place, not merely that it
    // was copied.
    const std::string version = (installed.string() + " --version >/dev/null");
    EXPECT_EQ(std::system(version.c_str()), 0);
}

} // namespace

TEST(HushwellMix, PlayingWithNoSoundServerSaysItWaits)
{
    // The test needs a machine where a sound server is the only possible output.
    if (std::filesystem::exists("/dev/snd"))
        GTEST_SKIP() << "a sound card here would play instead of a server";
    TempFolder folder;
    ASSERT_TRUE(WriteLevel(folder / "level.wav", 2, 44100, 4410, 0.5f));
    // No driver named, and a server address where none answers.
    struct Environment {
        // Remembers both variables as text. One that was not set is kept as an empty string and is
        // unset again later.
        std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
        std::string server = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
        // The destructor restores the environment however the test ends, so tests that run later
        // in this process are not affected.
        ~Environment()
        {
            // The pairs hold pointers to the saved strings, so a single loop serves both
            // variables.
            for (const auto& [name, value] : {std::pair{"SDL_AUDIODRIVER", &driver}, std::pair{"PULSE_SERVER", &server}})
                value->empty() ? unsetenv(name) : setenv(name, value->c_str(), 1);
        }
    } saved;
    // The child inherits this environment through fork, so the changes must come before RunMix.
    unsetenv("SDL_AUDIODRIVER");
    // The address is a socket path inside the temporary folder, where nothing listens.
    setenv("PULSE_SERVER", ("unix:" + (folder / "nobody")).c_str(), 1);
    const RunResult run = RunMix({"--music", folder / "level.wav", "--seconds", "0.5", "--play"});
    // A missing server is no failure: the run tells the user, ends after its half second and
    // returns 0.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "hushwell-mix: No sound output: waiting for the sound server")) << run.output;
}
