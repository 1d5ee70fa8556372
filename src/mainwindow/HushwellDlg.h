#pragma once
// The main window: the top band (logo, preset chooser, transport row, close, help and
// mode buttons) and, in Advanced mode, the cluster band and the button band below it.
// Every user action arrives here through the static event table. All of it runs on the
// user-interface thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/timer.h>

#include "AudioEngine.h"
#include "Preferences.h"
#include "SleepTimer.h"

class wxBitmapButton;
class wxBoxSizer;
class wxComboBox;
class wxIconizeEvent;
class wxListBox;
class wxSlider;
class wxStaticText;
class CListPanel;
class CMprisPlayer;
class CMasterVolumePanel;
class CTrayIcon;
class CFolderWatch;
class CModalDialogWatch;
struct CPreset;
struct ClusterListEntry;

// Sent to the window (with its own id) to hide it; the minimise request turns into this.
wxDECLARE_EVENT(HUSHWELL_HIDE_REQUEST, wxCommandEvent);

class CHushwellDlg : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(CHushwellDlg);
    wxDECLARE_EVENT_TABLE();

public:
    // Window ids.
    enum {
        ID_CHUSHWELLDLG = 10000,
        ID_LOGO_BUTTON = 10002,
        ID_PLAY_PAUSE_LABEL = 10005,
        ID_CLEAR_ALL_BUTTON = 10006,
        ID_PRESET_CHOOSER = 10007,
        ID_PLAY_PAUSE_BUTTON = 10008,
        ID_MASTER_VOLUME_SLIDER = 10009,
        ID_HELP_BUTTON = 10011,
        ID_MODE_BUTTON = 10012,
        ID_VOICES_LIST = 10013,
        ID_VOICES_VOLUME = 10014,
        ID_MUSIC_LIST = 10015,
        ID_MUSIC_VOLUME = 10016,
        ID_SOUND_EFFECTS_LIST = 10017,
        ID_SOUND_EFFECTS_VOLUME = 10018,
        ID_DELETE_PRESET_BUTTON = 10019,
        ID_SAVE_PRESET_BUTTON = 10020,
        ID_MASTER_VOLUME_PANEL = 10028,
        ID_VOICES_PANEL = 10029,
        ID_MUSIC_PANEL = 10030,
        ID_SOUND_EFFECTS_PANEL = 10031,
        ID_SLEEP_CLOCK = 10032,
        ID_SETTINGS_CLOCK = 10033,
        ID_HIDE_WINDOW = 10034,
        ID_CLOSE_BUTTON = 2,
    };

    // Creation by class name.
    CHushwellDlg();
    // Sets up the mix state and reads the preferences from the given store; Create
    // makes the window.
    explicit CHushwellDlg(const PreferenceFiles& preferences, AudioOutput output = AudioOutput::Device);
    ~CHushwellDlg() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos, const wxSize& size, long style);

    // The skin: a bitmap of the Resources folder by its exact file name, read from disk
    // at every call (null for names that are not part of the skin), and the application
    // icon for "Hushwell.ico": drawn from Resources/Hushwell.svg, else built in.
    wxBitmap GetBitmapResource(const wxString& name);
    // The same image with its 2x companion ("name@2x.bmp") as one bundle, which the
    // buttons are given so that they are sharp on screens scaled by 2. Empty for names
    // that are not part of the skin.
    wxBitmapBundle GetBitmapBundleResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    // Handlers reached from outside the window as well (the application object, the
    // tray icon).
    void OnHelp(wxCommandEvent& event);
    // Every close request (close box, close button, Exit command, tray icon) ends here.
    void OnClose(wxCloseEvent& event);
    void OnClose(wxCommandEvent& event);
    // The closing sequence: the save question, the settings file, the preference, and
    // the release of the presets and list entries. Nothing of the mix may run after it.
    // False when the user cancelled the save question: nothing was released and the
    // window stays.
    bool PrepareForExit();
    // The session ends (logout, shutdown, a termination signal): the closing sequence
    // without any question, then the window goes. Open modal dialogs are cancelled.
    void CloseForSession();
    // Ctrl+W: to the tray where one shows the icon, else minimised.
    void HideToTrayOrMinimise();
    // Whether a notification area shows our icon, so that a hidden window can come back.
    bool HasTray() const;

    bool IsAskingToSaveCustomPreset() const { return askToSaveCustomPreset; }
    CTrayIcon* GetTrayIcon() const { return trayIcon.get(); }
    // Puts Hushwell in the desktop's tray, if it has one; once the window has started
    // its mix, or earlier for a start that should go to the tray. Repeats nothing.
    void InstallTray();

    // Play/pause toggle: the button, Alt+P, the tray, the media controls and a second
    // start of the application.
    void OnPlayPause(wxCommandEvent& event);

    // The desktop beyond the window (HushwellDlgDesktop.cpp). The sleep timer: after
    // `minutes` the mix fades out over ten seconds and pauses; 0 turns it off.
    void SetSleepTimer(int minutes);
    int GetSleepTimerMinutes() const { return sleepTimer.Minutes(); }
    // The name the preset chooser shows, empty when it shows none.
    wxString GetShownPresetName() const;
    // Shown, restored and in front, for a request from outside (the media controls).
    void ShowFromOutside();
    // The media controls' Next and Previous: the chooser's next or previous entry
    // (wrapping around), applied as if chosen by hand.
    void StepPreset(int direction);
    // The master volume set from outside (the media controls), 0..10 as the slider.
    void SetMasterVolumeFromOutside(int volume);
    int GetMasterVolume() const;

    // Preferences (tray menu, Ctrl+,): the save question, start with the desktop, start
    // hidden. Stored in the preference store, never in the settings file.
    void OnPreferences(wxCommandEvent& event);
    // Whether starts keep the window hidden where a tray shows Hushwell.
    bool IsStartingHidden() const;

    // The About box (HushwellDlgAbout.cpp): the logo and the standard About command.
    void OnAbout(wxCommandEvent& event);

    // The mix (HushwellDlgMix.cpp). Applying no preset deselects everything and keeps
    // the cluster volumes.
    bool ApplyPreset(const CPreset* preset);
    bool ApplyPresetCluster(const CPreset& preset, ClusterId cluster);
    // True when an entry started or stopped playing.
    bool UpdateClusterPlayback(ClusterId cluster);
    void SetCustomised(bool customise);
    bool IsFactoryPresetSelected();

    // The preset catalogue (HushwellDlgPresets.cpp). LoadPresets is true when at least
    // one preset was read from the application presets folder; SaveCustomPreset returns
    // the chooser index of the saved preset, or -1 when nothing was saved.
    bool LoadPresets();
    bool ListPresetFiles(const wxString& folder);
    bool ReadListedPresets(const wxString& folder);
    wxString GetUserPresetsFolder() const;
    int SaveCustomPreset();
    // The save question for an unsaved custom mix, when it is to be asked; the chooser
    // index of a preset saved on Yes, -1, or saveQuestionCancelled when the user pressed
    // Cancel (Escape, the title bar's close box): the action is to be given up.
    int AskToSaveCustomPreset();
    static constexpr int saveQuestionCancelled = -2;
    // Whether Delete Preset may act: a stored custom preset is shown, not a custom mix.
    bool CanDeleteShownPreset();

    // The easy-mode settings file (HushwellDlgSettings.cpp). ReadEasyModeSettings
    // returns the chooser index it selected, or -1 when no settings file could be read.
    bool WriteEasyModeSettings();
    int ReadEasyModeSettings();
    wxString GetEasyModeSettingsPath() const;
    // The settings file is also written about two seconds after the preset shown or the
    // master volume changed, so that a crash or a power cut loses at most that much;
    // nothing is written while nothing changed.
    void ScheduleSettingsSave();

    // The modes (HushwellDlgModes.cpp).
    void EnterEasyMode();
    void EnterAdvancedMode();
    void EnableAdvancedControls(bool enable);
    // Each cluster list scrolled so that its first selected entry is in view.
    void ShowFirstSelectedEntries();

    // State the tests and the other parts of the application look at.
    bool IsPaused() const { return paused; }
    bool IsCustomised() const { return customised; }
    bool IsEasyMode() const { return easyMode; }
    const wxString& GetCurrentPresetName() const { return currentPresetName; }
    const wxString& GetPreviousPresetName() const { return previousPresetName; }
    CAudioEngine& GetAudioEngine() { return audioEngine; }
    // While an entry of a preset being applied starts: the words naming the sound and
    // the preset, which go before the engine's report of a failure.
    const wxString& GetFailureContext() const { return playingContext; }

private:
    void Init();
    void CreateControls();
    // The parts of CreateControls (HushwellDlgBands.cpp, HushwellDlgTransport.cpp).
    void CreateTransportRow(wxBoxSizer* transportRow);
    void CreateClusterBand();
    void CreateButtonBand();
    wxBitmapButton* CreateBitmapButton(wxWindowID id, const wxString& normal, const wxString& pressed,
                                       const wxString& focused);
    void SetTabOrder();

    void OnInitDialog(wxInitDialogEvent& event);

    // The sleep timer's clock, the media controls and the state shown outside the
    // window (HushwellDlgDesktop.cpp).
    void InitDesktopServices();
    void TogglePlayback();
    void ScheduleSleepClock(std::int64_t now);
    void OnSleepClock(wxTimerEvent& event);
    void OnIdle(wxIdleEvent& event);
    void PublishPlaybackState();
    static std::int64_t SleepClockNow();
    void OnIconize(wxIconizeEvent& event);
    void OnHideRequest(wxCommandEvent& event);
    void OnHideWindow(wxCommandEvent& event);
    void OnSettingsClock(wxTimerEvent& event);
    // The settings file's text as it would be written now.
    std::string CurrentSettingsText() const;

    // The content library (HushwellDlgContent.cpp): the cluster lists are filled once,
    // from the application's and the user's content trees. The Add functions return
    // whether the folder could be listed.
    void FillClusterLists();
    void ScanContentFolder(wxListBox* list, const wxString& folder);
    bool AddSoundFiles(wxListBox* list, const wxString& folder);
    bool AddPlaylists(wxListBox* list, const wxString& folder);
    bool AddShortcuts(wxListBox* list, const wxString& folder);

    // The user's cluster folders are watched while the window lives: sounds added there
    // join the list, sounds removed leave it as soon as the folder tells. An entry that
    // is selected stays (its track plays what it has and reports on its own) until it
    // is deselected.
    void WatchUserContent();
    void StopWatchingUserContent();
    void OnUserContentChanged(ClusterId cluster);
    void RetireVanishedEntries(ClusterId cluster);
    void SyncUserContent(ClusterId cluster);
    wxString UserContentFolder(ClusterId cluster) const;

    // Selections and volumes (HushwellDlgMix.cpp, HushwellDlgTransport.cpp). A click
    // that changed nothing (a file that failed to play) leaves the mix as it was.
    void OnClusterSelected(ClusterId cluster);
    void OnVoicesSelected(wxCommandEvent& event);
    void OnMusicSelected(wxCommandEvent& event);
    void OnSoundEffectsSelected(wxCommandEvent& event);
    void OnMasterVolume(wxCommandEvent& event);
    void OnVoicesVolume(wxCommandEvent& event);
    void OnMusicVolume(wxCommandEvent& event);
    void OnSoundEffectsVolume(wxCommandEvent& event);
    void OnClearAll(wxCommandEvent& event);
    void OnClusterVolume(ClusterId cluster);
    void OnToggleMode(wxCommandEvent& event);

    // The chooser's actions (HushwellDlgPresets.cpp).
    void OnPresetSelected(wxCommandEvent& event);
    void OnSavePreset(wxCommandEvent& event);
    void OnDeletePreset(wxCommandEvent& event);
    // The chooser index of the entry carrying preset, or wxNOT_FOUND.
    int IndexOfPreset(const CPreset* preset) const;

    // The chooser entry's preset, or null for an entry without one; a cluster list
    // entry's record, or null.
    CPreset* PresetAt(int index) const;
    static ClusterListEntry* EntryAt(wxListBox* list, unsigned index);
    // The custom mix's entry in the chooser, in the user's language.
    static wxString CustomPresetName();
    // How the engine's failures reach the user: message boxes and the error log. While
    // a batch of tracks starts (a preset, a drop, a selection) the boxes are held and the
    // batch's end shows one for all of them, however many tracks failed.
    void ShowAudioReport(AudioReportKind kind, const std::string& caption, const std::string& text);
    class ReportBatch;
    int reportBatchDepth = 0;
    std::vector<wxString> heldReports;
    wxString heldCaption;
    // Files that failed while playing: their entries are deselected, one report tells why.
    void OnPlaybackFailures();

    // Members, in the order of the window's bands. Control pointers are not owning: the
    // controls are children of the window.
    wxBoxSizer* mainSizer;
    wxBitmapButton* logoButton;
    wxComboBox* presetChooser;
    wxStaticText* playPauseLabel;
    wxBitmapButton* playPauseButton;
    wxSlider* masterVolumeSlider;
    wxBitmapButton* modeButton;
    wxBoxSizer* clusterRowSizer;
    std::array<wxListBox*, 3> clusterLists;           // indexed by ClusterId
    std::array<wxSlider*, 3> clusterVolumeSliders;    // indexed by ClusterId
    wxBoxSizer* buttonRowSizer;
    wxBitmapButton* clearAllButton;
    wxBitmapButton* deletePresetButton;
    wxBitmapButton* savePresetButton;
    wxBitmapButton* helpButton;
    wxBitmapButton* closeButton;
    CMasterVolumePanel* masterVolumePanel;
    std::array<CListPanel*, 3> clusterPanels;         // indexed by ClusterId
    std::unique_ptr<CTrayIcon> trayIcon;
    bool trayInstalled;
    std::unique_ptr<CMprisPlayer> mprisPlayer;  // null without a session bus
    CAudioEngine audioEngine;
    CSleepTimer sleepTimer;
    wxTimer sleepClock;
    wxTimer settingsClock;
    std::string settingsWritten;  // the settings file's text as last written by us
    // What the tray and the media controls were last told.
    bool statePublished;
    bool publishedPaused;
    wxString publishedPreset;
    int publishedSleepLeft;
    bool publishedOutputGone;
    // No sound output answers now (told by the engine's notice).
    bool outputGone;

    bool easyMode;
    bool paused;
    bool customised;
    bool askToSaveCustomPreset;
    wxString currentPresetName;
    wxString previousPresetName;

    PreferenceFiles preferenceFiles;  // where askToSaveCustomPreset is read and written

    // The live user folders: their watch (null once closing starts), the paths each
    // cluster list holds from the user's folder, whether a look at the folder is already
    // queued, and whether a vanished entry is still waiting to be deselected before it
    // can leave.
    std::unique_ptr<CFolderWatch> userContentWatch;
    std::array<std::set<std::string>, 3> userEntryPaths;
    std::array<bool, 3> userContentSyncQueued{};
    std::array<bool, 3> vanishedEntriesWaiting{};
    // While a preset is applied, its name; while an entry starts, the words that put a
    // failure report in its place (which sound, of which preset).
    wxString applyingPreset;
    wxString playingContext;
    bool initialised;  // the first init-dialog event has run
    bool closing;      // the closing sequence has run; later close requests only destroy
    // The dialogs open over the window; a close request that arrives under one ends them
    // first and waits (closeWaiting) until the last has returned.
    std::unique_ptr<CModalDialogWatch> modalDialogs;
    bool closeWaiting = false;
    void OnModalDialogEnded();
    bool sessionEnding;  // closing for the session: no question is asked
};
