// The instance socket's server in this process, its clients raw sockets (or ipc_send
// processes where another user must be played): which words are taken, and that a
// hostile client of the same user can neither freeze the server nor grow its memory.

#include "IpcClient.h"
#include "IpcServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long ResidentKiB()
{
    // The kernel writes the resident size as "VmRSS:", blanks, a number and "kB". The prefix is
    // six characters long, so substr(6) starts just after the colon, and stol skips the blanks and
    // stops before the unit. Without such a line the result is -1.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A raw connection to the server.
class RawClient {
public:
    explicit RawClient(const std::string& path)
    {
        // The braces zero the whole address, and the copy below stops one byte short of sun_path's
        // size, so the path stays null-terminated whatever its length.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // Close-on-exec keeps this socket out of programs started through std::system. An
        // inherited copy would hold the connection open after the destructor closed this one.
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A failed connect leaves fd at -1, which Connected() reports and the destructor skips, so
        // a test must check Connected() before it sends.
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~RawClient()
    {
        if (fd >= 0)
            close(fd);
    }
    bool Connected() const { return fd >= 0; }
    // Sends what it can of `bytes`; the count sent before the server closed.
    std::size_t Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a connection the server has closed into an error
            // return; the SIGPIPE raised otherwise would end the whole test process. The call
            // blocks while the socket buffer is full, so a large send goes on only as the server
            // reads, or fails once it closes.
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        return sent;
    }
    // Everything the server says until it closes; false when it has not closed within
    // `patienceMs`.
    bool ReadUntilClosed(std::string& answer, int patienceMs = 10000)
    {
        const auto giveUp = Clock::now() + milliseconds(patienceMs);
        char bytes[64];
        while (Clock::now() < giveUp) {
            pollfd readable{fd, POLLIN, 0};
            // Waiting in slices of 50 ms brings the loop back to its deadline even when the server
            // stays silent. A timeout and an interrupted poll are both simply tried again.
            if (poll(&readable, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
            // Zero is an orderly end and a negative value an error such as a reset, which a client
            // can get when the server closes with bytes still unread. Both count as closed, and
            // what was received before stays in the answer.
            if (n <= 0)
                return true;
            answer.append(bytes, static_cast<std::size_t>(n));
        }
        return false;
    }

private:
    int fd = -1;
};

// The voluntary context switches and CPU time of this process's thread of a given
// name, read through descriptors opened once (so they are read when none are left).
class ThreadWatch {
public:
    explicit ThreadWatch(const std::string& name)
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(entry.path() / "comm");
            std::string threadName;
            std::getline(comm, threadName);
            // The kernel keeps at most 15 characters of a thread's name, so a longer name asked
            // for here would not match. "hushwell-ipc" has 12 and fits.
            if (threadName == name) {
                status = open((entry.path() / "status").c_str(), O_RDONLY | O_CLOEXEC);
                schedstat = open((entry.path() / "schedstat").c_str(), O_RDONLY | O_CLOEXEC);
            }
        }
    }
    ~ThreadWatch()
    {
        for (int fd : {status, schedstat})
            if (fd >= 0)
                close(fd);
    }
    // A copy would hold the same descriptor numbers, and the second destructor would close them
    // again, perhaps after they had been given to something else.
    ThreadWatch(const ThreadWatch&) = delete;
    ThreadWatch& operator=(const ThreadWatch&) = delete;
    // To be asked before measuring: with no thread found, Wakes() gives -1 both times and CpuNs()
    // 0, so Over() would report no wakes and no CPU time, just like a thread that sleeps.
    bool Found() const { return status >= 0 && schedstat >= 0; }
    long Wakes() const
    {
        const std::string text = Read(status);
        // The leading line feed keeps the search from matching inside
        // "nonvoluntary_ctxt_switches:". The search text is 25 characters long and the kernel puts
        // a tab after the colon, so an offset of 26 lands on the number.
        const std::size_t at = text.find("\nvoluntary_ctxt_switches:");
        return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + 26, nullptr, 10);
    }
    // The first number in schedstat is the time spent on the CPU in nanoseconds; strtoll stops at
    // the blank after it.
    long long CpuNs() const { return std::strtoll(Read(schedstat).c_str(), nullptr, 10); }
    struct Spent {
        long wakes;
        long long cpuMs;
    };
    Spent Over(milliseconds span) const
    {
        const long wakes = Wakes();
        const long long cpu = CpuNs();
        std::this_thread::sleep_for(span);
        // Elements in braces are evaluated from left to right, so both counters are read again in
        // the order of the first readings. The division drops fractions: 1,999,999 ns counts as 1
        // ms.
        return {Wakes() - wakes, (CpuNs() - cpu) / 1000000};
    }

private:
    static std::string Read(int fd)
    {
        char text[4096];
        // Reading at offset 0 leaves the file position alone, so each call gets the current text
        // from its start without opening anything. A descriptor of -1 makes pread fail and gives
        // an empty string.
        const ssize_t n = pread(fd, text, sizeof text - 1, 0);
        return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    }
    int status = -1;
    int schedstat = -1;
};

class IpcTest : public testing::Test {
protected:
    // One second of idle time and eight connections: short enough for a test to wait out, and few
    // enough to exceed with a handful of clients.
    void SetUp() override { Start(CIpcServer::Limits{1000, 8}); }

    void Start(CIpcServer::Limits limits)
    {
        // An earlier server must be gone before the new one is made, as both use the same socket
        // path. On the first call there is none and this does nothing.
        server.reset();
        socketPath = (folder / wxS("Hushwell.socket")).utf8_string();
        server = std::make_unique<CIpcServer>(
            [this](IpcRequest request) {
                // The lock lets the callback append while the test's thread copies the list in
                // Delivered().
                std::lock_guard<std::mutex> lock(mutex);
                delivered.push_back(request);
            },
            limits);
        wxString why;
        ASSERT_TRUE(server->Create(wxString::FromUTF8(socketPath), &why)) << why;
    }

    std::vector<IpcRequest> Delivered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return delivered;
    }

    bool AwaitCount(std::size_t count, int patienceMs = 5000)
    {
        const auto giveUp = Clock::now() + milliseconds(patienceMs);
        while (server->ConnectionCount() != count && Clock::now() < giveUp)
            std::this_thread::sleep_for(milliseconds(10));
        // The count is read afresh after the loop, so a change that comes just as time runs out
        // still decides the result.
        return server->ConnectionCount() == count;
    }

    ScratchFolder folder;
    std::string socketPath;
    std::mutex mutex;
    std::vector<IpcRequest> delivered;
    // Declared last and so destroyed first: the callback uses the mutex and the list above, and
    // the socket lies in the folder, so these must outlive the server.
    std::unique_ptr<CIpcServer> server;
};

TEST_F(IpcTest, OnlyTheTwoWordsAreTakenAndAnswered)
{
    struct Case {
        std::string bytes;
        bool taken;
        IpcRequest request;
    };
    const Case cases[] = {
        {"ToggleSound\n", true, IpcRequest::ToggleSound},
        {"Show\n", true, IpcRequest::Show},
        {"ToggleSound\nShow\n", true, IpcRequest::ToggleSound},  // one request per connection
        {"togglesound\n", false, {}},
        {"SHOW\n", false, {}},
        {"ToggleSound \n", false, {}},
        {"ToggleSound\r\n", false, {}},
        {"Toggle\0Sound\n", false, {}},
        {"\n", false, {}},
        {"Quit\n", false, {}},
        {std::string("\x05\x00\x00\x00\xff", 5), false, {}},  // a length announcement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        delivered.clear();
        RawClient client(socketPath);
        ASSERT_TRUE(client.Connected());
        client.Send(c.bytes);
        std::string answer;
        // The close is awaited before Delivered() is looked at below, which has no wait of its
        // own. For a refused line it also marks the point after which nothing more can arrive on
        // this connection.
        EXPECT_TRUE(client.ReadUntilClosed(answer)) << "the server ends every connection";
        EXPECT_EQ(answer, c.taken ? "OK\n" : "");
        const std::vector<IpcRequest> expected = c.taken ? std::vector<IpcRequest>{c.request}
                                                         : std::vector<IpcRequest>{};
        EXPECT_EQ(Delivered(), expected);
    }
}

TEST_F(IpcTest, TheClientEndSendsAWordAndHearsItTaken)
{
    EXPECT_EQ(SendIpcRequest(wxString::FromUTF8(socketPath), IpcRequest::Show, 2000), IpcSendResult::Answered);
    EXPECT_EQ(SendIpcRequest(wxString::FromUTF8(socketPath), IpcRequest::ToggleSound, 2000),
              IpcSendResult::Answered);
    EXPECT_EQ(Delivered(), (std::vector<IpcRequest>{IpcRequest::Show, IpcRequest::ToggleSound}));
    // No server was ever made at this path, so the patience of 300 ms runs out on a connection
    // that cannot be made, which is told apart from one left unanswered.
    EXPECT_EQ(SendIpcRequest(folder / wxS("nobody.socket"), IpcRequest::Show, 300), IpcSendResult::Unreachable);
}

TEST_F(IpcTest, HostileClientsAreClosedWithoutGrowingTheServer)
{
    // Taken before the cases are built, so their 100 MiB string counts as growth. It is still
    // alive at the check below: 102,400 KiB of the 153,600 allowed, leaving 51,200 for the rest.
    const long residentBefore = ResidentKiB();
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a 4 GiB length announced and nothing sent", std::string("\xff\xff\xff\xff\x01", 5)},
        {"a long line", std::string(4096, 'A') + "\n"},
        {"100 MB of garbage", std::string(100 << 20, '\x7f')},
        {"silence", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(socketPath);
        ASSERT_TRUE(client.Connected());
        const auto started = Clock::now();
        const std::size_t sent = client.Send(c.bytes);
        std::string answer;
        // The idle time is one second here: every one is closed well within five.
        EXPECT_TRUE(client.ReadUntilClosed(answer, 5000));
        EXPECT_EQ(answer, "");
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
        // Only the garbage is larger than 1 MiB. The shorter cases can fit into the socket's
        // buffers whole, so a complete send there says nothing about how much the server read.
        if (c.bytes.size() > 1 << 20) {
            EXPECT_LT(sent, c.bytes.size()) << "the server stopped reading long before the end";
        }
    }
    EXPECT_TRUE(Delivered().empty());
    EXPECT_LT(ResidentKiB() - residentBefore, 150 * 1024) << "beyond the test's own 100 MB of garbage";

    // And it still serves.
    EXPECT_EQ(SendIpcRequest(wxString::FromUTF8(socketPath), IpcRequest::ToggleSound, 2000),
              IpcSendResult::Answered);
}

TEST_F(IpcTest, ConnectionsAreCappedAndIdleOnesClosed)
{
    std::vector<std::unique_ptr<RawClient>> hogs;
    for (int i = 0; i < 40; ++i) {
        hogs.push_back(std::make_unique<RawClient>(socketPath));
        ASSERT_TRUE(hogs.back()->Connected());
    }
    // Eight held, the rest closed at once.
    ASSERT_TRUE(AwaitCount(8));
    int closedAtOnce = 0;
    for (auto& hog : hogs) {
        std::string answer;
        // A held connection costs the full 100 ms here, eight of them about 800 ms, close to the
        // idle second. Some may therefore be closed during the loop and counted too, which is why
        // the check asks for at least 40 - 8 = 32 and not exactly that.
        if (hog->ReadUntilClosed(answer, 100))
            ++closedAtOnce;
    }
    EXPECT_GE(closedAtOnce, 32);
    EXPECT_LE(server->ConnectionCount(), 8u);

    // A real request waits out the hogs (one second idle here) and is taken.
    EXPECT_EQ(SendIpcRequest(wxString::FromUTF8(socketPath), IpcRequest::ToggleSound, 5000),
              IpcSendResult::Answered);
    // The clients in hogs still have their ends open, so the count can reach zero only by the
    // server closing them.
    EXPECT_TRUE(AwaitCount(0));
}

TEST_F(IpcTest, AServerGoingAwayClosesItsConnectionsAndRemovesItsSocket)
{
    RawClient lingering(socketPath);
    // Waits until the server has counted the connection; otherwise it could still be queued in the
    // kernel when the server goes, and its own closing of held connections would not be tried.
    ASSERT_TRUE(AwaitCount(1));
    const auto started = Clock::now();
    server.reset();
    std::string answer;
    EXPECT_TRUE(lingering.ReadUntilClosed(answer, 500)) << "closed at once, not after the idle time";
    EXPECT_LT(Clock::now() - started, milliseconds(500));
    struct stat info {};
    // lstat does not follow links, so a failure means that nothing of any kind is left at the
    // path.
    EXPECT_NE(lstat(socketPath.c_str(), &info), 0);
}

TEST_F(IpcTest, WhatADeadInstanceLeftAtTheSocketPathIsReplacedButAFolderIsNot)
{
    server.reset();
    const std::string precious = (folder / wxS("precious")).utf8_string();
    ASSERT_TRUE(WriteTextFile(wxString::FromUTF8(precious), "keep"));
    struct Case {
        const char* what;
        void (*arrange)(const std::string& path, const std::string& precious);
        bool taken;
    };
    const Case cases[] = {
        {"a file", [](const std::string& path, const std::string&) { std::ofstream(path) << "x"; }, true},
        {"a link", [](const std::string& path, const std::string& p) { (void)!symlink(p.c_str(), path.c_str()); },
         true},
        {"a folder", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The third character tells the paths apart: "a file" gives sf and "a link" sl. "a folder"
        // gives sf again, which is free by then because the first round's server removes its
        // socket as it goes out of scope.
        const std::string path = (folder / wxS("s")).utf8_string() + c.what[2];
        c.arrange(path, precious);
        CIpcServer other([](IpcRequest) {});
        wxString why;
        EXPECT_EQ(other.Create(wxString::FromUTF8(path), &why), c.taken) << why;
        if (!c.taken) {
            EXPECT_TRUE(why.StartsWith(wxString::FromUTF8(path))) << why;
        }
        // Matters most for the link, which points at this file: the link itself must be replaced,
        // and its target neither removed nor written to.
        EXPECT_EQ(ReadTextFile(wxString::FromUTF8(precious)), "keep");
    }
}

TEST_F(IpcTest, AClientOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Open the way that the private folder closes, so that the server's own check of the
    // peer is what refuses.
    ASSERT_EQ(chmod(folder.Path().utf8_str(), 0711), 0);
    // Connecting to a Unix socket needs write permission on it, and the folder's 0711 lets others
    // pass through without listing it.
    ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
    const std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups " IPC_SEND " '"
                                + socketPath + "' ToggleSound";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // Status 2 would mean that no connection was made, so that file permissions had refused the
    // client before the server could; 0 would mean it was served.
    EXPECT_EQ(WEXITSTATUS(status), 1) << "connected, and closed unanswered";
    EXPECT_TRUE(Delivered().empty());

    // The counterpart: the same program run as the server's own user is answered, so the refusal
    // above came from the user and not from the program or the path.
    EXPECT_EQ(std::system((IPC_SEND " '" + socketPath + "' ToggleSound").c_str()), 0);
    EXPECT_EQ(Delivered(), std::vector<IpcRequest>{IpcRequest::ToggleSound});
}

} // namespace

int main(int argc, char** argv)
{
    // Google Test goes first because it takes its own options out of argc and argv, so wxWidgets
    // does not see them. The initializer then lives until the tests have run.
    testing::InitGoogleTest(&argc, argv);
    wxInitializer wx(argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(IpcTest, IdleOrOutOfDescriptorsTheServerSleeps)
{
    // Opened while descriptors are still to be had; later readings need no new one.
    const ThreadWatch serverThread("hushwell-ipc");
    ASSERT_TRUE(serverThread.Found()) << "the server's thread is named";
    std::this_thread::sleep_for(milliseconds(200));  // past its start
    EXPECT_EQ(serverThread.Over(milliseconds(1500)).wakes, 0) << "nothing arrives, nothing wakes it";

    // Every descriptor taken but one, which the client's socket takes: the server's
    // accept fails for want of one and the connection waits in the backlog.
    rlimit limits{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
    const rlimit saved = limits;
    std::vector<int> fillers;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        // Ends when open fails at the limit, or after 4,097 files where the limit is higher.
        fillers.push_back(fd);
        if (fillers.size() > 4096)
            break;
    }
    ASSERT_FALSE(fillers.empty());
    // The limit just above what is open now, then one place freed for the client.
    limits.rlim_cur = static_cast<rlim_t>(fillers.back()) + 1;
    // The limit is one more than the highest number allowed, and open hands out the lowest free
    // number. If the last filler is 1023, the limit becomes 1024, and closing 1023 leaves that
    // single number for the client.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
    close(fillers.back());
    fillers.pop_back();
    auto client = std::make_unique<RawClient>(socketPath);
    // Kept for later instead of asserted here: a fatal assertion returns at once and would leave
    // the fillers open and the limit lowered for whatever runs next in this process.
    const bool connected = client->Connected();
    const ThreadWatch::Spent waiting = serverThread.Over(milliseconds(1000));
    for (int fd : fillers)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected);
    // Fewer than ten wakes in a second means pauses of about 100 ms or more between attempts, and
    // 50 ms of CPU time is a twentieth of the span.
    EXPECT_LT(waiting.wakes, 10) << "it looks again now and then";
    EXPECT_LT(waiting.cpuMs, 50) << "no busy loop on a socket it cannot accept from";

    // Descriptors free again: the waiting client is served.
    client->Send("Show\n");
    std::string answer;
    EXPECT_TRUE(client->ReadUntilClosed(answer, 5000));
    EXPECT_EQ(answer, "OK\n");
    EXPECT_EQ(Delivered(), std::vector<IpcRequest>{IpcRequest::Show});
}
