#include "IpcConnection.h"

#include "IpcServer.h"

#include <wx/socket.h>

#include <sys/socket.h>
#include <unistd.h>

CIpcConnection::CIpcConnection(CIpcServer* server) : server(server), ownsItself(server != nullptr) {}

CIpcConnection::~CIpcConnection()
{
    if (server)
        server->Forget(this);
}

bool CIpcConnection::OnExecute(const wxString&, const void* data, size_t size, wxIPCFormat format)
{
    // The folder is private already; the peer's credentials also keep out a process
    // of another user that was handed the socket or reaches it with more rights.
    if (!server || !PeerIsOwner())
        return false;
    if (!IsTextFormat(format))
        return true;
    const wxString word = GetTextFromData(data, size, format);
    if (word == wxS("ToggleSound"))
        server->Toggle();
    else if (word == wxS("Show"))
        server->Show();
    return true;
}

bool CIpcConnection::OnDisconnect()
{
    // Each server-side connection owns itself: it ends here, whatever else is connected.
    if (ownsItself)
        delete this;
    return true;
}

bool CIpcConnection::PeerIsOwner() const
{
    if (!m_sock)
        return false;
    struct ucred peer {};
    socklen_t length = sizeof peer;
    if (getsockopt(m_sock->GetSocket(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
        || length != sizeof peer)
        return false;
    return peer.uid == geteuid();
}
