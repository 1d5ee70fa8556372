#include "IpcServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Out of descriptors, the listening socket stays readable; it is left alone this long
// instead of being polled in a busy loop.
constexpr int acceptPauseMs = 500;

struct Connection {
    int fd = -1;
    Clock::time_point deadline;
    std::size_t length = 0;
    char bytes[IpcProtocol::maxRequestBytes];
};

wxString SystemReason(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}

bool PeerIsOwner(int fd)
{
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer
           && peer.uid == geteuid();
}

// Reads what has arrived. True while the connection should stay open for more; a known
// word is answered and delivered, and then the connection ends too.
bool ReadRequest(Connection& connection, const CIpcServer::Deliver& deliver)
{
    for (;;) {
        const std::size_t room = sizeof connection.bytes - connection.length;
        if (room == 0)
            return false;  // longer than any request
        const ssize_t got = recv(connection.fd, connection.bytes + connection.length, room, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        if (got == 0)
            return false;
        const std::string_view before(connection.bytes, connection.length);
        connection.length += static_cast<std::size_t>(got);
        const std::string_view all(connection.bytes, connection.length);
        const std::size_t end = all.find('\n', before.size());
        if (end == std::string_view::npos)
            continue;
        if (const auto request = IpcProtocol::ParseRequest(all.substr(0, end))) {
            // Handed over before the answer, so that an answered request is always on its way.
            if (deliver)
                deliver(*request);
            // A client that cannot take the three bytes loses only its answer.
            send(connection.fd, IpcProtocol::answerOk.data(), IpcProtocol::answerOk.size(),
                 MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        return false;
    }
}

} // namespace

CIpcServer::CIpcServer(Deliver deliver) : CIpcServer(std::move(deliver), Limits()) {}

CIpcServer::CIpcServer(Deliver deliver, Limits limits) : deliver(std::move(deliver)), limits(limits) {}

CIpcServer::~CIpcServer()
{
    if (thread.joinable()) {
        const char stop = 0;
        while (write(wakeWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        thread.join();
    }
    if (listenFd >= 0) {
        // Only the socket this server made: once the lock is released another instance
        // may have made its own at the same path.
        struct stat info {};
        const wxScopedCharBuffer path = socketPath.utf8_str();
        if (lstat(path, &info) == 0 && info.st_dev == socketDevice && info.st_ino == socketInode)
            unlink(path);
        close(listenFd);
    }
    for (int fd : {wakeRead, wakeWrite})
        if (fd >= 0)
            close(fd);
}

bool CIpcServer::Create(const wxString& path, wxString* why)
{
    auto fail = [why, &path](const wxString& reason) {
        if (why)
            *why = path + wxS(": ") + reason;
        return false;
    };
    if (listenFd >= 0)
        return fail(wxS("already listening"));

    const wxScopedCharBuffer bytes = path.utf8_str();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (bytes.length() == 0 || bytes.length() >= sizeof address.sun_path)
        return fail(wxS("the path is too long for a socket"));
    std::memcpy(address.sun_path, bytes.data(), bytes.length());

    struct stat info {};
    if (lstat(bytes, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return fail(wxS("a folder is in the way of the socket"));
        if (unlink(bytes) != 0)
            return fail(SystemReason(errno));
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(SystemReason(errno));
    int pipeEnds[2];
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || chmod(bytes, 0600) != 0
        || listen(fd, 16) != 0 || lstat(bytes, &info) != 0 || pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        close(fd);
        return fail(SystemReason(error));
    }
    listenFd = fd;
    socketPath = path;
    socketDevice = info.st_dev;
    socketInode = info.st_ino;
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    thread = std::thread([this] { Serve(); });
    // Named, so that what wakes the program can be told apart in /proc and top.
    pthread_setname_np(thread.native_handle(), "hushwell-ipc");
    return true;
}

void CIpcServer::Serve()
{
    std::vector<Connection> connections;
    connections.reserve(limits.maxConnections);
    std::vector<pollfd> watched;
    watched.reserve(limits.maxConnections + 2);

    auto closeAt = [&connections](std::size_t i) {
        close(connections[i].fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
    };

    // Every connection still open ends with the server.
    struct CloseAll {
        std::vector<Connection>& connections;
        std::atomic<std::size_t>& count;
        ~CloseAll()
        {
            for (const Connection& connection : connections)
                close(connection.fd);
            count = 0;
        }
    } closeAll{connections, connectionCount};

    // While set, new connections wait in the backlog (see acceptPauseMs).
    Clock::time_point acceptAgain{};

    for (;;) {
        const Clock::time_point now = Clock::now();
        for (std::size_t i = connections.size(); i-- > 0;)
            if (connections[i].deadline <= now)
                closeAt(i);
        connectionCount = connections.size();

        // Idle, the thread sleeps until something arrives: no timer wakes it (a player
        // paused for hours should cost nothing). Only a deadline bounds the wait.
        const bool accepting = acceptAgain <= now;
        std::optional<Clock::time_point> wakeAt;
        if (!accepting)
            wakeAt = acceptAgain;
        for (const Connection& connection : connections)
            wakeAt = std::min(wakeAt.value_or(connection.deadline), connection.deadline);
        int waitMs = -1;
        if (wakeAt) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*wakeAt - now).count();
            waitMs = static_cast<int>(std::clamp<long long>(left + 1, 0, 60 * 60 * 1000));
        }

        watched.clear();
        watched.push_back({wakeRead, POLLIN, 0});
        // Left out while paused; a negative descriptor is skipped by poll.
        watched.push_back({accepting ? listenFd : -1, POLLIN, 0});
        for (const Connection& connection : connections)
            watched.push_back({connection.fd, POLLIN, 0});
        if (poll(watched.data(), watched.size(), waitMs) < 0 && errno != EINTR)
            return;  // cannot happen with valid descriptors; nothing is served after it
        if (watched[0].revents != 0)
            return;

        // Connections first, by their place in `watched`, before any is added or removed.
        for (std::size_t i = connections.size(); i-- > 0;) {
            if (watched[i + 2].revents != 0 && !ReadRequest(connections[i], deliver))
                closeAt(i);
        }

        if (watched[1].revents & POLLIN) {
            for (;;) {
                const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED)
                        continue;
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        acceptAgain = Clock::now() + std::chrono::milliseconds(acceptPauseMs);
                    break;  // nothing more waiting, or out of descriptors for now
                }
                // The folder is private already; the peer's credentials also keep out a
                // process of another user that was handed the socket or has more rights.
                if (connections.size() >= limits.maxConnections || !PeerIsOwner(fd)) {
                    close(fd);
                    continue;
                }
                Connection connection;
                connection.fd = fd;
                connection.deadline = Clock::now() + std::chrono::milliseconds(limits.idleMs);
                connections.push_back(connection);
            }
        }
        connectionCount = connections.size();
    }
}
