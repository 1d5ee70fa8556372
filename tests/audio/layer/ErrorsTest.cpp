// Failures are results: bad files, bad handles and bad calls answer with a code and a
// text, never a crash; a file that breaks while it plays stops only its own channel.

#include "LayerFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace layertest;
using hwsound::OK;
using hwsound::Result;

// Walks the codes from 0 to ERR_INTERNAL, so it relies on ERR_INTERNAL being the last one; a code
// added after it would not be covered.
TEST(ErrorStringTest, EveryCodeHasItsOwnTextAndUnknownCodesSaySo)
{
    std::set<std::string> texts;
    for (int code = 0; code <= hwsound::ERR_INTERNAL; ++code) {
        const std::string text = hwsound::ErrorString(static_cast<Result>(code));
        EXPECT_NE(text, "Unknown error.") << code;
        EXPECT_EQ(text.back(), '.') << code;
        texts.insert(text);
    }
    // The set drops duplicates, so two codes sharing a text would make it smaller than the number
    // of codes. The + 1 is for code 0.
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(hwsound::ERR_INTERNAL) + 1);
    EXPECT_STREQ(hwsound::ErrorString(static_cast<Result>(-1)), "Unknown error.");
    EXPECT_STREQ(hwsound::ErrorString(static_cast<Result>(9999)), "Unknown error.");
}

// The system is never initialised here: the version can be asked for as soon as the system is
// created.
TEST(VersionTest, ReportsItsOwnVersionUnlessATestAsksOtherwise)
{
    hwsound::System system;
    ASSERT_EQ(hwsound::System_Create(&system), OK);
    unsigned version = 0;
    ASSERT_EQ(system.getVersion(&version), OK);
    EXPECT_EQ(version, hwsound::VERSION);
    hwsound::SetReportedVersionForTesting(0x40611);
    ASSERT_EQ(system.getVersion(&version), OK);
    EXPECT_EQ(version, 0x40611u);
    // Zero brings the real version back. The override is set by a free function and not on this
    // system, so it must not be left behind for other tests.
    hwsound::SetReportedVersionForTesting(0);
    ASSERT_EQ(system.getVersion(&version), OK);
    EXPECT_EQ(version, hwsound::VERSION);
    EXPECT_EQ(system.release(), OK);
}

// One bad path and the code that opening it must give. `name` is the file's name, extension
// included, and `make` puts the bad thing at that path, or nothing at all when the file is to be
// missing.
struct OpenCase {
    const char* name;
    std::function<void(const TempDir&, const std::filesystem::path&)> make;
    Result expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenErrorTest : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenErrorTest, BadFilesFailAtOnceWithAClearCode)
{
    const OpenCase& c = GetParam();
    TempDir dir;
    const auto path = dir.path(c.name);
    c.make(dir, path);
    OfflineSystem system;
    // The same file is opened flat and as a 3D software sound, as the code must not depend on the
    // mode.
    for (const hwsound::Mode mode : {hwsound::LOOP_NORMAL, hwsound::LOOP_NORMAL | hwsound::MODE_3D | hwsound::SOFTWARE}) {
        // A new handle for each mode, so that the check for an empty one judges this open alone.
        hwsound::Sound sound;
        const Result result = system->createStream(path.c_str(), mode, nullptr, &sound);
        EXPECT_EQ(result, c.expected) << hwsound::ErrorString(result);
        EXPECT_FALSE(sound) << "no handle is handed out on failure";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenErrorTest,
    testing::Values(
        OpenCase{"missing.ogg", [](const TempDir&, const auto&) {}, hwsound::ERR_FILE_NOTFOUND},
        OpenCase{"in_missing_folder.ogg", [](const TempDir&, const auto&) {}, hwsound::ERR_FILE_NOTFOUND},
        OpenCase{"empty.ogg", [](const TempDir&, const auto& p) { WriteText(p, ""); }, hwsound::ERR_FILE_BAD},
        OpenCase{"folder.ogg", [](const TempDir&, const auto& p) { std::filesystem::create_directory(p); },
                 hwsound::ERR_FILE_BAD},
        OpenCase{"text.mp3", [](const TempDir&, const auto& p) { WriteText(p, "just some words, no sound\n"); },
                 hwsound::ERR_FORMAT},
        OpenCase{"cut_header.wav",
                 [](const TempDir&, const auto& p) {
                     // Writes a sound file that is valid, then cuts it to 20 bytes: it still
                     // begins like a WAV file but ends inside the header, before any sample.
                     WriteSound(p, Kind::Wav16, 44100, 2, 1000, Constant(0.1f, 0.1f));
                     std::filesystem::resize_file(p, 20);
                 },
                 hwsound::ERR_FILE_BAD},
        OpenCase{"missing_playlist.m3u", [](const TempDir&, const auto&) {}, hwsound::ERR_FILE_NOTFOUND},
        OpenCase{"folder.pls", [](const TempDir&, const auto& p) { std::filesystem::create_directory(p); },
                 hwsound::ERR_FILE_BAD}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in a test's name, so "missing.ogg"
        // becomes "missing_ogg".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// The streaming thread and control calls open files at the same time; libsndfile keeps
// the reason of a failed open in process-wide state. Each thread must get its own
// file's reason (and the thread sanitizer sees no race on that state).
TEST(ConcurrentOpenTest, EachThreadGetsTheReasonOfItsOwnFailedOpen)
{
    TempDir dir;
    const auto text = dir.path("text.mp3");
    const auto cut = dir.path("cut_header.wav");
    WriteText(text, "just some words, no sound\n");
    ASSERT_TRUE(WriteSound(cut, Kind::Wav16, 44100, 2, 1000, Constant(0.1f, 0.1f)));
    std::filesystem::resize_file(cut, 20);
    OfflineSystem system;
    // Fails to open the file with no other thread about, which gives the reason the threads are
    // later held to.
    const auto reasonAlone = [&](const std::filesystem::path& path) {
        hwsound::Sound sound;
        EXPECT_NE(system->createStream(path.c_str(), hwsound::DEFAULT, nullptr, &sound), OK);
        return hwsound::LastErrorDetail();
    };
    const std::string expected[2] = {reasonAlone(text), reasonAlone(cut)};
    // With equal reasons, a thread that got the other file's text would go unnoticed.
    ASSERT_NE(expected[0], expected[1]) << "the two files must fail for different reasons";

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. Threads 0
        // and 2 open the text file, 1 and 3 the cut one, so both failures keep overlapping.
        threads.emplace_back([&, t] {
            const auto& path = t % 2 ? cut : text;
            for (int i = 0; i < 200; ++i) {
                hwsound::Sound sound;
                system->createStream(path.c_str(), hwsound::DEFAULT, nullptr, &sound);
                // Counted instead of checked in place, so a mix-up gives one number after the
                // joins and not hundreds of messages.
                if (hwsound::LastErrorDetail() != expected[t % 2])
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(BrokenWhilePlayingTest, TruncatedOrDeletedFileStopsOnlyItsChannel)
{
    // One file for each of three formats, as each may notice the loss of its data in its own way.
    for (const Kind kind : {Kind::Wav16, Kind::Ogg, Kind::Mp3}) {
        TempDir dir;
        const auto victim = dir.path(kind == Kind::Ogg ? "v.ogg" : kind == Kind::Mp3 ? "v.mp3" : "v.wav");
        const auto steady = dir.path("steady.wav");
        ASSERT_TRUE(WriteSound(victim, kind, 44100, 2, 44100 * 3, Sine(440.0, 44100, 0.3f)));
        ASSERT_TRUE(WriteSound(steady, Kind::WavFloat, 44100, 2, 4410, Constant(0.125f, 0.125f)));
        OfflineSystem system;
        const hwsound::Channel broken = system.play(system.open(victim));
        const hwsound::Channel kept = system.play(system.open(steady));
        // A second of the three is rendered first, so the file breaks in the middle of playing and
        // not at the start.
        system.render(44100);
        // The truncation is what breaks the stream: on POSIX systems a file that is only removed
        // stays readable through a descriptor that is already open.
        std::filesystem::resize_file(victim, 0);
        std::filesystem::remove(victim);
        // The buffered part plays out, then the broken channel ends; the other plays on.
        const auto mix = system.render(44100 * 8);
        bool playing = true;
        // A channel that ended by itself still answers isPlaying with OK and false, so the result
        // and the flag are both checked.
        EXPECT_EQ(broken.isPlaying(&playing), OK);
        EXPECT_FALSE(playing) << victim;
        EXPECT_EQ(kept.isPlaying(&playing), OK);
        EXPECT_TRUE(playing);
        // The mix is interleaved stereo, so size - 2 is the left sample of the last frame. By then
        // the steady channel is alone, and its 0.125 must come through unchanged.
        EXPECT_FLOAT_EQ(mix[mix.size() - 2], 0.125f) << victim;
    }
}

// Handles made without a system behind them: each call has to return the code instead of following
// a null. The calls that take a second handle are given an empty one too.
TEST(HandleTest, NullHandlesAreRefused)
{
    const hwsound::System system;
    const hwsound::Sound sound;
    const hwsound::Channel channel;
    const hwsound::ChannelGroup group;
    unsigned version = 0;
    hwsound::SoundType type{};
    hwsound::Tag tag;
    float volume = 0;
    EXPECT_EQ(system.getVersion(&version), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(system.init(128, hwsound::INIT_NORMAL, nullptr), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(system.close(), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(system.release(), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(sound.getFormat(&type), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(sound.getTag("FILE", 0, &tag), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(sound.setSubSoundSentence(nullptr, 0), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(sound.release(), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(channel.setPaused(false), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(channel.set3DSpread(180), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(channel.setChannelGroup(group), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(channel.stop(), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(group.setVolume(0.5f), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(group.getVolume(&volume), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(group.overridePaused(true), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(group.addGroup(group), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(group.release(), hwsound::ERR_INVALID_HANDLE);
}

// Covers the two ways a handle goes stale: its object is gone, or its slot has since been given to
// a new object. In both cases the old handle must not reach anything.
TEST(HandleTest, ReleasedAndStaleHandlesAreRefused)
{
    TempDir dir;
    const auto path = dir.path("a.wav");
    ASSERT_TRUE(WriteSound(path, Kind::Wav16, 44100, 2, 1000, Constant(0.1f, 0.1f)));
    OfflineSystem system;
    hwsound::ChannelGroup master, group;
    ASSERT_EQ(system->getMasterChannelGroup(&master), OK);
    ASSERT_EQ(system->createChannelGroup("Music", &group), OK);
    EXPECT_EQ(master.release(), hwsound::ERR_INVALID_PARAM) << "the master belongs to the system";

    const hwsound::Sound sound = system.open(path);
    const hwsound::Channel channel = system.play(sound);
    ASSERT_EQ(channel.setChannelGroup(group), OK);
    ASSERT_EQ(channel.stop(), OK);
    // Stopping ends the handle: unlike a channel paused, a stopped one can't be resumed, only
    // played anew.
    EXPECT_EQ(channel.setPaused(false), hwsound::ERR_INVALID_HANDLE);
    // A new channel in the same slot does not revive the old handle.
    const hwsound::Channel again = system.play(sound);
    EXPECT_EQ(channel.setVolume(0.5f), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(again.setVolume(0.5f), OK);

    // Releasing the sound takes `again` with it, though that channel is still playing; the sound's
    // own handle is then refused by playSound as well.
    ASSERT_EQ(sound.release(), OK);
    EXPECT_EQ(sound.release(), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(again.setVolume(0.5f), hwsound::ERR_INVALID_HANDLE) << "releasing a sound stops its channel";
    hwsound::Channel none;
    EXPECT_EQ(system->playSound(hwsound::CHANNEL_FREE, sound, false, &none), hwsound::ERR_INVALID_HANDLE);

    ASSERT_EQ(group.release(), OK);
    EXPECT_EQ(group.setVolume(1.0f), hwsound::ERR_INVALID_HANDLE);
    hwsound::ChannelGroup reused;
    // Created right after the release so that it can take the freed slot, where the old handle
    // would reach it if the slot alone were compared.
    ASSERT_EQ(system->createChannelGroup("Voices", &reused), OK);
    EXPECT_EQ(group.setVolume(1.0f), hwsound::ERR_INVALID_HANDLE) << "a reused slot is a new group";
}

// close ends the sounds and channels but keeps the system's handle, which can be initialised
// again; release ends that handle too. So a call on the system gives ERR_UNINITIALIZED after the
// first and ERR_INVALID_HANDLE after the second.
TEST(HandleTest, HandlesOfAClosedOrReleasedSystemAreRefused)
{
    TempDir dir;
    const auto path = dir.path("a.wav");
    ASSERT_TRUE(WriteSound(path, Kind::Wav16, 44100, 2, 1000, Constant(0.1f, 0.1f)));
    hwsound::System system;
    ASSERT_EQ(hwsound::System_Create(&system), OK);
    // No sound device is needed, and the output has to be chosen before init: afterwards setOutput
    // is refused, as checked below.
    ASSERT_EQ(system.setOutput(hwsound::OutputType::NOSOUND), OK);
    ASSERT_EQ(system.init(8, hwsound::INIT_NORMAL, nullptr), OK);
    EXPECT_EQ(system.init(8, hwsound::INIT_NORMAL, nullptr), hwsound::ERR_INITIALIZED);
    EXPECT_EQ(system.setOutput(hwsound::OutputType::AUTODETECT), hwsound::ERR_INITIALIZED);
    hwsound::Sound sound;
    ASSERT_EQ(system.createStream(path.c_str(), hwsound::LOOP_NORMAL, nullptr, &sound), OK);
    hwsound::Channel channel;
    ASSERT_EQ(system.playSound(hwsound::CHANNEL_FREE, sound, false, &channel), OK);

    ASSERT_EQ(system.close(), OK);
    EXPECT_EQ(channel.stop(), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(sound.release(), hwsound::ERR_INVALID_HANDLE);
    hwsound::Sound fresh;
    EXPECT_EQ(system.createStream(path.c_str(), 0, nullptr, &fresh), hwsound::ERR_UNINITIALIZED);
    ASSERT_EQ(system.init(8, hwsound::INIT_NORMAL, nullptr), OK);
    EXPECT_EQ(sound.release(), hwsound::ERR_INVALID_HANDLE) << "old handles stay dead after a new init";
    // The new init must give a working system, not just keep the old handles out.
    ASSERT_EQ(system.createStream(path.c_str(), hwsound::LOOP_NORMAL, nullptr, &fresh), OK);

    ASSERT_EQ(system.release(), OK);
    EXPECT_EQ(fresh.release(), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(system.release(), hwsound::ERR_INVALID_HANDLE);
    unsigned version = 0;
    EXPECT_EQ(system.getVersion(&version), hwsound::ERR_INVALID_HANDLE);
}

TEST(HandleTest, CallsBeforeInitAndBadArgumentsAreRefused)
{
    hwsound::System system;
    ASSERT_EQ(hwsound::System_Create(&system), OK);
    hwsound::ChannelGroup group;
    hwsound::Sound sound;
    EXPECT_EQ(system.getMasterChannelGroup(&group), hwsound::ERR_UNINITIALIZED);
    EXPECT_EQ(system.createChannelGroup("Voices", &group), hwsound::ERR_UNINITIALIZED);
    EXPECT_EQ(system.createStream("/x.ogg", 0, nullptr, &sound), hwsound::ERR_UNINITIALIZED);
    // A refused init leaves the system uninitialised, which is why setOutput and the real init
    // below still succeed.
    EXPECT_EQ(system.init(0, hwsound::INIT_NORMAL, nullptr), hwsound::ERR_INVALID_PARAM);
    EXPECT_EQ(system.setSoftwareFormat(100), hwsound::ERR_INVALID_PARAM);
    ASSERT_EQ(system.setOutput(hwsound::OutputType::NOSOUND), OK);
    ASSERT_EQ(system.init(2, hwsound::INIT_NORMAL, nullptr), OK);
    EXPECT_EQ(system.createStream(nullptr, hwsound::LOOP_NORMAL, nullptr, &sound), hwsound::ERR_INVALID_PARAM);
    hwsound::CreateSoundExInfo info;
    info.cbsize = 92;  // another library's structure size is not ours
    EXPECT_EQ(system.createStream(nullptr, hwsound::OPENUSER, &info, &sound), hwsound::ERR_INVALID_PARAM);
    ASSERT_EQ(system.getMasterChannelGroup(&group), OK);
    // NaN has to be refused by itself: it compares false with both ends of the range, so plain
    // comparisons would let it through the clamp.
    EXPECT_EQ(group.setVolume(std::nanf("")), hwsound::ERR_INVALID_PARAM);
    // Out of range is not an error: 3.0 is accepted and stored as 1.0, which the read back shows.
    EXPECT_EQ(group.setVolume(3.0f), OK);
    float volume = 0;
    ASSERT_EQ(group.getVolume(&volume), OK);
    EXPECT_EQ(volume, 1.0f) << "volumes are clamped to 0..1";
    hwsound::ChannelGroup child;
    ASSERT_EQ(system.createChannelGroup("child", &child), OK);
    hwsound::ChannelGroup grandchild;
    ASSERT_EQ(system.createChannelGroup("grandchild", &grandchild), OK);
    ASSERT_EQ(child.addGroup(grandchild), OK);
    // `grandchild` already hangs below `child`, so adding it the other way round would close a
    // ring that a walk through the groups never leaves.
    EXPECT_EQ(grandchild.addGroup(child), hwsound::ERR_INVALID_PARAM) << "no cycles";
    EXPECT_EQ(child.addGroup(group), hwsound::ERR_INVALID_PARAM) << "the master stays on top";
    EXPECT_EQ(system.renderOffline(nullptr, 16), hwsound::ERR_INVALID_PARAM);
    EXPECT_EQ(system.release(), OK);
}

TEST(HandleTest, ChannelsRunOutWithAClearCode)
{
    TempDir dir;
    const auto path = dir.path("a.wav");
    ASSERT_TRUE(WriteSound(path, Kind::Wav16, 44100, 2, 1000, Constant(0.1f, 0.1f)));
    // Room for two channels. Each play opens the file anew, because playing the same stream again
    // would replace its channel and never use up the second.
    OfflineSystem system(2);
    system.play(system.open(path));
    system.play(system.open(path));
    hwsound::Channel third;
    EXPECT_EQ(system->playSound(hwsound::CHANNEL_FREE, system.open(path), false, &third), hwsound::ERR_CHANNEL_ALLOC);
}
