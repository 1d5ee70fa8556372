#include "IpcClient.h"

#include "IpcConnection.h"

#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <memory>

CIpcClient::CIpcClient() = default;

CIpcClient::~CIpcClient() = default;

wxConnectionBase* CIpcClient::OnMakeConnection()
{
    return new CIpcConnection;
}

bool CIpcClient::SendExecute(const wxString& service, const wxString& topic, const wxString& text,
                             int patienceMs)
{
    wxStopWatch watch;
    std::unique_ptr<wxConnectionBase> connection;
    for (;;) {
        connection.reset(MakeConnection(wxS("localhost"), service, topic));
        if (connection || watch.Time() >= patienceMs)
            break;
        wxMilliSleep(50);
    }
    if (!connection)
        return false;
    // Plain text, its length taken from the text itself.
    const wxScopedCharBuffer bytes = text.utf8_str();
    const bool answer = connection->Execute(bytes.data());
    connection->Disconnect();
    return answer;
}
