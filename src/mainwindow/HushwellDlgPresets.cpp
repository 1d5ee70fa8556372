// The preset catalogue: the chooser lists every preset read from the application's and
// the user's preset folders; choosing applies one, and in Advanced mode the current mix
// can be saved as a custom preset and a custom preset deleted. The file format and the
// folder listing are GUI-free (Preset, PresetFolder); this is the window's half.
// UI thread only.

#include "HushwellDlg.h"

#include "AppFolders.h"
#include "CustomPresetNameDialog.h"
#include "Preset.h"
#include "PresetFolder.h"
#include "SaveCustomPresetDialog.h"

#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const wxString applicationPresetsFolder = wxS("./Hushwell_Content/Presets/");
const wxString presetExtension(presetFileExtension.data(), presetFileExtension.size());

const long questionStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

} // namespace

bool CHushwellDlg::LoadPresets()
{
    // Without a single installed preset the user's own are not looked at either.
    if (!ListPresetFiles(applicationPresetsFolder))
        return false;
    const bool ok = ReadListedPresets(applicationPresetsFolder);
    const wxString userFolder = GetUserPresetsFolder();
    ListPresetFiles(userFolder);
    ReadListedPresets(userFolder);

    // What neither folder could read goes; from the end, so the indices stay valid.
    for (unsigned i = presetChooser->GetCount(); i-- > 0;) {
        if (!PresetAt(static_cast<int>(i)))
            presetChooser->Delete(i);
    }
    return ok;
}

bool CHushwellDlg::ListPresetFiles(const wxString& folder)
{
    std::vector<wxString> names;
    if (!ListPresetFileNames(folder, names))
        return false;
    for (const wxString& name : names)
        presetChooser->Append(name);
    return !names.empty();
}

bool CHushwellDlg::ReadListedPresets(const wxString& folder)
{
    // Every entry still without a preset is tried here, so a file of the application
    // folder that failed to read is tried again under the user's folder by its name.
    bool anyRead = false;
    wxString refused;
    for (unsigned i = 0; i < presetChooser->GetCount(); ++i) {
        if (PresetAt(static_cast<int>(i)))
            continue;
        auto preset = std::make_unique<CPreset>();
        wxString why;
        if (preset->Read(folder + presetChooser->GetString(i) + presetExtension, &why)) {
            presetChooser->SetClientObject(i, new CPresetClientData(std::move(preset)));
            anyRead = true;
        } else if (!why.empty()) {
            refused += wxS("\n") + why;
        }
    }
    // One word for all of them: a device or a huge file in the folder is skipped.
    if (!refused.empty())
        wxLogWarning(_("These presets were skipped:%s"), refused);
    return anyRead;
}

wxString CHushwellDlg::GetUserPresetsFolder() const
{
    return UserDataFolder() + wxS("/Hushwell_Content/Presets/");
}

int CHushwellDlg::IndexOfPreset(const CPreset* preset) const
{
    if (!preset)
        return wxNOT_FOUND;
    for (unsigned i = 0; i < presetChooser->GetCount(); ++i) {
        if (PresetAt(static_cast<int>(i)) == preset)
            return static_cast<int>(i);
    }
    return wxNOT_FOUND;
}

int CHushwellDlg::AskToSaveCustomPreset()
{
    // The session's end asks nothing: nobody would be there to answer.
    if (!customised || !askToSaveCustomPreset || sessionEnding)
        return wxNOT_FOUND;
    CSaveCustomPresetDialog question(this, 10001, _("Hushwell"), wxDefaultPosition, wxSize(400, 300),
                                     questionStyle);
    const int answer = question.ShowModal();
    // The check box counts only with Yes or No; a cancelled question leaves it unticked.
    askToSaveCustomPreset = !question.GetDoNotAskAgain();
    // Cancel (also Escape and the close box) keeps the mix: the action is given up,
    // unless the session ended while the question was open.
    if (answer == wxID_CANCEL && !sessionEnding)
        return saveQuestionCancelled;
    if (answer == wxID_YES && !sessionEnding)
        return SaveCustomPreset();
    return wxNOT_FOUND;
}

void CHushwellDlg::OnPresetSelected(wxCommandEvent&)
{
    const int selected = presetChooser->GetSelection();
    if (selected == wxNOT_FOUND)
        return;
    const wxString text = presetChooser->GetString(static_cast<unsigned>(selected));
    if (text == currentPresetName)
        return;  // the entry already shown: not even a re-apply

    // The entry is followed by its preset: a save made on the way may add an entry
    // and remove "(Custom Preset)", which moves the others.
    const CPreset* picked = PresetAt(selected);
    if (AskToSaveCustomPreset() == saveQuestionCancelled || sessionEnding) {
        // The custom mix stays, and the chooser shows it again (also when the session
        // ended while the question was open: the closing remembers what was playing).
        const int custom = presetChooser->FindString(CustomPresetName(), true);
        if (custom != wxNOT_FOUND)
            presetChooser->SetSelection(custom);
        return;
    }
    const int index = picked ? IndexOfPreset(picked) : presetChooser->FindString(text, true);
    if (index != wxNOT_FOUND)
        presetChooser->SetSelection(index);

    if (ApplyPreset(picked)) {
        SetCustomised(false);
        // While customised, the previous name stays the preset the custom mix came from.
        if (currentPresetName != CustomPresetName())
            previousPresetName = currentPresetName;
        const int shown = presetChooser->GetSelection();
        currentPresetName = shown == wxNOT_FOUND ? wxString() : presetChooser->GetString(static_cast<unsigned>(shown));
    }
    deletePresetButton->Enable(!easyMode && CanDeleteShownPreset());
    if (!easyMode)
        ShowFirstSelectedEntries();
    ScheduleSettingsSave();
}

int CHushwellDlg::SaveCustomPreset()
{
    CCustomPresetNameDialog nameDialog(presetChooser);
    nameDialog.Create(this, 10004, _("Save Hushwell Custom Preset"), wxDefaultPosition, wxSize(400, 300),
                      questionStyle);
    if (nameDialog.ShowModal() != wxID_OK)
        return wxNOT_FOUND;
    const wxString name = nameDialog.GetPresetName();

    // A name in another letter case replaces that preset in its own file; the dialog
    // has refused factory names. The placeholder "(Custom Preset)" carries no preset
    // and is never taken for a stored one (the dialog refuses that name too).
    CPreset* existing = nullptr;
    const int found = presetChooser->FindString(name, false);
    if (found != wxNOT_FOUND) {
        existing = PresetAt(found);
        if (!existing || existing->isFactoryPreset)
            return wxNOT_FOUND;
    }

    // Filled and written as a copy: until the file is on disk the stored preset stays
    // as it is, so a failed save changes nothing.
    auto preset = std::make_unique<CPreset>();
    if (existing) {
        preset->reverbLevel = existing->reverbLevel;
        preset->path = existing->path;
    }
    preset->isFactoryPreset = false;
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        CPresetCluster* part = preset->Cluster(cluster);
        wxListBox* list = clusterLists[cluster];
        for (unsigned i = 0; i < list->GetCount(); ++i) {
            if (list->IsSelected(static_cast<int>(i)))
                part->fileNames.push_back(list->GetString(i));
        }
        part->volume = clusterVolumeSliders[cluster]->GetValue();
    }

    const wxString path = existing ? existing->path : GetUserPresetsFolder() + name + presetExtension;
    // The folders may have gone since start-up; a save must not fail for that alone.
    EnsureUserContentFolders();
    wxString reason;
    if (!preset->Write(path, &reason)) {
        // The mix stays customised, and the user learns where and why, once.
        wxMessageBox(wxString::Format(_("Unable to save custom preset \"%s\" to file %s:\n%s"), name, path,
                                      reason),
                     _("Hushwell"), wxOK | wxICON_ERROR);
        return wxNOT_FOUND;
    }

    SetCustomised(false);
    if (existing) {
        *existing = std::move(*preset);
        const int index = IndexOfPreset(existing);
        currentPresetName = presetChooser->GetString(static_cast<unsigned>(index));
        return index;
    }
    CPreset* added = preset.get();
    presetChooser->Append(name, new CPresetClientData(std::move(preset)));
    currentPresetName = name;
    return IndexOfPreset(added);
}

void CHushwellDlg::OnSavePreset(wxCommandEvent&)
{
    const int saved = SaveCustomPreset();
    if (saved == wxNOT_FOUND)
        return;
    presetChooser->SetSelection(saved);
    deletePresetButton->Enable(true);
    ScheduleSettingsSave();
}

void CHushwellDlg::OnDeletePreset(wxCommandEvent&)
{
    // Disabled while a custom mix is shown; a stray command must not clear the mix.
    const int selected = presetChooser->GetSelection();
    if (selected == wxNOT_FOUND || !CanDeleteShownPreset())
        return;
    const wxString text = presetChooser->GetString(static_cast<unsigned>(selected));
    if (wxMessageBox(wxString::Format(_("Are you sure you want to delete \nCustom Preset \"%s\"?"), text), _("Hushwell"),
                     wxYES_NO | wxICON_QUESTION)
        != wxYES)
        return;

    if (!customised) {
        CPreset* preset = PresetAt(selected);
        const wxString path = preset ? preset->path : wxString();
        wxString reason;
        if (path.empty() || !wxFileName::Exists(path, wxFILE_EXISTS_REGULAR | wxFILE_EXISTS_SYMLINK))
            reason = wxString::FromUTF8(std::strerror(ENOENT));
        else if (std::remove(path.fn_str()) != 0)
            reason = wxString::FromUTF8(std::strerror(errno));
        if (!reason.empty()) {
            wxMessageBox(wxString::Format(_("Unable to delete preset file %s"), path) + wxS("\n") + reason,
                         _("Hushwell"), wxOK | wxICON_ERROR);
            return;
        }
        presetChooser->Delete(static_cast<unsigned>(selected));
    }

    int next = presetChooser->FindString(currentPresetName, false);
    if (next == wxNOT_FOUND)
        next = presetChooser->FindString(previousPresetName, false);
    if (next == wxNOT_FOUND && presetChooser->GetCount() > 0)
        next = 0;
    if (next == wxNOT_FOUND) {
        ApplyPreset(nullptr);
        currentPresetName.clear();
        previousPresetName.clear();
        presetChooser->SetSelection(wxNOT_FOUND);
    } else {
        presetChooser->SetSelection(next);
        if (ApplyPreset(PresetAt(next)))
            SetCustomised(false);
        // The name on display follows what is shown, so that a later custom mix is
        // remembered by a preset that still exists.
        const int shown = presetChooser->GetSelection();
        currentPresetName = shown == wxNOT_FOUND ? wxString() : presetChooser->GetString(static_cast<unsigned>(shown));
    }
    deletePresetButton->Enable(CanDeleteShownPreset());
    ScheduleSettingsSave();
}

void CHushwellDlg::StepPreset(int direction)
{
    // Stored presets only: the "(Custom Preset)" entry is no step of its own.
    std::vector<int> steps;
    for (unsigned i = 0; i < presetChooser->GetCount(); ++i)
        if (PresetAt(static_cast<int>(i)))
            steps.push_back(static_cast<int>(i));
    if (steps.empty())
        return;
    const int shown = presetChooser->GetSelection();
    const CPreset* current = customised ? nullptr : PresetAt(shown);
    int position = -1;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (current && steps[i] == shown)
            position = static_cast<int>(i);
    const int count = static_cast<int>(steps.size());
    int next;
    if (position < 0) {
        // From a custom mix: the preset it came from is the place to step from.
        const int from = presetChooser->FindString(previousPresetName, true);
        position = -1;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i] == from)
                position = static_cast<int>(i);
        next = position < 0 ? (direction > 0 ? 0 : count - 1) : ((position + direction) % count + count) % count;
    } else {
        next = ((position + direction) % count + count) % count;
    }
    presetChooser->SetSelection(steps[static_cast<std::size_t>(next)]);
    wxCommandEvent chosen(wxEVT_COMBOBOX, ID_PRESET_CHOOSER);
    chosen.SetEventObject(presetChooser);
    OnPresetSelected(chosen);
}
