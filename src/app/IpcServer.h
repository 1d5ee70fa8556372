#pragma once
// The running instance's end of the toggle request: a server on the Unix-domain socket
// of the instance folder. Each accepted connection owns itself and ends itself when
// its client goes; the server only closes those still open when it is deleted.
// Runs on the user-interface thread (the toolkit delivers socket events there).

#include <functional>
#include <set>

#include <wx/ipc.h>

class CIpcConnection;

class CIpcServer : public wxServer {
public:
    // `toggle` runs for every "ToggleSound" request of the owning user, `show` for
    // every "Show".
    explicit CIpcServer(std::function<void()> toggle, std::function<void()> show = {});
    ~CIpcServer() override;

    // Refuses any topic but "Hushwell" (case-sensitive).
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override;

    // Called by this server's connections.
    void Toggle();
    void Show();
    void Forget(CIpcConnection* connection);

    std::size_t ConnectionCount() const { return connections.size(); }

private:
    std::function<void()> toggle;
    std::function<void()> show;
    std::set<CIpcConnection*> connections;  // open connections; each owns itself
};
