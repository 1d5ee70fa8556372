/*
 * Delivers one request to the running instance by repeating short, independent connections until
 * one is answered or the patience runs out. Each attempt opens and closes its own socket, and all
 * share one deadline, so time spent waiting in one is lost to the next.
 */
#include "IpcClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

enum class Attempt { Answered, Unanswered, Unreachable };

Attempt TryOnce(const sockaddr_un& address, const std::string& line, Clock::time_point giveUp)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Attempt::Unreachable;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return Attempt::Unreachable;
    }
    Attempt result = Attempt::Unanswered;
    // The peer may already have closed the connection; MSG_NOSIGNAL turns that into a failed send
    // instead of a SIGPIPE that ends this process.
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        char answer[8];
        std::size_t length = 0;
        for (;;) {
            // Negative once giveUp has passed. poll takes a negative timeout as no limit, so the
            // floor below also keeps the wait bounded.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
            pollfd readable{fd, POLLIN, 0};
            // At least a moment to hear an answer already on its way.
            const int ready = poll(&readable, 1, static_cast<int>(std::max<long long>(left, 100)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            const ssize_t got = recv(fd, answer + length, sizeof answer - length, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            length += static_cast<std::size_t>(got);
            // The answer may come in pieces: "O" and then "K\n" match at length 3, while three
            // other bytes end the attempt unanswered.
            if (std::string_view(answer, length) == IpcProtocol::answerOk) {
                result = Attempt::Answered;
                break;
            }
            if (length >= IpcProtocol::answerOk.size() || length == sizeof answer)
                break;
        }
    }
    close(fd);
    return result;
}

} // namespace

IpcSendResult SendIpcRequest(const wxString& socketPath, IpcRequest request, int patienceMs)
{
    const wxScopedCharBuffer path = socketPath.utf8_str();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is turned away too, leaving a zero byte from the cleared address
    // as terminator.
    if (path.length() == 0 || path.length() >= sizeof address.sun_path)
        return IpcSendResult::Unreachable;
    std::memcpy(address.sun_path, path.data(), path.length());

    std::string line(IpcProtocol::WordOf(request));
    line += '\n';
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(patienceMs);
    bool connected = false;
    for (;;) {
        const Attempt attempt = TryOnce(address, line, giveUp);
        if (attempt == Attempt::Answered)
            return IpcSendResult::Answered;
        // One successful connection is remembered even when later attempts find nobody listening.
        connected = connected || attempt == Attempt::Unanswered;
        // Checked after the attempt, so even a patience of 0 tries once.
        if (Clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return connected ? IpcSendResult::Unanswered : IpcSendResult::Unreachable;
}
