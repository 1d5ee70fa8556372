/*
 * Maps requests to their wire words and back, with WordOf as the single source of the spelling.
 */
#include "IpcProtocol.h"

namespace IpcProtocol {

std::string_view WordOf(IpcRequest request)
{
    switch (request) {
    case IpcRequest::ToggleSound:
        return "ToggleSound";
    case IpcRequest::Show:
        return "Show";
    }
    return {};
}

std::optional<IpcRequest> ParseRequest(std::string_view line)
{
    // A new request must join this list, or its word is never recognised.
    for (IpcRequest request : {IpcRequest::ToggleSound, IpcRequest::Show}) {
        if (line == WordOf(request))
            return request;
    }
    return std::nullopt;
}

} // namespace IpcProtocol
