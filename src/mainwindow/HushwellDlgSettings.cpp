// The easy-mode settings file: which preset was shown and where the master volume
// stood, written at close and read at start-up. The text itself is GUI-free
// (EasyModeSettings); this reads and writes the file and acts on the window.
// UI thread only.

#include "HushwellDlg.h"

#include "AppFolders.h"
#include "AtomicFile.h"
#include "EasyModeSettings.h"
#include "RegularFile.h"

#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>

#include <wx/log.h>

#include <optional>
#include <string>

namespace {

const wxString settingsFileName = wxS("Hushwell_EasyModeSettings.xml");
const wxString installedSettingsPath = wxS("./Hushwell_Content/Presets/") + settingsFileName;

// A settings file is two short lines; anything far larger is not one of ours.
constexpr std::size_t maxSettingsBytes = 64 * 1024;

// The whole file, or nothing when it is not a readable regular file of a sane size. A
// missing file is the usual case on a first start and is not worth a word to the user;
// one refused for its kind or size is said once.
std::optional<std::string> ReadSettingsFile(const wxString& path)
{
    std::string text;
    wxString why;
    const FileReadResult result = ReadRegularFile(path, maxSettingsBytes, text, &why);
    if (result == FileReadResult::NotRegular || result == FileReadResult::TooLarge)
        wxLogWarning(_("The settings file was ignored: %s"), why);
    if (result != FileReadResult::Read)
        return std::nullopt;
    return text;
}

} // namespace

wxString CHushwellDlg::GetEasyModeSettingsPath() const
{
    return GetUserPresetsFolder() + settingsFileName;
}

std::string CHushwellDlg::CurrentSettingsText() const
{
    wxString presetName;
    if (customised)
        presetName = previousPresetName;  // the preset the custom mix started from
    else if (presetChooser->GetSelection() == wxNOT_FOUND)
        presetName = wxS("(No selected Preset!)");
    else
        presetName = presetChooser->GetString(static_cast<unsigned>(presetChooser->GetSelection()));
    return FormatEasyModeSettings(presetName, masterVolumeSlider->GetValue());
}

bool CHushwellDlg::WriteEasyModeSettings()
{
    const std::string text = CurrentSettingsText();
    const wxString path = GetEasyModeSettingsPath();
    EnsureUserContentFolders();
    wxString reason;
    if (WriteFileAtomically(path, text, &reason)) {
        settingsWritten = text;
        return true;
    }
    // The previous settings file, if any, is left as it was.
    wxMessageBox(wxString::Format(_("Unable to save the settings file %s:\n%s"), path, reason), _("Hushwell"),
                 wxOK | wxICON_ERROR);
    return false;
}

void CHushwellDlg::ScheduleSettingsSave()
{
    // Restarted by every change: a slider dragged across its range is written once,
    // about two seconds after it comes to rest.
    if (initialised && !closing)
        settingsClock.StartOnce(2000);
}

void CHushwellDlg::OnSettingsClock(wxTimerEvent&)
{
    if (closing || !presetChooser)
        return;
    const std::string text = CurrentSettingsText();
    if (text == settingsWritten)
        return;  // nothing changed: nothing is written
    // Quietly: the close writes the file again and says so if that fails too. The
    // failed text is remembered, so that it is not tried again until something changes.
    wxString reason;
    EnsureUserContentFolders();
    if (!WriteFileAtomically(GetEasyModeSettingsPath(), text, &reason))
        wxLogDebug("Settings not saved: %s", reason);
    settingsWritten = text;
}

int CHushwellDlg::ReadEasyModeSettings()
{
    // The installed file stands in only while the user's own cannot be read.
    std::optional<std::string> text = ReadSettingsFile(GetEasyModeSettingsPath());
    if (!text)
        text = ReadSettingsFile(installedSettingsPath);
    if (!text)
        return wxNOT_FOUND;

    const EasyModeSettingsText settings = ParseEasyModeSettings(*text);
    int selected = wxNOT_FOUND;
    if (settings.hasPresetName) {
        const int found = presetChooser->FindString(settings.presetName, false);
        if (found != wxNOT_FOUND) {
            presetChooser->SetSelection(found);
            selected = found;
        }
    }
    if (selected == wxNOT_FOUND && presetChooser->GetCount() > 0) {
        presetChooser->SetSelection(0);
        selected = 0;
    }

    masterVolumeSlider->SetValue(settings.masterVolume);
    audioEngine.SetMasterVolume(settings.masterVolume);
    return selected;
}
