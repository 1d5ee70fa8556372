#pragma once
// A later start's end of the requests: connects to the running instance's socket, sends
// one request word and waits briefly for the answer. Blocks the calling thread for at
// most the patience given. No GUI code here.

#include "IpcProtocol.h"

#include <wx/string.h>

enum class IpcSendResult {
    Answered,     // the instance took the request
    Unanswered,   // connected, but the connection closed without an answer
    Unreachable,  // nothing listens at the path (or the path cannot be a socket)
};

// Tries again for up to `patienceMs` while a starting instance has not opened its socket
// yet, or while a full instance closes new connections at once.
IpcSendResult SendIpcRequest(const wxString& socketPath, IpcRequest request, int patienceMs);
