#pragma once
// The private per-user folder that holds the single-instance lock and the socket the
// running instance listens on for the toggle request: $XDG_RUNTIME_DIR/Hushwell, or
// "run" under the user data folder when the session has no runtime folder. Only the
// owning user may reach it. No GUI code here.

#include <memory>

#include <wx/string.h>

class wxSingleInstanceChecker;

class CInstanceFolder {
public:
    // The folder for the current environment (read at every call).
    static wxString Locate();

    explicit CInstanceFolder(const wxString& path);

    const wxString& Path() const { return path; }
    bool Exists() const;
    // Where the toggle server listens, and whether that path fits a Unix-domain socket
    // address (shorter than 100 bytes, so it is never cut).
    wxString SocketPath() const;
    bool SocketPathFits() const;

    // Makes the folder exist and be private: a missing one is created 0700 (with its
    // missing parents); an existing one owned by this user loses any group and other
    // permissions; a link or a file of this user at its name is replaced by the folder.
    // False, with the reason in `why`, when it cannot be created or is not a real folder
    // of this user (another user's folder or file).
    bool Prepare(wxString* why);

    // The single-instance lock "Hushwell" in the folder. A lock file that no process
    // holds any longer (its owner crashed) is taken over; a link, a non-file or an empty
    // folder at its name is removed first. Null, with the reason, when
    // the lock cannot be checked at all.
    std::unique_ptr<wxSingleInstanceChecker> CreateChecker(wxString* why) const;

private:
    wxString path;
};
