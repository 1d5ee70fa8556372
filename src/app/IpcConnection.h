#pragma once
// One end of a toggle-request connection. On the server side it answers an execute
// request "ToggleSound" from the owning user by asking its server to toggle; every
// other request is refused as the toolkit refuses it. It deletes itself when the peer
// disconnects, so no other connection's end can leave it dangling.

#include <wx/ipc.h>

class CIpcServer;

class CIpcConnection : public wxConnection {
public:
    // A client-side connection has no server.
    explicit CIpcConnection(CIpcServer* server = nullptr);
    ~CIpcConnection() override;

    bool OnExecute(const wxString& topic, const void* data, size_t size, wxIPCFormat format) override;
    bool OnDisconnect() override;

    // The server is going away first: no more calls into it.
    void Detach() { server = nullptr; }

private:
    // Whether the process at the other end runs as the user who owns this one.
    bool PeerIsOwner() const;

    CIpcServer* server;  // not owned
    bool ownsItself;
};
