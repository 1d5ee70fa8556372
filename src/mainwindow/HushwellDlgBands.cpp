// The cluster band and the button band of the main window: what Advanced mode adds
// below the top band. UI thread only.

#include "HushwellDlg.h"

#include "PillLabel.h"

#include "Accent.h"
#include "AccessibleName.h"
#include "AppFolders.h"
#include "BareButton.h"
#include "ClusterFileDropTarget.h"
#include "ClusterId.h"
#include "ClusterListEntry.h"
#include "EntryText.h"
#include "FocusRing.h"
#include "ListPanel.h"
#include "SkinColours.h"
#include "SeeThrough.h"
#include "SkinTextColours.h"
#include "ToggleListBox.h"
#include "TransparentStaticText.h"

#include <wx/bmpbuttn.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statline.h>

namespace {

// One row holds everything that differs between the cluster panels, so a single loop can build
// them all. The caption and the two spoken names are kept as English source text and translated
// where they are used. The folder is part of a path on disk and must never be translated.
struct ClusterBandItem {
    const char* caption;
    const char* folder;      // the cluster's sub-folder of a content tree
    const char* clusterName; // what a screen reader calls the cluster's list
    const char* sliderName;  // and its slider
    wxWindowID panelId;
    wxWindowID listId;
    wxWindowID sliderId;
};

// Rows stand in ClusterId order, because the cluster number is the index here as well as in
// clusterPanels, clusterLists and clusterVolumeSliders. The folder names must also match
// clusterFolders, row for row, or a list would be filled from one folder and take drops for
// another. wxTRANSLATE only marks a string for the catalogue; the lookup has to wait until a panel
// is built, since this table is initialised before any language is loaded.
const ClusterBandItem clusterBandItems[clusterCount] = {
    {wxTRANSLATE("Voice"), "Voices", wxTRANSLATE("Voices"), wxTRANSLATE("Voices Volume"), CHushwellDlg::ID_VOICES_PANEL,
     CHushwellDlg::ID_VOICES_LIST, CHushwellDlg::ID_VOICES_VOLUME},
    {wxTRANSLATE("Music"), "Music", wxTRANSLATE("Music"), wxTRANSLATE("Music Volume"), CHushwellDlg::ID_MUSIC_PANEL,
     CHushwellDlg::ID_MUSIC_LIST, CHushwellDlg::ID_MUSIC_VOLUME},
    {wxTRANSLATE("Sound Effects"), "Sound_Effects", wxTRANSLATE("Sound Effects"), wxTRANSLATE("Sound Effects Volume"),
     CHushwellDlg::ID_SOUND_EFFECTS_PANEL, CHushwellDlg::ID_SOUND_EFFECTS_LIST, CHushwellDlg::ID_SOUND_EFFECTS_VOLUME},
};


} // namespace

// The normal face is required; an empty name for the pressed or focused one leaves that state
// without a bitmap of its own. The window owns the button as its parent, and the caller still has
// to place it in a sizer.
wxBitmapButton* CHushwellDlg::CreateBitmapButton(wxWindowID id, const wxString& normal, const wxString& pressed,
                                                 const wxString& focused)
{
    // A frameless bitmap button: wxBORDER_NONE is what GTK takes for that.
    auto* button = new wxBitmapButton(this, id, GetBitmapBundleResource(normal), wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE, wxDefaultValidator, wxS("button"));
    button->SetBackgroundColour(Skin().paper);
    MakeBareButton(button);
    if (!pressed.empty())
        button->SetBitmapPressed(GetBitmapBundleResource(pressed));
    if (!focused.empty())
        button->SetBitmapFocus(GetBitmapBundleResource(focused));
    return button;
}

// Needs mainSizer, and must run before FillClusterLists, which uses the list and slider pointers
// stored here without checking them. The lists are created empty.
void CHushwellDlg::CreateClusterBand()
{
    // Together with the row's folder and a closing slash, this gives the same path as
    // UserContentFolder, the one that is scanned and watched.
    const wxString userContent = UserDataFolder() + wxS("/Hushwell_Content/");
    clusterRowSizer = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(clusterRowSizer, 0, wxEXPAND | wxALL, 5);

    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        const ClusterBandItem& item = clusterBandItems[cluster];
        CListPanel* panel = new CListPanel(this, item.panelId);
        clusterPanels[cluster] = panel;
        // The captions take their colours from the panel when they are made.
        panel->SetForegroundColour(Skin().text);
        clusterRowSizer->Add(panel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto* panelSizer = new wxBoxSizer(wxVERTICAL);
        // A lower limit only: a longer translated caption can still widen the panel.
        panelSizer->SetMinSize(190, 252);
        panel->SetSizer(panelSizer);

        auto* captionRow = new wxBoxSizer(wxHORIZONTAL);
        panelSizer->Add(captionRow, 0, wxEXPAND | wxALL, 5);
        // This line and its twin after the caption both have proportion 1, so they share the free
        // width and keep the caption centred. At the minimum width of 190, the row gets 180 and
        // the borders of its three items take 30; a caption 60 wide then leaves 45 for each line.
        captionRow->Add(new wxStaticLine(panel, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                         wxS("staticLine")),
                        1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto* caption = new CTransparentStaticText(panel, wxID_STATIC, wxGetTranslation(item.caption),
                                                   wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
        // A copy, because the stock font is shared and must not turn bold elsewhere.
        wxFont bold(*wxNORMAL_FONT);
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        caption->SetFont(bold);
        captionRow->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        captionRow->Add(new wxStaticLine(panel, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                         wxS("staticLine")),
                        1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

        // Sorting means a newly added entry can land anywhere and shift the rows below it, so a
        // row number must not be kept as an entry's identity; the client object travels with its
        // row.
        auto* list = new CToggleListBox(panel, item.listId, wxDefaultPosition, wxSize(100, 150),
                                        wxLB_MULTIPLE | wxLB_SORT, wxS("listBox"));
        list->SetToolTip(_("Select zero, one, or multiple files for playback."));
        SetSkinTextColours(list, Skin().text, Skin().paper);
        SetAccentColour(list, Skin().accent, Skin().onAccent);
        ShowFocusRing(list, Skin().accent, Skin().paper);
        SetAccessibleName(list, wxGetTranslation(item.clusterName));
        const wxString dropFolder = userContent + wxString::FromUTF8(item.folder) + wxS("/");
        list->SetDropTarget(new CClusterFileDropTarget(list, dropFolder, cluster));
        // Entries of the same name (a factory "Rain", the user's "Rain") are told apart
        // by where they come from; a long name cut by the list is read in full here.
        list->SetEntryToolTips([list, userFolder = std::string(userContent.fn_str())](unsigned item) {
            // Here item is a row number and hides the table row of the same name outside. The
            // callback runs long after this method has returned, so it holds its own copy of the
            // user folder. A row without a client object passes an empty path.
            const auto* entry = static_cast<ClusterListEntry*>(list->GetClientObject(item));
            return EntryToolTip(list->GetString(item), entry ? entry->path : std::string(), userFolder);
        });
        clusterLists[cluster] = list;
        panelSizer->Add(list, 1, wxEXPAND | wxALL, 5);

        panelSizer->Add(new CTransparentStaticText(panel, wxID_STATIC, _("Volume"), wxDefaultPosition, wxDefaultSize,
                                                   0, wxS("staticText")),
                        0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

        // The range of 0 to 100 is provisional: FillClusterLists sets it to 0 to 10, where a page
        // step of 1 moves the volume by a tenth.
        auto* slider = new wxSlider(panel, item.sliderId, 0, 0, 100, wxDefaultPosition, wxDefaultSize,
                                    wxSL_HORIZONTAL, wxDefaultValidator, wxS("slider"));
        slider->SetPageSize(1);
        slider->SetToolTip(_("Control relative volume of this cluster in the overall mix."));
        SetAccessibleName(slider, wxGetTranslation(item.sliderName));
        slider->SetBackgroundColour(Skin().sliderPanel);
        // The panel's image shows around the slider, whatever colour the skin gives it.
        PaintNoBackground(slider);
        SetAccentColour(slider, Skin().accent, Skin().onAccent);
        ShowFocusRing(slider, Skin().accent, Skin().paper);
        clusterVolumeSliders[cluster] = slider;
        panelSizer->Add(slider, 0, wxEXPAND | wxALL, 5);

        // Comes last, since the size is worked out from the children already in the sizer.
        panel->Fit();
    }
}

// Needs mainSizer too, and its row takes its place there in the order of the calls, so it has to
// follow CreateClusterBand to sit below the clusters.
void CHushwellDlg::CreateButtonBand()
{
    buttonRowSizer = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(buttonRowSizer, 0, wxEXPAND | wxALL, 5);
    // The spacer takes the free width, so the buttons sit at the right.
    buttonRowSizer->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // The member is a reference to the dialog's own pointer, so the loop can assign through it
    // even though the rows are const.
    struct BandButton {
        wxBitmapButton*& member;
        wxWindowID id;
        const char* face; // bitmaps are face + ".bmp", "_pressed.bmp", "_focused.bmp"
        const char* tooltip;
        const char* accessibleName;
        const char* shownLabel; // the English label drawn in the skin's image
    };
    // Row order is the order on screen, from left to right.
    const BandButton buttons[] = {
        {clearAllButton, ID_CLEAR_ALL_BUTTON, "clear_all",
         wxTRANSLATE("Clear all the Voices, Music, and Sound Effects audio file selections."),
         wxTRANSLATE("Clear All"), wxTRANSLATE("Clear All")},
        {deletePresetButton, ID_DELETE_PRESET_BUTTON, "delete_custom_preset",
         wxTRANSLATE("Delete current custom Preset. Enabled only when Presets selection is custom."),
         wxTRANSLATE("Delete Custom Preset"), wxTRANSLATE("Delete Preset")},
        {savePresetButton, ID_SAVE_PRESET_BUTTON, "save_custom_preset",
         wxTRANSLATE("Save current custom settings as a Preset. Enabled when settings are customized."),
         wxTRANSLATE("Save Custom Preset"), wxTRANSLATE("Save Preset")},
    };
    for (const BandButton& b : buttons) {
        const wxString face = wxString::FromUTF8(b.face);
        // For example, "clear_all" loads clear_all.bmp, clear_all_pressed.bmp and
        // clear_all_focused.bmp.
        b.member = CreateBitmapButton(b.id, face + wxS(".bmp"), face + wxS("_pressed.bmp"),
                                      face + wxS("_focused.bmp"));
        // A disabled button shows its pressed face.
        b.member->SetBitmapDisabled(GetBitmapBundleResource(face + wxS("_pressed.bmp")));
        // In another language the label in the image is drawn again, translated.
        const wxString label = wxGetTranslation(b.shownLabel);
        // wxGetTranslation returns the source text when the catalogue has no entry, so an equal
        // string means the label already in the image is right and the faces stay as loaded.
        if (label != wxString::FromUTF8(b.shownLabel)) {
            // All four states have to be replaced, or the English label would reappear on a press,
            // on focus or when disabled. The pressed face is drawn once and serves the disabled
            // state as well.
            const wxBitmapBundle pressed = RelabelPillFace(GetBitmapBundleResource(face + wxS("_pressed.bmp")), label);
            const wxBitmapBundle focused = RelabelPillFace(GetBitmapBundleResource(face + wxS("_focused.bmp")), label);
            b.member->SetBitmapLabel(RelabelPillFace(GetBitmapBundleResource(face + wxS(".bmp")), label));
            b.member->SetBitmapPressed(pressed);
            b.member->SetBitmapFocus(focused);
            b.member->SetBitmapDisabled(pressed);
        }
        b.member->SetToolTip(wxGetTranslation(b.tooltip));
        // The label is only pixels, so a screen reader needs the name as text. It may be fuller
        // than the drawn one: "Delete Custom Preset" is spoken where "Delete Preset" is shown.
        SetAccessibleName(b.member, wxGetTranslation(b.accessibleName));
        buttonRowSizer->Add(b.member, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    }
}
