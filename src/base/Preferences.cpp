#include "Preferences.h"

#include "AtomicFile.h"
#include "RegularFile.h"

#include <memory>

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

namespace {

// A preference file is a few lines; anything far larger is not one of ours.
constexpr std::size_t maxPreferenceBytes = 64 * 1024;

// Every key Hushwell keeps in the user file. Only these are written back: whatever else
// the file holds is not Hushwell's to keep.
const wxString ownedKeys[] = {kAskToSaveKey,       wxS("AdvancedMode"), wxS("WindowX"),
                              wxS("WindowY"),      wxS("StartHidden")};

// One file's entries, read whole and bounded (a link to a device, a FIFO or a huge file
// reads as empty); the reason it was ignored goes to `ignored` when that is still empty.
std::unique_ptr<wxFileConfig> ReadStore(const wxString& path, wxString* ignored)
{
    std::string bytes;
    wxString why;
    const FileReadResult result = ReadRegularFile(path, maxPreferenceBytes, bytes, &why);
    if (result != FileReadResult::Read && result != FileReadResult::Missing && ignored && ignored->empty())
        *ignored = why;
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    wxStringInputStream stream(text);
    // A damaged file is not worth a word: its values fall back to the defaults.
    wxLogNull quiet;
    auto config = std::make_unique<wxFileConfig>(stream, wxConvUTF8);
    config->DisableAutoSave();
    return config;
}

// The user's value of key, else the machine-wide one, else fallback.
long ReadFromStores(const wxString& key, long fallback, const PreferenceFiles& files, wxString* ignored)
{
    long value = fallback;
    if (ReadStore(files.userFile, ignored)->Read(key, &value))
        return value;
    if (ReadStore(files.globalFile, ignored)->Read(key, &value))
        return value;
    return fallback;
}

} // namespace

bool ReadAskToSaveCustomPreset(const PreferenceFiles& files, wxString* ignored)
{
    return ReadFromStores(kAskToSaveKey, 1, files, ignored) != 0;
}

bool WriteAskToSaveCustomPreset(bool value, const PreferenceFiles& files)
{
    return WritePreferences({{kAskToSaveKey, value ? 1 : 0}}, files);
}

long ReadPreference(const wxString& key, long fallback, const PreferenceFiles& files)
{
    return ReadFromStores(key, fallback, files, nullptr);
}

bool WritePreferences(const std::map<wxString, long>& values, const PreferenceFiles& files)
{
    wxLogNull quiet;
    const std::unique_ptr<wxFileConfig> previous = ReadStore(files.userFile, nullptr);
    wxStringInputStream nothing(wxString{});
    wxFileConfig config(nothing, wxConvUTF8);
    config.DisableAutoSave();
    for (const wxString& key : ownedKeys) {
        wxString kept;
        if (values.count(key) == 0 && previous->Read(key, &kept))
            config.Write(key, kept);
    }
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
