/*
 * Turns start at login on and off by writing or removing a desktop entry in the user's autostart
 * folder. The file itself is the only state: IsAutostartEnabled looks for it, and SetAutostart
 * writes or deletes it.
 */
#include "Autostart.h"

#include "AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is passed over in favour of .config under HOME.
    if (config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config";
}

} // namespace

std::string AutostartEntryPath()
{
    return ConfigFolder() + "/autostart/org.hushwell.Hushwell.desktop";
}

bool IsAutostartEnabled()
{
    std::error_code error;
    // With the error code argument a failed lookup does not throw; it counts as disabled.
    return std::filesystem::is_regular_file(AutostartEntryPath(), error);
}

std::string QuoteExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A single percent sign would start a field code in Exec, so a literal one is doubled.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The key's value is itself a string with escapes: each backslash doubles again.
    std::string value;
    // For example, /opt/a$b is "/opt/a\$b" after the first loop and "/opt/a\\$b" after this one.
    for (char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

std::string AutostartEntryText(const std::string& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Hushwell\n"
           "Comment=Start Hushwell in the notification area at login\n"
           "Exec=" + QuoteExecArgument(executable) + " --hidden\n"
           "Icon=org.hushwell.Hushwell\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SetAutostart(bool enabled, const std::string& executable, std::string* reason)
{
    const std::filesystem::path path = AutostartEntryPath();
    std::error_code error;
    if (!enabled) {
        // For a file that is already absent, remove returns false but sets no error, so disabling
        // twice still succeeds.
        if (std::filesystem::remove(path, error) || !error)
            return true;
        if (reason)
            *reason = error.message();
        return false;
    }
    // Folders that already exist are not an error here.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        if (reason)
            *reason = error.message();
        return false;
    }
    wxString why;
    if (WriteFileAtomically(wxString::FromUTF8(path.string()), AutostartEntryText(executable), &why))
        return true;
    if (reason)
        *reason = why.utf8_string();
    return false;
}
