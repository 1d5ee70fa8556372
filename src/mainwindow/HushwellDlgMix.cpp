// The mix held by the main window: the cluster lists' selections drive the audio
// engine, and any change of the mix shows "(Custom Preset)" in the chooser. UI thread
// only.

#include "HushwellDlg.h"

#include "ClusterListEntry.h"
#include "Preset.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>

#include <algorithm>

namespace {

// How many held reports one box quotes before it only counts the rest.
constexpr std::size_t quotedReports = 3;

} // namespace

wxString CHushwellDlg::CustomPresetName()
{
    // The stored name stays customPresetEntryName; only what is shown is translated.
    return _("(Custom Preset)");
}

// Holds the engine's message boxes for as long as it lives (nested batches count as
// one) and shows one box for all of them at the end of the outermost.
class CHushwellDlg::ReportBatch {
public:
    explicit ReportBatch(CHushwellDlg& window) : window(window) { ++window.reportBatchDepth; }
    ~ReportBatch()
    {
        if (--window.reportBatchDepth > 0 || window.heldReports.empty())
            return;
        std::vector<wxString> reports;
        reports.swap(window.heldReports);
        wxString message = reports.front();
        if (reports.size() > 1) {
            message = wxString::Format(_("%zu sounds could not play."), reports.size());
            for (std::size_t i = 0; i < reports.size() && i < quotedReports; ++i)
                message += wxS("\n\n") + reports[i];
            if (reports.size() > quotedReports)
                message += wxS("\n\n") + wxString::Format(_("...and %zu more."), reports.size() - quotedReports);
        }
        wxMessageBox(message, window.heldCaption, wxOK | wxICON_ERROR);
    }
    ReportBatch(const ReportBatch&) = delete;
    ReportBatch& operator=(const ReportBatch&) = delete;

private:
    CHushwellDlg& window;
};

bool CHushwellDlg::ApplyPreset(const CPreset* preset)
{
    ReportBatch batch(*this);
    // No preset: every list deselected at the cluster volumes as they are.
    CPreset none;
    if (!preset) {
        none.voices.volume = clusterVolumeSliders[clusterVoices]->GetValue();
        none.music.volume = clusterVolumeSliders[clusterMusic]->GetValue();
        none.soundEffects.volume = clusterVolumeSliders[clusterSoundEffects]->GetValue();
        preset = &none;
    }
    const int index = IndexOfPreset(preset);
    applyingPreset = index == wxNOT_FOUND ? wxString() : presetChooser->GetString(static_cast<unsigned>(index));
    bool applied = true;
    for (ClusterId cluster = 0; cluster < clusterCount && applied; ++cluster)
        applied = ApplyPresetCluster(*preset, cluster);
    applyingPreset.clear();
    return applied;
}

bool CHushwellDlg::ApplyPresetCluster(const CPreset& preset, ClusterId cluster)
{
    const CPresetCluster* part = preset.Cluster(cluster);
    if (!part)
        return false;
    // The slider keeps the volume within its range; the engine is given the slider's.
    clusterVolumeSliders[cluster]->SetValue(part->volume);
    wxListBox* list = clusterLists[cluster];
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        const wxString name = list->GetString(i);
        const bool named = std::find(part->fileNames.begin(), part->fileNames.end(), name) != part->fileNames.end();
        list->SetSelection(static_cast<int>(i), named);
    }
    UpdateClusterPlayback(cluster);
    return true;
}

bool CHushwellDlg::UpdateClusterPlayback(ClusterId cluster)
{
    ReportBatch batch(*this);
    bool changed = false;
    wxListBox* list = clusterLists[cluster];
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        ClusterListEntry* entry = EntryAt(list, i);
        if (!entry)
            continue;
        const bool selected = list->IsSelected(static_cast<int>(i));
        if (selected && !entry->track) {
            if (!applyingPreset.empty())
                playingContext = wxString::Format(_("The sound \"%s\" of the preset \"%s\" cannot play."),
                                                  list->GetString(i), applyingPreset);
            entry->track = audioEngine.PlayTrack(entry->path, cluster, paused);
            playingContext.clear();
            // The engine has said why; the entry must not look as if it played.
            if (!entry->track)
                list->Deselect(static_cast<int>(i));
            else
                changed = true;
        } else if (!selected && entry->track) {
            audioEngine.StopTrack(std::move(entry->track));
            changed = true;
        }
    }
    audioEngine.SetMasterVolume(masterVolumeSlider->GetValue());
    audioEngine.SetClusterVolume(cluster, clusterVolumeSliders[cluster]->GetValue());
    // An entry whose file vanished while it played may leave now it is deselected.
    RetireVanishedEntries(cluster);
    return changed;
}

void CHushwellDlg::SetCustomised(bool customise)
{
    customised = customise;
    int custom = presetChooser->FindString(CustomPresetName(), false);
    if (customise) {
        if (custom == wxNOT_FOUND) {
            custom = presetChooser->Append(CustomPresetName());
            previousPresetName = currentPresetName;
            currentPresetName = CustomPresetName();
        }
        presetChooser->SetSelection(custom);
    } else if (custom != wxNOT_FOUND) {
        presetChooser->Delete(static_cast<unsigned>(custom));
    }
    savePresetButton->Enable(customise && !easyMode);
    if (deletePresetButton)
        deletePresetButton->Enable(!easyMode && CanDeleteShownPreset());
}

bool CHushwellDlg::CanDeleteShownPreset()
{
    // A custom mix is not a stored preset: deleting "it" would only clear the mix.
    return !customised && !IsFactoryPresetSelected();
}

bool CHushwellDlg::IsFactoryPresetSelected()
{
    if (customised)
        return false;
    const int selected = presetChooser->GetSelection();
    if (selected == wxNOT_FOUND)
        return true;
    const CPreset* preset = PresetAt(selected);
    return !preset || preset->isFactoryPreset;
}

ClusterListEntry* CHushwellDlg::EntryAt(wxListBox* list, unsigned index)
{
    return static_cast<ClusterListEntry*>(list->GetClientObject(index));
}

CPreset* CHushwellDlg::PresetAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(presetChooser->GetCount()) || !presetChooser->HasClientObjectData())
        return nullptr;
    auto* data = dynamic_cast<CPresetClientData*>(presetChooser->GetClientObject(static_cast<unsigned>(index)));
    return data ? data->Get() : nullptr;
}

void CHushwellDlg::OnClusterSelected(ClusterId cluster)
{
    // A click on a file that fails to play is undone at once: the mix is unchanged and
    // the preset shown stays.
    if (UpdateClusterPlayback(cluster))
        SetCustomised(true);
}

void CHushwellDlg::OnVoicesSelected(wxCommandEvent&)
{
    OnClusterSelected(clusterVoices);
}

void CHushwellDlg::OnMusicSelected(wxCommandEvent&)
{
    OnClusterSelected(clusterMusic);
}

void CHushwellDlg::OnSoundEffectsSelected(wxCommandEvent&)
{
    OnClusterSelected(clusterSoundEffects);
}

void CHushwellDlg::OnPlaybackFailures()
{
    // The notice also comes when the sound output goes away or comes back: the tray
    // says so (once, in its tooltip; a box for each would pile up).
    outputGone = audioEngine.OutputGone();
    wxWakeUpIdle();
    audioEngine.ReportPlaybackFailures([this](const CAudioTrackId& ended) {
        for (wxListBox* list : clusterLists) {
            for (unsigned i = 0; list && i < list->GetCount(); ++i) {
                ClusterListEntry* entry = EntryAt(list, i);
                if (entry && entry->track && CAudioEngine::IsTrack(*entry->track, ended)) {
                    audioEngine.StopTrack(std::move(entry->track));
                    list->Deselect(static_cast<int>(i));
                }
            }
        }
    });
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster)
        RetireVanishedEntries(cluster);
}

void CHushwellDlg::ShowAudioReport(AudioReportKind kind, const std::string& caption, const std::string& text)
{
    const wxString message = wxString::FromUTF8(text);
    if (kind == AudioReportKind::ErrorLog) {
        wxLogError(wxS("%s"), message);
        return;
    }
    const wxString shown = playingContext.empty() ? message : playingContext + wxS("\n\n") + message;
    if (reportBatchDepth > 0) {
        heldReports.push_back(shown);
        heldCaption = wxString::FromUTF8(caption);
        return;
    }
    wxMessageBox(shown, wxString::FromUTF8(caption), wxOK | wxICON_ERROR);
}
