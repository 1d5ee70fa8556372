#pragma once
// Starting with the desktop: an XDG autostart entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, or ~/.config/autostart) that starts Hushwell hidden in
// the tray at login. The entry's presence is the setting itself. No window code;
// blocks on the file system; UI thread in practice.

#include <string>

// The entry's path, from the environment at every call.
std::string AutostartEntryPath();
// Whether the entry is there.
bool IsAutostartEnabled();
// The entry's text for the executable at `executable` (an absolute path).
std::string AutostartEntryText(const std::string& executable);
// Writes (atomically) or removes the entry. False, with the system's reason, when that
// failed; a missing entry to remove is no failure.
bool SetAutostart(bool enabled, const std::string& executable, std::string* reason = nullptr);
// Quotes one argument of a desktop entry's Exec key, as the freedesktop.org desktop
// entry format asks (inside double quotes, `"`, `` ` ``, `$` and `\` escaped; the value's own
// escaping of `\` on top; `%` doubled).
std::string QuoteExecArgument(const std::string& argument);
