#pragma once
// The running instance's end of the requests from later starts: a Unix-domain socket in
// the private instance folder, served by a thread of its own so that no client, however
// slow, silent or hostile, can hold up the user-interface thread. Each connection may
// carry one request word (IpcProtocol.h); a peer of another user, a line longer than a
// word, anything that is not a known word, and a connection silent for longer than the
// idle time are closed unanswered. Connections beyond the cap are closed at once.
// Nothing is allocated per byte received: a connection is a small fixed buffer.

#include "IpcProtocol.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include <sys/types.h>
#include <wx/string.h>

class CIpcServer {
public:
    // Runs on the server's thread for every known request of the owning user; the owner
    // hands it over to its own thread (CallAfter) and must not block here.
    using Deliver = std::function<void(IpcRequest)>;

    struct Limits {
        int idleMs = 3000;               // a connection silent for this long is closed
        std::size_t maxConnections = 8;  // connections open at once
    };

    explicit CIpcServer(Deliver deliver);
    CIpcServer(Deliver deliver, Limits limits);
    // Stops the thread, closes every connection and removes the socket file it made (any
    // thread but the server's own; blocks for the thread's last turn, a few milliseconds).
    ~CIpcServer();
    CIpcServer(const CIpcServer&) = delete;
    CIpcServer& operator=(const CIpcServer&) = delete;

    // Listens at `socketPath`, replacing a socket, link or file left there by an instance
    // that died (the caller holds the single-instance lock, so nothing else of ours is
    // there). False with the reason in `why` when it cannot.
    bool Create(const wxString& socketPath, wxString* why = nullptr);

    // Connections open now (any thread).
    std::size_t ConnectionCount() const { return connectionCount.load(); }

private:
    void Serve();

    Deliver deliver;
    Limits limits;
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    wxString socketPath;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    std::atomic<std::size_t> connectionCount{0};
    std::thread thread;
};
