#include "HushwellDlg.h"

#include "AccessibleName.h"
#include "AppServices.h"
#include "BareButton.h"
#include "FolderWatch.h"
#include "FocusRing.h"
#include "ModalDialogWatch.h"
#include "MprisPlayer.h"
#include "Preset.h"
#include "ReadOnlyChooser.h"
#include "SkinColours.h"
#include "SkinTextColours.h"
#include "TrayIcon.h"

#include <wx/accel.h>
#include <wx/log.h>
#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/gbsizer.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <iterator>
#include <map>
#include <utility>

wxDEFINE_EVENT(HUSHWELL_HIDE_REQUEST, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(CHushwellDlg, wxDialog);

// One event type and one window id per entry. Handlers of the bands, the transport row,
// the presets and the About box join this table with their features.
wxBEGIN_EVENT_TABLE(CHushwellDlg, wxDialog)
    EVT_INIT_DIALOG(CHushwellDlg::OnInitDialog)
    EVT_CLOSE(CHushwellDlg::OnClose)
    EVT_COMMAND(ID_CHUSHWELLDLG, HUSHWELL_HIDE_REQUEST, CHushwellDlg::OnHideRequest)
    EVT_ICONIZE(CHushwellDlg::OnIconize)
    EVT_MENU(wxID_ABOUT, CHushwellDlg::OnAbout)
    EVT_MENU(wxID_EXIT, CHushwellDlg::OnClose)
    EVT_MENU(wxID_PREFERENCES, CHushwellDlg::OnPreferences)
    EVT_BUTTON(ID_LOGO_BUTTON, CHushwellDlg::OnAbout)
    EVT_BUTTON(ID_CLOSE_BUTTON, CHushwellDlg::OnClose)
    EVT_BUTTON(ID_HELP_BUTTON, CHushwellDlg::OnHelp)
    EVT_MENU(ID_PLAY_PAUSE_BUTTON, CHushwellDlg::OnPlayPause)
    EVT_BUTTON(ID_PLAY_PAUSE_BUTTON, CHushwellDlg::OnPlayPause)
    EVT_SLIDER(ID_MASTER_VOLUME_SLIDER, CHushwellDlg::OnMasterVolume)
    EVT_BUTTON(ID_MODE_BUTTON, CHushwellDlg::OnToggleMode)
    EVT_LISTBOX(ID_VOICES_LIST, CHushwellDlg::OnVoicesSelected)
    EVT_SLIDER(ID_VOICES_VOLUME, CHushwellDlg::OnVoicesVolume)
    EVT_LISTBOX(ID_MUSIC_LIST, CHushwellDlg::OnMusicSelected)
    EVT_SLIDER(ID_MUSIC_VOLUME, CHushwellDlg::OnMusicVolume)
    EVT_LISTBOX(ID_SOUND_EFFECTS_LIST, CHushwellDlg::OnSoundEffectsSelected)
    EVT_SLIDER(ID_SOUND_EFFECTS_VOLUME, CHushwellDlg::OnSoundEffectsVolume)
    EVT_BUTTON(ID_CLEAR_ALL_BUTTON, CHushwellDlg::OnClearAll)
    EVT_TIMER(ID_SLEEP_CLOCK, CHushwellDlg::OnSleepClock)
    EVT_TIMER(ID_SETTINGS_CLOCK, CHushwellDlg::OnSettingsClock)
    EVT_MENU(ID_HIDE_WINDOW, CHushwellDlg::OnHideWindow)
    EVT_IDLE(CHushwellDlg::OnIdle)
    EVT_COMBOBOX(ID_PRESET_CHOOSER, CHushwellDlg::OnPresetSelected)
    EVT_BUTTON(ID_SAVE_PRESET_BUTTON, CHushwellDlg::OnSavePreset)
    EVT_BUTTON(ID_DELETE_PRESET_BUTTON, CHushwellDlg::OnDeletePreset)
wxEND_EVENT_TABLE()

CHushwellDlg::CHushwellDlg()
{
    Init();
}

CHushwellDlg::CHushwellDlg(const PreferenceFiles& preferences, AudioOutput output)
    : audioEngine(output)
{
    Init();
    easyMode = true;
    paused = false;
    customised = false;
    preferenceFiles = preferences;
    askToSaveCustomPreset = true;
    wxString ignored;
    askToSaveCustomPreset = ReadAskToSaveCustomPreset(preferenceFiles, &ignored);
    if (!ignored.empty())
        wxLogWarning(_("The preference file was ignored: %s"), ignored);
    currentPresetName.clear();
    previousPresetName.clear();
}

CHushwellDlg::~CHushwellDlg()
{
    // The tray icon goes first: it must not outlive the window it shows; nor may the
    // media controls.
    trayIcon.reset();
    mprisPlayer.reset();
    sleepClock.Stop();
    settingsClock.Stop();
    userContentWatch.reset();
}

void CHushwellDlg::Init()
{
    mainSizer = nullptr;
    logoButton = nullptr;
    presetChooser = nullptr;
    playPauseLabel = nullptr;
    playPauseButton = nullptr;
    masterVolumeSlider = nullptr;
    modeButton = nullptr;
    clusterRowSizer = nullptr;
    clusterLists.fill(nullptr);
    clusterVolumeSliders.fill(nullptr);
    buttonRowSizer = nullptr;
    clearAllButton = nullptr;
    deletePresetButton = nullptr;
    savePresetButton = nullptr;
    helpButton = nullptr;
    closeButton = nullptr;
    masterVolumePanel = nullptr;
    clusterPanels.fill(nullptr);
    easyMode = true;
    paused = false;
    customised = false;
    askToSaveCustomPreset = true;
    initialised = false;
    statePublished = false;
    publishedPaused = false;
    publishedSleepLeft = -1;
    publishedOutputGone = false;
    outputGone = false;
    closing = false;
    sessionEnding = false;
    trayInstalled = false;
    settingsClock.SetOwner(this, ID_SETTINGS_CLOCK);

    // Escape is bound to no button: a stray key press must not close the player.
    SetEscapeId(wxID_NONE);

    audioEngine.SetReporter([this](AudioReportKind kind, const std::string& caption, const std::string& text) {
        ShowAudioReport(kind, caption, text);
    });
    // Told on the sound layer's thread; dealt with here, on the window's. A window
    // destroyed meanwhile takes its pending calls with it.
    audioEngine.SetFailureNotice([this] { CallAfter(&CHushwellDlg::OnPlaybackFailures); });

    // Put in the tray by InstallTray.
    trayIcon = std::make_unique<CTrayIcon>(this);

    InitDesktopServices();
}

bool CHushwellDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                          const wxPoint& pos, const wxSize& size, long style)
{
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, wxS("dialog"));

    CreateControls();
    modalDialogs = std::make_unique<CModalDialogWatch>([this] { OnModalDialogEnded(); });

    // Ctrl+Q quits through the closing sequence, Ctrl+W puts the window away, and the
    // keyboard's media keys act while the window has the focus (the desktop hands them
    // to the media controls otherwise).
    wxAcceleratorEntry entries[] = {
        {wxACCEL_ALT, 'P', ID_PLAY_PAUSE_BUTTON},
        {wxACCEL_ALT, 'H', wxID_HELP},
        {wxACCEL_NORMAL, WXK_F1, wxID_HELP},
        {wxACCEL_CTRL, 'Q', wxID_EXIT},
        {wxACCEL_CTRL, 'W', ID_HIDE_WINDOW},
        {wxACCEL_NORMAL, WXK_MEDIA_PLAY_PAUSE, ID_PLAY_PAUSE_BUTTON},
        {wxACCEL_CTRL, ',', wxID_PREFERENCES},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(entries)), entries));

    SetTabOrder();

    // Fitted to the whole layout; the modes refit it to theirs and set the minimum size.
    if (GetSizer())
        GetSizer()->Fit(this);
    SetIcon(GetIconResource(wxS("Hushwell.ico")));
    Centre(wxBOTH);
    return true;
}

void CHushwellDlg::CreateControls()
{
    // The skin's paper and text colours, not the theme's: the skin is light or dark as
    // the desktop prefers, and the theme's text could vanish on it.
    const wxColour paper = Skin().paper;
    SetBackgroundColour(paper);
    SetForegroundColour(Skin().text);

    // Every button is a bare bitmap: no frame, no relief, the window's paper behind it.
    auto makeBitmapButton = [this, &paper](wxWindowID id, const wxString& normal, long style) {
        auto* button = new wxBitmapButton(this, id, GetBitmapBundleResource(normal), wxDefaultPosition,
                                          wxDefaultSize, style, wxDefaultValidator,
                                          wxS("button"));
        button->SetBackgroundColour(paper);
        MakeBareButton(button);
        return button;
    };

    mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(mainSizer);

    // ---- Top band: logo, preset chooser over the transport row, small-button column.
    auto* topRow = new wxBoxSizer(wxHORIZONTAL);
    mainSizer->Add(topRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    logoButton = makeBitmapButton(ID_LOGO_BUTTON, wxS("HushwellLogo.bmp"),
                                  wxBU_EXACTFIT | wxNO_BORDER);
    logoButton->SetToolTip(_("About Hushwell: its version, credits and licence."));
    SetAccessibleName(logoButton, _("About Hushwell"));
    // The logo has no focused face of its own: a ring in the skin's accent instead.
    ShowFocusRing(logoButton, Skin().accent, Skin().paper);
    topRow->Add(logoButton, 0, wxEXPAND | wxLEFT, 10);

    topRow->Add(20, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* topGrid = new wxGridBagSizer(0, 0);
    topGrid->SetEmptyCellSize(wxSize(10, 20));
    // Horizontal centring means nothing to an item of a horizontal row (wx rejects the
    // flag there); the row centres the whole band instead.
    topRow->Add(topGrid, 0, wxALL, 5);

    auto* presetRow = new wxBoxSizer(wxHORIZONTAL);
    topGrid->Add(presetRow, wxGBPosition(0, 0), wxGBSpan(1, 3), wxEXPAND | wxALL, 5);
    auto* presetsLabel = new wxStaticText(this, wxID_STATIC, _("Presets:"), wxDefaultPosition,
                                          wxDefaultSize, 0, wxS("staticText"));
    presetsLabel->SetForegroundColour(Skin().text);
    presetRow->Add(presetsLabel, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 5);
    presetRow->Add(10, 10, 0, 0, 0);
    presetChooser = new wxComboBox(this, ID_PRESET_CHOOSER, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, 0, nullptr,
                                   wxCB_DROPDOWN | wxCB_READONLY | wxCB_SORT,
                                   wxDefaultValidator, wxS("comboBox"));
    presetChooser->SetToolTip(_("Choose a preset: a ready-made mix of sounds."));
    SetAccessibleName(presetChooser, _("Presets"));
    HideTextCaret(presetChooser);
    SetSkinTextColours(presetChooser, Skin().text, Skin().paper);
    ShowFocusRing(presetChooser, Skin().accent, Skin().paper);
    presetRow->Add(presetChooser, 1, wxFIXED_MINSIZE | wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM,
                   5);

    auto* smallButtonColumn = new wxBoxSizer(wxVERTICAL);
    topGrid->Add(smallButtonColumn, wxGBPosition(0, 4), wxGBSpan(2, 1), 0, 0);
    smallButtonColumn->Add(5, 5, 0, 0, 0);
    const int smallFlags = wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP;

    // The small buttons draw no frame: wxBORDER_NONE is what a frameless bitmap button
    // takes on GTK.
    closeButton = makeBitmapButton(ID_CLOSE_BUTTON, wxS("close.bmp"), wxBORDER_NONE);
    closeButton->SetBitmapPressed(GetBitmapBundleResource(wxS("close_pressed.bmp")));
    closeButton->SetBitmapFocus(GetBitmapBundleResource(wxS("close_focused.bmp")));
    closeButton->SetToolTip(_("Quit Hushwell."));
    SetAccessibleName(closeButton, _("Close"));
    smallButtonColumn->Add(closeButton, 0, smallFlags, 5);

    helpButton = makeBitmapButton(ID_HELP_BUTTON, wxS("help.bmp"), wxBORDER_NONE);
    helpButton->SetBitmapPressed(GetBitmapBundleResource(wxS("help_pressed.bmp")));
    helpButton->SetBitmapFocus(GetBitmapBundleResource(wxS("help_focused.bmp")));
    helpButton->SetToolTip(_("Open the Hushwell help."));
    SetAccessibleName(helpButton, _("Help"));
    smallButtonColumn->Add(helpButton, 0, smallFlags, 5);

    // Created with the Advanced-mode face; the start-up switch to Easy mode replaces it.
    modeButton = makeBitmapButton(ID_MODE_BUTTON, wxS("easy.bmp"), wxBORDER_NONE);
    modeButton->SetBitmapPressed(GetBitmapBundleResource(wxS("easy_pressed.bmp")));
    modeButton->SetBitmapFocus(GetBitmapBundleResource(wxS("easy_focused.bmp")));
    smallButtonColumn->Add(modeButton, 0, smallFlags, 5);

    smallButtonColumn->AddStretchSpacer(1);

    // ---- Transport row (play/pause with its label, master volume) goes into this sizer.
    auto* transportRow = new wxBoxSizer(wxHORIZONTAL);
    topGrid->Add(transportRow, wxGBPosition(1, 0), wxGBSpan(1, 3), wxEXPAND | wxLEFT | wxRIGHT,
                 0);
    CreateTransportRow(transportRow);

    // The grid knows its columns only once it has measured its cells.
    topGrid->CalcMin();
    topGrid->AddGrowableCol(4);

    // ---- Cluster band (Advanced mode): clusterRowSizer with the three cluster panels.
    CreateClusterBand();

    // ---- Button band (Advanced mode): buttonRowSizer with Clear All, Delete and Save.
    CreateButtonBand();
}

void CHushwellDlg::SetTabOrder()
{
    // Focus cycles through the top band, then each cluster's list and slider, then the
    // button band, and ends on the logo. Looked up by id, so controls that are not
    // built are simply skipped.
    const wxWindowID order[] = {
        ID_PRESET_CHOOSER, ID_PLAY_PAUSE_BUTTON, ID_MASTER_VOLUME_PANEL, ID_MODE_BUTTON,
        ID_HELP_BUTTON, ID_CLOSE_BUTTON, ID_VOICES_PANEL, ID_MUSIC_PANEL,
        ID_SOUND_EFFECTS_PANEL, ID_CLEAR_ALL_BUTTON, ID_DELETE_PRESET_BUTTON,
        ID_SAVE_PRESET_BUTTON, ID_LOGO_BUTTON,
    };
    wxWindow* previous = nullptr;
    for (wxWindowID id : order) {
        wxWindow* window = FindWindow(id);
        if (!window || window->GetParent() != this)
            continue;
        if (previous)
            window->MoveAfterInTabOrder(previous);
        previous = window;
    }

    // Within each cluster panel the slider follows the list.
    const std::pair<wxWindowID, wxWindowID> listThenSlider[] = {
        {ID_VOICES_LIST, ID_VOICES_VOLUME},
        {ID_MUSIC_LIST, ID_MUSIC_VOLUME},
        {ID_SOUND_EFFECTS_LIST, ID_SOUND_EFFECTS_VOLUME},
    };
    for (const auto& [listId, sliderId] : listThenSlider) {
        wxWindow* list = FindWindow(listId);
        wxWindow* slider = FindWindow(sliderId);
        if (list && slider && list->GetParent() == slider->GetParent())
            slider->MoveAfterInTabOrder(list);
    }
}

void CHushwellDlg::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();  // the toolkit's own validator transfer
    if (initialised)
        return;  // later shows (after a hide) repeat nothing
    initialised = true;

    wxTheApp->SetTopWindow(this);

    const bool presetsLoaded = LoadPresets();
    if (!presetsLoaded)
        wxMessageBox(_("Failed to load any presets. \nClick \"Advanced\" button to configure."), _("Hushwell"),
                     wxOK | wxICON_ERROR);

    masterVolumeSlider->SetRange(0, 10);
    FillClusterLists();
    // On failure the engine has told the user why; the window goes, the rest still runs
    // and its audio calls fail with their own reports.
    if (!audioEngine.Initialize()) {
        // Nothing of the window may run once it is on its way out.
        Destroy();
        return;
    }
    // No sound server yet (a login that starts it later): the tray says so until it is there.
    outputGone = audioEngine.OutputGone();

    // There is no system menu to extend here: the About box is reached through the
    // logo and the standard About command.

    if (presetsLoaded) {
        const int remembered = ReadEasyModeSettings();
        int shown = remembered;
        if (shown == wxNOT_FOUND) {
            presetChooser->SetSelection(0);
            shown = 0;
        }
        const CPreset* preset = PresetAt(shown);
        if (preset && ApplyPreset(preset)) {
            currentPresetName = presetChooser->GetString(static_cast<unsigned>(shown));
            previousPresetName = currentPresetName;
        } else {
            for (wxSlider* slider : clusterVolumeSliders)
                slider->SetValue(10);
        }
        if (remembered == wxNOT_FOUND) {
            masterVolumeSlider->SetValue(5);
            audioEngine.SetMasterVolume(5);
        }
    } else {
        // Nothing to apply: the cluster volumes stay at 0 until the user sets them.
        masterVolumeSlider->SetValue(5);
        audioEngine.SetMasterVolume(5);
    }

    EnterEasyMode();
    // The mode and the place of the last run. Create centred the whole layout; the
    // layout shrunk to is centred again, at whatever scale the screen has, unless the
    // last run's place is still on a screen (a Wayland compositor places windows
    // itself and tells nobody where: there this never applies).
    if (ReadPreference(wxS("AdvancedMode"), 0, preferenceFiles) != 0) {
        easyMode = false;
        EnterAdvancedMode();
    }
    const wxPoint place(static_cast<int>(ReadPreference(wxS("WindowX"), -1, preferenceFiles)),
                        static_cast<int>(ReadPreference(wxS("WindowY"), -1, preferenceFiles)));
    if (place.x >= 0 && place.y >= 0 && wxDisplay::GetFromPoint(place) != wxNOT_FOUND)
        Move(place);
    else
        Centre(wxBOTH);
    presetChooser->SetFocus();
    // What the file says now is what the periodic save compares with.
    settingsWritten = CurrentSettingsText();
    // Last, once the mix has started: GTK's tray icon takes about as long to make as
    // the whole window, and the first sound need not wait for it.
    InstallTray();
}

void CHushwellDlg::OnClose(wxCloseEvent&)
{
    // A close is never vetoed. A second request while the first is still asking (the
    // tray's Exit during the save question) must not run the sequence twice.
    if (closing)
        return;
    // Destroying the window now would free a dialog (and the window it belongs to) under
    // its own modal loop. The dialogs are cancelled, innermost first, and the close
    // follows once the last has returned; the mix is then handled as at any close.
    if (modalDialogs && modalDialogs->AnyOpen()) {
        closeWaiting = true;
        modalDialogs->EndInnermost();
        return;
    }
    closeWaiting = false;
    closing = true;
    if (!PrepareForExit()) {
        // Cancel in the save question: Hushwell goes on with the mix as it was.
        closing = false;
        return;
    }
    Destroy();
}

void CHushwellDlg::OnModalDialogEnded()
{
    if (!closeWaiting)
        return;
    // From the event loop: the dialog's ShowModal, and whatever called it, return first.
    CallAfter([this] {
        if (!closeWaiting || closing)
            return;
        if (modalDialogs->AnyOpen())
            modalDialogs->EndInnermost();
        else
            Close(true);
    });
}

void CHushwellDlg::CloseForSession()
{
    sessionEnding = true;
    // A question left open would hold the closing; cancelled, it lets the closing on.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog != this && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    }
    if (closing)
        return;  // the sequence under way goes on without asking
    CallAfter([this] { Close(true); });
}

void CHushwellDlg::OnClose(wxCommandEvent&)
{
    Close(true);
}

bool CHushwellDlg::PrepareForExit()
{
    const int saved = AskToSaveCustomPreset();
    if (saved == saveQuestionCancelled)
        return false;
    if (saved != wxNOT_FOUND)
        presetChooser->SetSelection(saved);
    settingsClock.Stop();
    // The lists stop following the user's folders: their records are released below.
    StopWatchingUserContent();

    // A mix saved just now is remembered by its new name; one not saved by the preset
    // it started from.
    WriteEasyModeSettings();
    // A failed write is not reported: the next start reads what was stored before.
    std::map<wxString, long> remembered = {{wxS("AskToSaveCustomPreset"), askToSaveCustomPreset ? 1 : 0},
                                           {wxS("AdvancedMode"), easyMode ? 0 : 1}};
    // A place is known only where the display server tells it (X11, not Wayland).
    if (IsShown() && !IsIconized() && wxGetDisplayInfo().type == wxDisplayX11) {
        const wxPoint place = GetPosition();
        remembered[wxS("WindowX")] = place.x;
        remembered[wxS("WindowY")] = place.y;
    }
    WritePreferences(remembered, preferenceFiles);

    for (unsigned i = 0; i < presetChooser->GetCount(); ++i)
        presetChooser->SetClientObject(i, nullptr);
    // The tracks are not stopped one by one: the engine's shutdown ends all sound. The
    // records must go before it does, and nothing of the mix may run after this.
    for (wxListBox* list : clusterLists) {
        for (unsigned i = 0; i < list->GetCount(); ++i)
            list->SetClientObject(i, nullptr);
    }
    return true;
}

void CHushwellDlg::OnHelp(wxCommandEvent&)
{
    if (CAppServices* services = GetAppServices())
        services->ShowHelp();
}

void CHushwellDlg::OnIconize(wxIconizeEvent& event)
{
    event.Skip();
    // Minimising hides the window into the tray, but only where a tray exists to bring
    // it back; without one the window minimises as usual.
    if (event.IsIconized() && HasTray()) {
        wxCommandEvent hideRequest(HUSHWELL_HIDE_REQUEST, GetId());
        hideRequest.SetEventObject(this);
        GetEventHandler()->AddPendingEvent(hideRequest);
    }
}

void CHushwellDlg::InstallTray()
{
    if (trayInstalled)
        return;
    trayInstalled = true;
    wxString iconFolder;
    if (!wxGetEnv(wxS("XDG_RUNTIME_DIR"), &iconFolder) || !wxIsAbsolutePath(iconFolder))
        iconFolder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Cache);
    trayIcon->Install(GetIconResource(wxS("Hushwell.ico")), iconFolder + wxS("/Hushwell-icons"));
}

bool CHushwellDlg::HasTray() const
{
    return trayIcon && trayIcon->IsShown();
}

void CHushwellDlg::HideToTrayOrMinimise()
{
    if (HasTray())
        Hide();
    else
        Iconize(true);
}

void CHushwellDlg::OnHideWindow(wxCommandEvent&)
{
    HideToTrayOrMinimise();
}

void CHushwellDlg::OnHideRequest(wxCommandEvent&)
{
    Hide();
    // A window hidden while minimised would come back minimised at its next show; the
    // tray's show must bring back a normal window.
    if (IsIconized())
        Iconize(false);
}
