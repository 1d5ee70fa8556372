#include "IpcServer.h"

#include "IpcConnection.h"

#include <utility>

CIpcServer::CIpcServer(std::function<void()> toggle, std::function<void()> show)
    : toggle(std::move(toggle)), show(std::move(show))
{
}

CIpcServer::~CIpcServer()
{
    // A connection forgets itself as it is deleted, so the set is emptied first.
    std::set<CIpcConnection*> open;
    open.swap(connections);
    for (CIpcConnection* connection : open) {
        connection->Detach();
        connection->Disconnect();
        delete connection;
    }
}

wxConnectionBase* CIpcServer::OnAcceptConnection(const wxString& topic)
{
    if (topic != wxS("Hushwell"))
        return nullptr;
    auto* connection = new CIpcConnection(this);
    connections.insert(connection);
    return connection;
}

void CIpcServer::Toggle()
{
    if (toggle)
        toggle();
}

void CIpcServer::Show()
{
    if (show)
        show();
}

void CIpcServer::Forget(CIpcConnection* connection)
{
    connections.erase(connection);
}
