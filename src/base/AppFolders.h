#pragma once
// Where Hushwell's folders are: the application folder the executable lives in, and the
// per-user data folder with its content tree. No GUI code here.

#include <wx/string.h>

// The folder of the running executable, found from the path it was started with.
// A non-empty environment variable named by envVarName wins; then an absolute start
// path; then the start path taken relative to currentDir; then a search of PATH.
// Returns an empty string when none of these finds the executable.
wxString FindApplicationFolder(const wxString& startPath, const wxString& currentDir,
                               const wxString& envVarName);

// The folder Hushwell's own files are read from (Resources/, Hushwell_Content/, the help
// book, CREDITS), given the executable's folder: that folder itself when it holds
// Resources/ (a build folder, or a copy run in place); else ../share/hushwell beside it
// when that exists (installed: /usr/bin/hushwell reads /usr/share/hushwell); else the
// executable's folder.
wxString ApplicationDataFolder(const wxString& executableFolder);

// The per-user data folder: $XDG_DATA_HOME/Hushwell, or ~/.local/share/Hushwell when
// XDG_DATA_HOME is unset or not absolute. Read from the environment at every call.
wxString UserDataFolder();

// Makes the user data folder, its Hushwell_Content folder and the four cluster and
// preset sub-folders exist, in that order, creating missing ones private to the user
// (mode 0700; the user data folder with any missing parents). Folders that exist keep
// their mode. Stops at the first folder that neither exists nor can be created and
// returns false; true when all six exist.
bool EnsureUserContentFolders();
bool EnsureUserContentFolders(const wxString& userDataFolder);
