// The transport row (play/pause and the master volume) and the live volume controls
// of the main window. Every handler acts on the audio engine at once. UI thread only.

#include "HushwellDlg.h"

#include "AccessibleName.h"
#include "Accent.h"
#include "CompactSlider.h"
#include "FocusRing.h"
#include "MasterVolumePanel.h"
#include "SkinColours.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>

void CHushwellDlg::CreateTransportRow(wxBoxSizer* transportRow)
{
    auto* playColumn = new wxBoxSizer(wxVERTICAL);
    transportRow->Add(playColumn, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);
    playColumn->AddStretchSpacer();
    auto* playRow = new wxBoxSizer(wxHORIZONTAL);
    playColumn->Add(playRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    playPauseLabel = new wxStaticText(this, ID_PLAY_PAUSE_LABEL, _("&Pause"), wxDefaultPosition, wxDefaultSize, 0,
                                      wxS("staticText"));
    playPauseLabel->SetForegroundColour(Skin().text);
    // Wide enough for both words, so the row never moves and the longer one (in most
    // languages "Play") is not drawn under the button.
    {
        const int playWidth = playPauseLabel->GetTextExtent(wxStripMenuCodes(_("&Play  "))).x;
        const int pauseWidth = playPauseLabel->GetTextExtent(wxStripMenuCodes(_("&Pause"))).x;
        const wxSize best = playPauseLabel->GetBestSize();
        playPauseLabel->SetMinSize(wxSize(std::max(best.x, best.x - pauseWidth + playWidth), best.y));
    }
    playRow->Add(playPauseLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);
    playPauseButton = CreateBitmapButton(ID_PLAY_PAUSE_BUTTON, wxS("pause.bmp"), wxEmptyString,
                                         wxS("pause_focused.bmp"));
    // Not left to chance: the button says what a click does from the first moment.
    playPauseButton->SetToolTip(_("Pause playback of selected Preset."));
    SetAccessibleName(playPauseButton, _("Pause"));
    playRow->Add(playPauseButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 0);

    auto* volumeColumn = new wxBoxSizer(wxVERTICAL);
    transportRow->Add(volumeColumn, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    auto* masterVolumeLabel = new wxStaticText(this, wxID_STATIC, _("Master Volume"), wxDefaultPosition,
                                               wxDefaultSize, 0, wxS("staticText"));
    masterVolumeLabel->SetForegroundColour(Skin().text);
    volumeColumn->Add(masterVolumeLabel, 0, wxALIGN_CENTER_HORIZONTAL, 5);

    masterVolumePanel = new CMasterVolumePanel(this, ID_MASTER_VOLUME_PANEL);
    masterVolumePanel->SetBackgroundColour(Skin().masterStrip);
    volumeColumn->Add(masterVolumePanel, 0, 0, 0);
    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    panelSizer->SetMinSize(190, 30);
    masterVolumePanel->SetSizer(panelSizer);
    panelSizer->AddStretchSpacer();
    masterVolumeSlider = new wxSlider(masterVolumePanel, ID_MASTER_VOLUME_SLIDER, 0, 0, 100, wxDefaultPosition,
                                      wxSize(169, -1), wxSL_HORIZONTAL, wxDefaultValidator, wxS("slider"));
    masterVolumeSlider->SetBackgroundColour(Skin().masterSlider);
    masterVolumeSlider->SetPageSize(1);
    masterVolumeSlider->SetToolTip(_("Volume of the whole mix."));
    SetAccessibleName(masterVolumeSlider, _("Master Volume"));
    // The strip is 30 pixels high and the slider sits 5 below its top: the theme's
    // slider is taller than that.
    MakeCompactSlider(masterVolumeSlider);
    // The filled part of the track, as on the cluster sliders.
    SetAccentColour(masterVolumeSlider, Skin().accent, Skin().onAccent);
    ShowFocusRing(masterVolumeSlider, Skin().accent, Skin().paper);
    panelSizer->Add(masterVolumeSlider, 0, wxTOP, 5);
    panelSizer->AddStretchSpacer();
    masterVolumePanel->Fit();
}

void CHushwellDlg::OnPlayPause(wxCommandEvent&)
{
    paused = !paused;
    if (paused) {
        playPauseLabel->SetLabel(_("&Play  "));
        playPauseButton->SetBitmapLabel(GetBitmapBundleResource(wxS("play.bmp")));
        const wxBitmapBundle focused = GetBitmapBundleResource(wxS("play_focused.bmp"));
        playPauseButton->SetBitmapFocus(focused);
        playPauseButton->SetBitmapCurrent(focused);
        playPauseButton->SetToolTip(_("Resume playback of selected Preset."));
        SetAccessibleName(playPauseButton, _("Play"));
    } else {
        playPauseLabel->SetLabel(_("&Pause"));
        playPauseButton->SetBitmapLabel(GetBitmapBundleResource(wxS("pause.bmp")));
        const wxBitmapBundle focused = GetBitmapBundleResource(wxS("pause_focused.bmp"));
        playPauseButton->SetBitmapFocus(focused);
        playPauseButton->SetBitmapCurrent(focused);
        playPauseButton->SetToolTip(_("Pause playback of selected Preset."));
        SetAccessibleName(playPauseButton, _("Pause"));
    }
    // The new face shows before the sound changes.
    playPauseButton->Refresh(true);
    playPauseButton->Update();
    // A sleep timer that faded the mix out leaves the fade down while paused; it comes
    // back before the sound does, so Play resumes at the master volume.
    if (!paused)
        audioEngine.SetMasterFade(1.0);
    audioEngine.SetPaused(paused);
    PublishPlaybackState();
}

void CHushwellDlg::OnMasterVolume(wxCommandEvent&)
{
    // The master volume belongs to no preset: the mix stays as it is.
    audioEngine.SetMasterVolume(masterVolumeSlider->GetValue());
    ScheduleSettingsSave();
}

int CHushwellDlg::GetMasterVolume() const
{
    return masterVolumeSlider ? masterVolumeSlider->GetValue() : 0;
}

void CHushwellDlg::SetMasterVolumeFromOutside(int volume)
{
    if (!masterVolumeSlider)
        return;
    masterVolumeSlider->SetValue(std::clamp(volume, 0, 10));
    wxCommandEvent moved(wxEVT_SLIDER, ID_MASTER_VOLUME_SLIDER);
    OnMasterVolume(moved);
}

void CHushwellDlg::OnClusterVolume(ClusterId cluster)
{
    audioEngine.SetClusterVolume(cluster, clusterVolumeSliders[cluster]->GetValue());
    SetCustomised(true);
}

void CHushwellDlg::OnVoicesVolume(wxCommandEvent&)
{
    OnClusterVolume(clusterVoices);
}

void CHushwellDlg::OnMusicVolume(wxCommandEvent&)
{
    OnClusterVolume(clusterMusic);
}

void CHushwellDlg::OnSoundEffectsVolume(wxCommandEvent&)
{
    OnClusterVolume(clusterSoundEffects);
}

void CHushwellDlg::OnClearAll(wxCommandEvent&)
{
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        // All at once: deselecting entry by entry scrolls the list to each of them,
        // leaving it at the bottom.
        clusterLists[cluster]->SetSelection(wxNOT_FOUND);
        UpdateClusterPlayback(cluster);
    }
    SetCustomised(true);
}
