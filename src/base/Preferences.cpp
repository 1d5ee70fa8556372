#include "Preferences.h"

#include "AtomicFile.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace {

const wxString kAppName = wxS("Hushwell");
const wxString kVendorName = wxS("Pellmark Audio");
const wxString kAskToSaveKey = wxS("AskToSaveCustomPreset");

wxString UserConfigFolder()
{
    wxString folder;
    if (!wxGetEnv(wxS("XDG_CONFIG_HOME"), &folder) || !wxIsAbsolutePath(folder))
        folder = wxFileName::GetHomeDir() + wxS("/.config");
    return folder;
}

} // namespace

PreferenceFiles PreferenceFiles::Default()
{
    PreferenceFiles files;
    files.userFile = UserConfigFolder() + wxS("/") + kAppName + wxS(".conf");
    files.globalFile = wxFileConfig::GetGlobalFileName(kAppName);
    return files;
}

bool ReadAskToSaveCustomPreset(const PreferenceFiles& files)
{
    // A damaged file is not worth a message box at start-up: its value falls back
    // to the default.
    wxLogNull quiet;
    wxFileConfig config(kAppName, kVendorName, files.userFile, files.globalFile,
                        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    config.DisableAutoSave();
    bool ask = true;
    config.Read(kAskToSaveKey, &ask, true);
    return ask;
}

bool WriteAskToSaveCustomPreset(bool value, const PreferenceFiles& files)
{
    return WritePreferences({{kAskToSaveKey, value ? 1 : 0}}, files);
}

long ReadPreference(const wxString& key, long fallback, const PreferenceFiles& files)
{
    wxLogNull quiet;
    wxFileConfig config(kAppName, kVendorName, files.userFile, files.globalFile,
                        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    config.DisableAutoSave();
    long value = fallback;
    config.Read(key, &value, fallback);
    return value;
}

bool WritePreferences(const std::map<wxString, long>& values, const PreferenceFiles& files)
{
    wxLogNull quiet;
    wxFileConfig config(kAppName, kVendorName, files.userFile, files.globalFile,
                        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    // The toolkit's own flush rewrites the file in place without syncing it; we save
    // through our own atomic replacement instead.
    config.DisableAutoSave();
    for (const auto& [key, value] : values)
        if (!config.Write(key, value))
            return false;

    wxString text;
    wxStringOutputStream stream(&text);
    if (!config.Save(stream, wxConvUTF8))
        return false;

    const wxString folder = wxFileName(files.userFile).GetPath();
    if (!folder.empty() && !wxDirExists(folder)
        && !wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL))
        return false;

    return WriteFileAtomically(files.userFile, std::string(text.utf8_str()));
}
