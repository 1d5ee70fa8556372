/*
 * Runs a PulseAudio server and a parec recorder as child processes and turns the recorder's output
 * into timed pieces of left-channel samples. Both children are started by Spawn and ended by End.
 * The socket path is settled at construction, so clients can keep one address while the server is
 * stopped and started again. A reader thread appends pieces under the mutex, and the waiting and
 * querying methods scan them under the same mutex. The server has to be answering before a
 * recorder is made, because parec connects as soon as it starts.
 */
#include "PrivatePulse.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Starts arguments[0], looked up on PATH, and returns its pid, or -1 on failure. Its standard
// output goes to `out`, or to /dev/null when `out` is negative.
pid_t Spawn(const std::vector<std::string>& arguments, int out, const std::vector<std::string>& extraEnvironment)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const std::string& extra : extraEnvironment)
        environment.push_back(extra);
    // Pointers are taken only now that `environment` is complete: adding another string could move
    // the earlier ones and leave these dangling.
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing of the test's own output is handed on: a server left behind by a test that
    // was killed must not hold the test runner's pipe open.
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns an error number rather than setting errno, and pid can't be relied on
    // after a failure, so it is put back to -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void End(pid_t& pid)
{
    // kill() with 0 or -1 would signal a whole group of processes, not one child. The reset at the
    // end makes a second call do nothing.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

} // namespace

PrivatePulse::PrivatePulse()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/hushwell-pulse.XXXXXX";
    if (mkdtemp(pattern))
        folder = pattern;
    // The "unix:" prefix is five characters long; Pactl and the recorder cut it off with substr(5)
    // to pass the bare socket path.
    address = "unix:" + folder + "/native";
}

PrivatePulse::~PrivatePulse()
{
    // The server goes first, since its socket and runtime files lie in the folder removed next.
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool PrivatePulse::Start()
{
    Stop();
    const std::string runtime = folder + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Clears the socket file a previous server may have left at this same path.
    std::filesystem::remove(folder + "/native");
    // A server whose test was killed (a sanitizer's halt) ends once it has no client.
    server = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=5", "--use-pid-file=no",
                    "--load=module-null-sink sink_name=null rate=44100",
                    "--load=module-native-protocol-unix auth-anonymous=1 socket=" + folder + "/native",
                   },
                   -1, {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config"});
    if (server < 0) {
        why = "pulseaudio could not be started (is it installed?)";
        return false;
    }
    // 100 tries with 50 ms between them make the 5 s named below, plus the time pactl itself
    // takes.
    for (int i = 0; i < 100; ++i) {
        // While there is no server, pactl's complaint goes to /dev/null and the text stays empty,
        // so this phrase appears only in a real answer.
        if (Pactl("info").find("Server Name") != std::string::npos) {
            Pactl("set-default-sink null");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "pulseaudio did not answer within 5 s";
    return false;
}

void PrivatePulse::Stop()
{
    End(server);
}

std::string PrivatePulse::Pactl(const std::string& arguments) const
{
    // The line is run by a shell, so `arguments` is split into words there: "list sink-inputs"
    // reaches pactl as two.
    const std::string command = "pactl --server=" + address.substr(5) + " " + arguments + " 2>/dev/null";
    std::string text;
    if (FILE* output = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, output)) > 0)
            text.append(buffer, got);
        pclose(output);
    }
    return text;
}

MonitorRecorder::MonitorRecorder(const PrivatePulse& pulse)
{
    int ends[2];
    // Without a pipe there is no child and no thread; the destructor copes with that, and the
    // queries find nothing.
    if (::pipe(ends) != 0)
        return;
    recorder = Spawn({"parec", "--server=" + pulse.Address().substr(5), "--device=null.monitor", "--raw",
                      "--format=float32le", "--channels=2", "--rate=44100", "--latency-msec=10"},
                     ends[1], {});
    // Only parec may hold the write end, or the reader would never see the end of the stream once
    // parec is gone.
    close(ends[1]);
    pipe = ends[0];
    reader = std::thread([this] { Read(); });
}

MonitorRecorder::~MonitorRecorder()
{
    // The order matters: ending parec closes the pipe's write end, which makes the blocked read
    // return 0 and lets the thread be joined. The read end is closed last because the thread uses
    // it until then.
    End(recorder);
    if (reader.joinable())
        reader.join();
    if (pipe >= 0)
        close(pipe);
}

// A frame is two floats, 8 bytes, but a read may stop anywhere. Of 3001 bytes, 375 frames are used
// and 1 byte is held; the next read lands behind it, so left and right never swap.
void MonitorRecorder::Read()
{
    std::vector<char> buffer(8 * 1024);
    std::size_t held = 0;  // bytes of a frame cut by the last read
    for (;;) {
        const ssize_t got = read(pipe, buffer.data() + held, buffer.size() - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        // Taken before the lock, so waiting for a query to finish doesn't make the piece look
        // late.
        const auto now = Clock::now();
        const std::size_t bytes = held + static_cast<std::size_t>(got);
        const std::size_t frames = bytes / (2 * sizeof(float));
        Piece piece{now, std::vector<float>(frames)};
        for (std::size_t f = 0; f < frames; ++f)
            std::memcpy(&piece.left[f], buffer.data() + f * 2 * sizeof(float), sizeof(float));
        held = bytes - frames * 2 * sizeof(float);
        std::memmove(buffer.data(), buffer.data() + frames * 2 * sizeof(float), held);
        std::lock_guard lock(mutex);
        pieces.push_back(std::move(piece));
    }
}

bool MonitorRecorder::WaitLive()
{
    // Live: the last quarter second arrived in pieces, none of them more than 50 ms.
    const auto deadline = Clock::now() + std::chrono::seconds(6);
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(mutex);
        std::size_t frames = 0;
        std::size_t count = 0;
        for (auto piece = pieces.rbegin(); piece != pieces.rend() && frames < 44100 / 4; ++piece, ++count) {
            if (piece->left.size() > 44100 / 20)
                break;
            frames += piece->left.size();
        }
        if (frames >= 44100 / 4 && count >= 5)
            return true;
    }
    return false;
}

std::optional<MonitorRecorder::Clock::time_point> MonitorRecorder::FirstArrival(
    Clock::time_point since, const std::function<bool(float)>& heard, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    // Kept between rounds so that each piece is examined once, which works because pieces are only
    // ever appended.
    std::size_t next = 0;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            for (; next < pieces.size(); ++next) {
                const Piece& piece = pieces[next];
                if (piece.arrived < since)
                    continue;
                for (float left : piece.left) {
                    // The time is that of the whole piece, so the answer is no finer than one
                    // read.
                    if (heard(left))
                        return piece.arrived;
                }
            }
        }
        // Checked after the scan, so a limit of 0 ms still searches everything recorded so far.
        if (Clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<float> MonitorRecorder::LeftSince(Clock::time_point since)
{
    std::lock_guard lock(mutex);
    std::vector<float> left;
    for (const Piece& piece : pieces) {
        if (piece.arrived >= since)
            left.insert(left.end(), piece.left.begin(), piece.left.end());
    }
    return left;
}
