// The toggle server in this process, its clients in others (ipc_send), as a second
// start would reach it: which requests toggle, which are refused, several clients at
// once, and a client of another user.

#include "GuiTestSupport.h"
#include "IpcServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A client process; its exit status is collected while this process keeps serving.
class Client {
public:
    explicit Client(std::vector<std::string> argv)
    {
        pid = fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (std::string& arg : argv)
                args.push_back(arg.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Client()
    {
        if (pid > 0 && !status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit status, or -1 when the client did not end in time.
    int Wait()
    {
        PumpUntil([this] { return Ended(); }, 15000);
        return status ? *status : -1;
    }
    bool Ended()
    {
        int raw = 0;
        if (!status && pid > 0 && waitpid(pid, &raw, WNOHANG) == pid)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status.has_value();
    }

private:
    pid_t pid = -1;
    std::optional<int> status;
};

class IpcTest : public testing::Test {
protected:
    void SetUp() override
    {
        socketPath = std::string((folder / wxS("Hushwell.socket")).utf8_str());
        server = std::make_unique<CIpcServer>([this] { ++toggles; });
        ASSERT_TRUE(server->Create(wxString::FromUTF8(socketPath)));
    }

    std::vector<std::string> Send(const std::string& topic, const std::string& text,
                                  int beforeMs = 0, int afterMs = 0) const
    {
        return {IPC_SEND, socketPath, topic, text, std::to_string(beforeMs), std::to_string(afterMs)};
    }

    bool AllClosed() { return PumpUntil([this] { return server->ConnectionCount() == 0; }); }

    ScratchFolder folder;
    std::string socketPath;
    int toggles = 0;
    std::unique_ptr<CIpcServer> server;
};

TEST_F(IpcTest, OnlyToggleSoundOnTheHushwellTopicToggles)
{
    struct Case {
        const char* topic;
        const char* text;
        int status;   // ipc_send: 0 sent, 2 refused at connection
        int toggles;
    };
    const Case cases[] = {
        {"Hushwell", "ToggleSound", 0, 1},
        {"Hushwell", "togglesound", 0, 0},
        {"Hushwell", "TOGGLESOUND", 0, 0},
        {"Hushwell", "ToggleSound ", 0, 0},
        {"Hushwell", "Quit", 0, 0},
        {"Hushwell", "", 0, 0},
        {"hushwell", "ToggleSound", 2, 0},
        {"Other", "ToggleSound", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.topic) + " / \"" + c.text + "\"");
        toggles = 0;
        Client client(Send(c.topic, c.text));
        EXPECT_EQ(client.Wait(), c.status);
        // Requests are handled in order, so a closed connection has had its request.
        EXPECT_TRUE(AllClosed());
        EXPECT_EQ(toggles, c.toggles);
    }
}

TEST_F(IpcTest, ClientsThatOverlapEachKeepTheirOwnConnection)
{
    // The first client leaves while the second is still connected and sends later: the
    // first one's disconnect must not end the second one's connection.
    Client first(Send("Hushwell", "ToggleSound", 400, 0));
    PumpFor(150);
    Client second(Send("Hushwell", "ToggleSound", 1200, 0));
    ASSERT_TRUE(PumpUntil([this] { return server->ConnectionCount() == 2; }, 5000));
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(AllClosed());
    EXPECT_EQ(toggles, 2);

    // And the server still serves.
    Client third(Send("Hushwell", "ToggleSound"));
    EXPECT_EQ(third.Wait(), 0);
    EXPECT_TRUE(AllClosed());
    EXPECT_EQ(toggles, 3);
}

TEST_F(IpcTest, AServerGoingAwayClosesTheConnectionsStillOpen)
{
    Client lingering(Send("Hushwell", "ToggleSound", 3000, 0));
    ASSERT_TRUE(PumpUntil([this] { return server->ConnectionCount() == 1; }, 5000));
    server.reset();
    EXPECT_NE(lingering.Wait(), -1);
    EXPECT_EQ(toggles, 0);
}

TEST_F(IpcTest, AClientOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Open the way that the private folder closes, so that the server's own check of the
    // peer is what refuses.
    ASSERT_EQ(chmod(folder.Path().utf8_str(), 0711), 0);
    ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);

    std::vector<std::string> argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    for (const std::string& arg : Send("Hushwell", "ToggleSound"))
        argv.push_back(arg);
    Client stranger(argv);
    // Connected (so the request reached the server), and ignored.
    EXPECT_EQ(stranger.Wait(), 0);
    EXPECT_TRUE(AllClosed());
    EXPECT_EQ(toggles, 0);

    Client owner(Send("Hushwell", "ToggleSound"));
    EXPECT_EQ(owner.Wait(), 0);
    EXPECT_TRUE(AllClosed());
    EXPECT_EQ(toggles, 1);
}

} // namespace
