#pragma once
// The requests a second start hands the running instance over its private socket, and
// the few bytes that carry them. A request is one word and a line feed; the answer is
// "OK\n" for a word the instance knows, and the connection simply closes otherwise.
// Nothing longer than a word is ever read: anything else is dropped unread.

#include <cstddef>
#include <optional>
#include <string_view>

enum class IpcRequest {
    ToggleSound,  // play/pause
    Show,         // show, restore and raise the main window
};

namespace IpcProtocol {

// The longest request line, its line feed included; more unanswered bytes end the
// connection.
constexpr std::size_t maxRequestBytes = 32;
constexpr std::string_view answerOk = "OK\n";

// The word on the wire for a request.
std::string_view WordOf(IpcRequest request);
// The request a line (without its line feed) names; none for anything else. Exact
// match, letter case included.
std::optional<IpcRequest> ParseRequest(std::string_view line);

} // namespace IpcProtocol
