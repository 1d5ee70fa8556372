#pragma once
// The icon in the notification area: the way back to the main window after a minimise
// hid it, a second way to quit, play/pause and the sleep timer without opening the
// window, and a tooltip that says what plays. Runs on the user-interface thread.
// One of three forms, chosen when it is installed: a StatusNotifierItem where the
// desktop has a StatusNotifierWatcher, the XEmbed icon where only an XEmbed tray
// exists, and none at all (the window then minimises as usual). The same menu,
// tooltip and commands in each.

#include <memory>

#include <wx/bmpbndl.h>
#include <wx/longlong.h>
#include <wx/taskbar.h>

class CHushwellDlg;
class CStatusNotifierTray;
class wxMenu;

class CTrayIcon : public wxTaskBarIcon {
    wxDECLARE_EVENT_TABLE();

public:
    enum {
        ID_MENU_SHOW = 10001,
        ID_MENU_EXIT = 10002,
        ID_MENU_PLAY_PAUSE = 10003,
        ID_MENU_SLEEP_OFF = 10004,  // then one id per choice of sleepChoices, in order
        ID_MENU_SLEEP_LAST = 10009,
        ID_MENU_PREFERENCES = 10010,
    };
    // The sleep timer's choices in minutes, 0 for off.
    static constexpr int sleepChoices[] = {0, 15, 30, 45, 60, 90};

    enum class Form { None, StatusNotifier, XEmbed };

    explicit CTrayIcon(CHushwellDlg* owner);
    ~CTrayIcon() override;

    // Shows the icon in the form the desktop offers. `iconFolder` is where the
    // StatusNotifierItem's image is written for the desktop to read.
    void Install(const wxIcon& icon, const wxString& iconFolder);
    Form GetForm() const { return form; }
    // Whether the desktop shows the icon, so that a hidden window can come back. An
    // XEmbed icon is shown while a tray manager runs (one may start after Hushwell).
    bool IsShown() const;

    void OnMenuShow(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnMenuPlayPause(wxCommandEvent& event);
    void OnMenuSleepTimer(wxCommandEvent& event);
    void OnMenuPreferences(wxCommandEvent& event);
    void OnLeftDoubleClick(wxTaskBarIconEvent& event);
    void OnLeftClick(wxTaskBarIconEvent& event);

    // The menu the toolkit shows on a right click (public so that it can be read).
    wxMenu* CreatePopupMenu() override;

    // The tooltip: whether the mix plays, the preset shown, the minutes the sleep
    // timer has left (-1 when it is off, 0 while it fades out), and whether no sound
    // output answers (the sound server went away; the mix is heard once it is back).
    void ShowState(bool paused, const wxString& preset, int sleepMinutesLeft, bool noOutput = false);
    const wxString& GetToolTip() const { return toolTip; }

private:
    CHushwellDlg* owner;  // not owned
    wxLongLong lastClickMs;
    wxString toolTip;
    // Made once and given again with every new tooltip: the toolkit turns each new image
    // it is given into a new pixel buffer that it never frees.
    wxBitmapBundle icon;
    Form form = Form::None;
    std::unique_ptr<CStatusNotifierTray> notifier;
};
