#pragma once
// The forwarding end of the toggle request: a second start connects to the running
// instance's socket, sends one execute request and disconnects.

#include <wx/ipc.h>

class CIpcClient : public wxClient {
public:
    CIpcClient();
    ~CIpcClient() override;

    wxConnectionBase* OnMakeConnection() override;

    // Connects to `service` (a socket path) on "localhost" with `topic`, trying again
    // for up to `patienceMs` while a starting instance has not opened its socket yet,
    // then sends `text` as an execute request and disconnects. The answer to the request;
    // false when no connection could be made.
    bool SendExecute(const wxString& service, const wxString& topic, const wxString& text,
                     int patienceMs);
};
