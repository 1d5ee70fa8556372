// Easy and Advanced modes: Easy shows the top band only; Advanced adds the cluster and
// button bands. Switching changes what is shown and enabled, never the mix or the
// sound. UI thread only.

#include "HushwellDlg.h"

#include "AccessibleName.h"

#include <wx/bmpbuttn.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>

void CHushwellDlg::OnToggleMode(wxCommandEvent&)
{
    easyMode = !easyMode;
    if (easyMode)
        EnterEasyMode();
    else
        EnterAdvancedMode();
}

void CHushwellDlg::EnterEasyMode()
{
    modeButton->SetBitmapLabel(GetBitmapBundleResource(wxS("advanced.bmp")));
    modeButton->SetBitmapPressed(GetBitmapBundleResource(wxS("advanced_pressed.bmp")));
    const wxBitmapBundle focused = GetBitmapBundleResource(wxS("advanced_focused.bmp"));
    modeButton->SetBitmapFocus(focused);
    modeButton->SetBitmapCurrent(focused);
    // Set from the start as well, so the button explains itself before the first click.
    modeButton->SetToolTip(_("Expand to Advanced mode, for custom settings and to save/delete custom Presets."));
    // Named after what a click does, as the face shows.
    SetAccessibleName(modeButton, _("Advanced Mode"));

    mainSizer->Hide(clusterRowSizer);
    mainSizer->Hide(buttonRowSizer);
    mainSizer->Layout();
    mainSizer->Fit(this);
    // The Easy layout is the smallest the window gets, in either mode.
    SetMinSize(GetSize());

    EnableAdvancedControls(false);
}

void CHushwellDlg::EnterAdvancedMode()
{
    modeButton->SetBitmapLabel(GetBitmapBundleResource(wxS("easy.bmp")));
    modeButton->SetBitmapPressed(GetBitmapBundleResource(wxS("easy_pressed.bmp")));
    const wxBitmapBundle focused = GetBitmapBundleResource(wxS("easy_focused.bmp"));
    modeButton->SetBitmapFocus(focused);
    modeButton->SetBitmapCurrent(focused);
    modeButton->SetToolTip(_("Shrink to Easy mode."));
    SetAccessibleName(modeButton, _("Easy Mode"));

    mainSizer->Show(clusterRowSizer);
    mainSizer->Show(buttonRowSizer);
    mainSizer->Layout();
    mainSizer->Fit(this);

    EnableAdvancedControls(true);
    ShowFirstSelectedEntries();
    savePresetButton->Enable(customised && !easyMode);
    deletePresetButton->Enable(!easyMode && CanDeleteShownPreset());
    clearAllButton->Enable(!easyMode);
}

void CHushwellDlg::EnableAdvancedControls(bool enable)
{
    for (wxListBox* list : clusterLists)
        list->Enable(enable);
    for (wxSlider* slider : clusterVolumeSliders)
        slider->Enable(enable);
    clearAllButton->Enable(enable);
    savePresetButton->Enable(enable);
    deletePresetButton->Enable(enable);
}

void CHushwellDlg::ShowFirstSelectedEntries()
{
    // After the layout has settled: a list that has just been shown has no size yet,
    // and scrolling it then would be lost.
    CallAfter([this] {
        if (closing)
            return;
        for (wxListBox* list : clusterLists) {
            if (!list || !list->IsShownOnScreen())
                continue;
            wxArrayInt selections;
            if (list->GetSelections(selections) > 0)
                list->EnsureVisible(selections[0]);
            else if (list->GetCount() > 0)
                list->EnsureVisible(0);
        }
    });
}
