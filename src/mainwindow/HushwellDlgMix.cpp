// The mix held by the main window: the cluster lists' selections drive the audio
// engine, and any change of the mix shows "(Custom Preset)" in the chooser. UI thread
// only.

#include "HushwellDlg.h"

#include "ClusterListEntry.h"
#include "Preset.h"

#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>

#include <algorithm>

namespace {

// Shown in the chooser, in the user's language; never stored.
wxString CustomPresetName()
{
    return _("(Custom Preset)");
}

ClusterListEntry* EntryAt(wxListBox* list, unsigned index)
{
    return static_cast<ClusterListEntry*>(list->GetClientObject(index));
}

// How many held reports one box quotes before it only counts the rest.
constexpr std::size_t quotedReports = 3;

} // namespace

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
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        if (!ApplyPresetCluster(*preset, cluster))
            return false;
    }
    return true;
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

void CHushwellDlg::UpdateClusterPlayback(ClusterId cluster)
{
    ReportBatch batch(*this);
    wxListBox* list = clusterLists[cluster];
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        ClusterListEntry* entry = EntryAt(list, i);
        if (!entry)
            continue;
        const bool selected = list->IsSelected(static_cast<int>(i));
        if (selected && !entry->track) {
            entry->track = audioEngine.PlayTrack(entry->path, cluster, paused);
            // The engine has said why; the entry must not look as if it played.
            if (!entry->track)
                list->Deselect(static_cast<int>(i));
        } else if (!selected && entry->track) {
            audioEngine.StopTrack(std::move(entry->track));
        }
    }
    audioEngine.SetMasterVolume(masterVolumeSlider->GetValue());
    audioEngine.SetClusterVolume(cluster, clusterVolumeSliders[cluster]->GetValue());
    // An entry whose file vanished while it played may leave now it is deselected.
    RetireVanishedEntries(cluster);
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

CPreset* CHushwellDlg::PresetAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(presetChooser->GetCount()) || !presetChooser->HasClientObjectData())
        return nullptr;
    auto* data = dynamic_cast<CPresetClientData*>(presetChooser->GetClientObject(static_cast<unsigned>(index)));
    return data ? data->Get() : nullptr;
}

void CHushwellDlg::OnVoicesSelected(wxCommandEvent&)
{
    UpdateClusterPlayback(clusterVoices);
    SetCustomised(true);
}

void CHushwellDlg::OnMusicSelected(wxCommandEvent&)
{
    UpdateClusterPlayback(clusterMusic);
    SetCustomised(true);
}

void CHushwellDlg::OnSoundEffectsSelected(wxCommandEvent&)
{
    UpdateClusterPlayback(clusterSoundEffects);
    SetCustomised(true);
}

void CHushwellDlg::OnPlaybackFailures()
{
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
    if (reportBatchDepth > 0) {
        heldReports.push_back(message);
        heldCaption = wxString::FromUTF8(caption);
        return;
    }
    wxMessageBox(message, wxString::FromUTF8(caption), wxOK | wxICON_ERROR);
}
