// A second instance's end of the toggle request, made controllable for the tests:
//   ipc_send <socket> <topic> <text> [wait before sending, ms] [wait before leaving, ms]
// Exit status: 0 the request was sent, 1 it could not be sent, 2 the connection was
// refused or could not be made.

#include "IpcClient.h"

#include <wx/init.h>
#include <wx/ipc.h>
#include <wx/utils.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 64;
    wxInitializer wx(argc, argv);
    if (!wx.IsOk())
        return 70;
    const long before = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;
    const long after = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 0;

    CIpcClient client;
    std::unique_ptr<wxConnectionBase> connection(
        client.MakeConnection(wxS("localhost"), wxString::FromUTF8(argv[1]), wxString::FromUTF8(argv[2])));
    if (!connection)
        return 2;
    wxMilliSleep(before);
    const bool answer = connection->Execute(argv[3]);
    wxMilliSleep(after);
    connection->Disconnect();
    return answer ? 0 : 1;
}
