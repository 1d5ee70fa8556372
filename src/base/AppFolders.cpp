#include "AppFolders.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <unistd.h>

wxString FindApplicationFolder(const wxString& startPath, const wxString& currentDir,
                               const wxString& envVarName)
{
    if (!envVarName.empty()) {
        wxString value;
        if (wxGetEnv(envVarName, &value) && !value.empty())
            return value;
    }

    if (wxIsAbsolutePath(startPath))
        return wxPathOnly(startPath);

    wxString candidate = currentDir;
    if (!candidate.EndsWith(wxFILE_SEP_PATH))
        candidate += wxFILE_SEP_PATH;
    candidate += startPath;
    if (wxFileExists(candidate))
        return wxPathOnly(candidate);

    wxPathList searchPath;
    searchPath.AddEnvList(wxS("PATH"));
    const wxString found = searchPath.FindAbsoluteValidPath(startPath);
    if (!found.empty())
        return wxPathOnly(found);

    return wxString();
}

wxString ApplicationDataFolder(const wxString& executableFolder)
{
    if (wxDirExists(executableFolder + wxS("/Resources")))
        return executableFolder;
    wxFileName shared(executableFolder + wxS("/../share/hushwell"), wxString());
    shared.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    if (shared.DirExists())
        return shared.GetPath();
    return executableFolder;
}

wxString UserDataFolder()
{
    wxString base;
    // The base-directory convention ignores relative values.
    if (!wxGetEnv(wxS("XDG_DATA_HOME"), &base) || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + wxS("/.local/share");
    if (!base.EndsWith(wxFILE_SEP_PATH))
        base += wxFILE_SEP_PATH;
    return base + wxS("Hushwell");
}

bool EnsureUserContentFolders()
{
    return EnsureUserContentFolders(UserDataFolder());
}

bool EnsureUserContentFolders(const wxString& userDataFolder)
{
    const wxString sep(wxFILE_SEP_PATH);
    const wxString content = userDataFolder + sep + wxS("Hushwell_Content");
    const wxString folders[] = {
        userDataFolder,
        content,
        content + sep + wxS("Voices"),
        content + sep + wxS("Music"),
        content + sep + wxS("Sound_Effects"),
        content + sep + wxS("Presets"),
    };
    // A failure here is not the user's business at start-up: the scans simply find
    // nothing in a folder that is missing.
    wxLogNull quiet;
    // On a fresh account ~/.local/share itself may be missing, so the first folder is
    // made with its parents; the content folders below it are made one by one. The
    // user's data is the user's alone: every folder made here is private (0700), as the
    // base-directory convention asks of the data home.
    if (!wxDirExists(folders[0]) && !wxFileName::Mkdir(folders[0], 0700, wxPATH_MKDIR_FULL))
        return false;
    for (const wxString& folder : folders) {
        if (!wxDirExists(folder) && !wxMkdir(folder, 0700))
            return false;
    }
    return true;
}
