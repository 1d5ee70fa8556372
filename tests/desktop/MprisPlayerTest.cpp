// The media-player interface on a private session bus (the test runs under
// dbus-run-session), driven and read by gdbus as a desktop would: each method reaches
// its action, the properties say what the owner published, and a change is announced
// once, with only what changed.

#include "MprisPlayer.h"

#include <gtest/gtest.h>
#include <gio/gio.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lets the bus deliver calls to the player while a command runs or a condition waits.
template <typename Done>
bool Spin(Done done, int milliseconds = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        usleep(2000);
    }
    return true;
}

// A command run in a child process, its standard output collected.
class Command {
public:
    explicit Command(std::vector<std::string> argv)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> args;
            for (std::string& arg : argv)
                args.push_back(arg.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        fd = out[0];
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    ~Command()
    {
        Stop();
        if (fd >= 0)
            close(fd);
    }
    // Runs the bus until the command ends; its output.
    std::string Finish()
    {
        Spin([this] { Drain(); return Ended(); }, 10000);
        Drain();
        return output;
    }
    // Ends a command that runs until stopped (a monitor); its output.
    std::string Stop()
    {
        if (pid > 0 && !Ended()) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        Drain();
        return output;
    }
    const std::string& Output() { Drain(); return output; }

private:
    bool Ended()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }
    void Drain()
    {
        char buffer[4096];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<std::size_t>(n));
    }
    pid_t pid = -1;
    int fd = -1;
    std::string output;
};

std::vector<std::string> GDBus(const std::vector<std::string>& tail)
{
    std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.hushwell",
                                     "--object-path", "/org/mpris/MediaPlayer2", "--method"};
    argv.insert(argv.end(), tail.begin(), tail.end());
    return argv;
}

std::string Property(const std::string& interfaceName, const std::string& name)
{
    return Command(GDBus({"org.freedesktop.DBus.Properties.Get", interfaceName, name})).Finish();
}

TEST(MprisPlayerWithoutBus, StartSaysNoAndNothingBreaks)
{
    // First of all and in a child of its own: GIO keeps the session bus of a process
    // once it has one (and its threads must not exist yet when the process forks).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        CMprisPlayer player({});
        const bool started = player.Start();
        player.Publish(true, "Rain");  // harmless without a bus
        _exit(started || player.OwnsName() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Start must say there is no player";
}

class MprisPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
        CMprisPlayer::Actions actions;
        actions.playPause = [this] { ++calls["playPause"]; };
        actions.play = [this] { ++calls["play"]; };
        actions.pause = [this] { ++calls["pause"]; };
        actions.raise = [this] { ++calls["raise"]; };
        actions.quit = [this] { ++calls["quit"]; };
        actions.next = [this] { ++calls["next"]; };
        actions.previous = [this] { ++calls["previous"]; };
        actions.setVolume = [this](int volume) { volumes.push_back(volume); };
        player = std::make_unique<CMprisPlayer>(actions);
        ASSERT_TRUE(player->Start());
        ASSERT_TRUE(Spin([this] { return player->OwnsName(); })) << "the bus name was not given";
    }

    std::map<std::string, int> calls;
    std::vector<int> volumes;
    std::unique_ptr<CMprisPlayer> player;
};

TEST_F(MprisPlayerTest, EachMethodReachesItsAction)
{
    struct Case {
        const char* method;
        const char* action;  // null: answered, nothing done
    };
    const Case cases[] = {
        {"org.mpris.MediaPlayer2.Player.PlayPause", "playPause"},
        {"org.mpris.MediaPlayer2.Player.Play", "play"},
        {"org.mpris.MediaPlayer2.Player.Pause", "pause"},
        {"org.mpris.MediaPlayer2.Player.Stop", "pause"},
        {"org.mpris.MediaPlayer2.Raise", "raise"},
        {"org.mpris.MediaPlayer2.Quit", "quit"},
        {"org.mpris.MediaPlayer2.Player.Next", "next"},
        {"org.mpris.MediaPlayer2.Player.Previous", "previous"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        calls.clear();
        const std::string answer = Command(GDBus({c.method})).Finish();
        EXPECT_EQ(answer, "()\n");
        std::map<std::string, int> expected;
        if (c.action)
            expected[c.action] = 1;
        EXPECT_EQ(calls, expected);
    }
    // A file to open is refused, with nothing done.
    calls.clear();
    EXPECT_EQ(Command(GDBus({"org.mpris.MediaPlayer2.Player.OpenUri", "file:///tmp/a.ogg"})).Finish(), "");
    EXPECT_TRUE(calls.empty());
}

TEST_F(MprisPlayerTest, PropertiesShowWhatWasPublished)
{
    player->Publish(true, "Rainy Café");
    EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", "PlaybackStatus"), "(<'Playing'>,)\n");
    EXPECT_NE(Property("org.mpris.MediaPlayer2.Player", "Metadata").find("'xesam:title': <'Rainy Café'>"),
              std::string::npos);
    player->Publish(false, "Rainy Café");
    EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", "PlaybackStatus"), "(<'Paused'>,)\n");

    const std::pair<const char*, const char*> fixed[] = {
        {"CanPlay", "(<true>,)\n"},          {"CanPause", "(<true>,)\n"},
        {"CanControl", "(<true>,)\n"},       {"CanSeek", "(<false>,)\n"},
        {"CanGoNext", "(<true>,)\n"},          {"CanGoPrevious", "(<true>,)\n"},
    };
    for (const auto& [name, value] : fixed)
        EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", name), value) << name;
    EXPECT_EQ(Property("org.mpris.MediaPlayer2", "Identity"), "(<'Hushwell'>,)\n");
    EXPECT_EQ(Property("org.mpris.MediaPlayer2", "DesktopEntry"), "(<'org.hushwell.Hushwell'>,)\n");
    EXPECT_EQ(Property("org.mpris.MediaPlayer2", "CanQuit"), "(<true>,)\n");
    EXPECT_EQ(Property("org.mpris.MediaPlayer2", "CanRaise"), "(<true>,)\n");
}

TEST_F(MprisPlayerTest, VolumeIsTheMasterVolumeInTenthsAsTheSliderRoundsIt)
{
    player->PublishVolume(5);
    EXPECT_EQ(Property("org.mpris.MediaPlayer2.Player", "Volume"), "(<0.5>,)\n");
    struct Case {
        const char* asked;
        int step;  // what the owner is asked for; -1: refused, nothing asked
    };
    const Case cases[] = {
        {"<0.34>", 3}, {"<0.35>", 4}, {"<0.96>", 10}, {"<0.0>", 0},
        {"<1.7>", 10}, {"<-0.5>", 0}, {"<'loud'>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        volumes.clear();
        Command(GDBus({"org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player", "Volume", c.asked}))
            .Finish();
        Spin([] { return false; }, 100);
        if (c.step < 0) {
            EXPECT_TRUE(volumes.empty());
            continue;
        }
        EXPECT_EQ(volumes, std::vector<int>{c.step});
        EXPECT_NEAR(std::atof(Property("org.mpris.MediaPlayer2.Player", "Volume").c_str() + 2), c.step / 10.0, 1e-9);
    }
}

TEST_F(MprisPlayerTest, ChangesAreAnnouncedOnceWithWhatChanged)
{
    player->Publish(true, "Rain");
    Command monitor({"gdbus", "monitor", "--session", "--dest", "org.mpris.MediaPlayer2.hushwell"});
    // The monitor names the owner once the bus has its subscription (it asks after
    // subscribing, and the bus answers in order).
    ASSERT_TRUE(Spin([&] { return monitor.Output().find("is owned by") != std::string::npos; }));

    player->Publish(false, "Rain");   // the status alone
    player->Publish(false, "Rain");   // nothing new: no signal
    player->Publish(false, "Storm");  // the title alone
    Spin([&] { return monitor.Output().find("Storm") != std::string::npos; });
    const std::string seen = monitor.Stop();

    std::vector<std::string> signals;
    for (std::size_t at = seen.find("PropertiesChanged"); at != std::string::npos;
         at = seen.find("PropertiesChanged", at + 1)) {
        const std::size_t end = seen.find('\n', at);
        signals.push_back(seen.substr(at, end - at));
    }
    ASSERT_EQ(signals.size(), 2u) << seen;
    EXPECT_NE(signals[0].find("'PlaybackStatus': <'Paused'>"), std::string::npos) << signals[0];
    EXPECT_EQ(signals[0].find("Metadata"), std::string::npos) << signals[0];
    EXPECT_NE(signals[1].find("'xesam:title': <'Storm'>"), std::string::npos) << signals[1];
    EXPECT_EQ(signals[1].find("PlaybackStatus"), std::string::npos) << signals[1];
}

} // namespace
