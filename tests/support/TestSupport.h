#pragma once
// Helpers for tests of every kind (no display needed): scratch folders, a private HOME
// with its XDG folders, environment and working-directory changes undone at the end.
// HushwellBinDir() names the built application folder (build/bin).

#include <optional>
#include <string>

#include <wx/string.h>

// A fresh, empty folder under the system's temporary folder, removed with everything
// in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const wxString& Path() const { return path; }
    // Path() + "/" + relative
    wxString operator/(const wxString& relative) const { return path + wxS("/") + relative; }

private:
    wxString path;
};

// Sets (or, with no value, unsets) an environment variable and restores it at the end.
class ScopedEnv {
public:
    ScopedEnv(const wxString& name, const std::optional<wxString>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    wxString name;
    std::optional<wxString> previous;
};

// A throwaway user: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME point into
// a scratch folder for the life of the object. The XDG folders are not created, as on
// a fresh account.
class TempHome {
public:
    TempHome();
    const wxString& Home() const { return folder.Path(); }
    wxString ConfigHome() const { return folder / wxS(".config"); }
    wxString DataHome() const { return folder / wxS(".local/share"); }

private:
    ScratchFolder folder;
    ScopedEnv home, config, data, cache;
};

// Makes a folder the working directory and returns to the previous one at the end.
class ScopedWorkingDir {
public:
    explicit ScopedWorkingDir(const wxString& folder);
    ~ScopedWorkingDir();

private:
    wxString previous;
};

// Whole-file helpers for fixtures.
bool WriteTextFile(const wxString& path, const std::string& text);
std::optional<std::string> ReadTextFile(const wxString& path);

// The built application folder (build/bin).
wxString HushwellBinDir();
