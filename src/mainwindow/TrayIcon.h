#pragma once
// The icon in the notification area: the way back to the main window after a minimise
// hid it, and a second way to quit. Runs on the user-interface thread.

#include <wx/longlong.h>
#include <wx/taskbar.h>

class CHushwellDlg;
class wxMenu;

class CTrayIcon : public wxTaskBarIcon {
    wxDECLARE_EVENT_TABLE();

public:
    enum { ID_MENU_SHOW = 10001, ID_MENU_EXIT = 10002 };

    explicit CTrayIcon(CHushwellDlg* owner);
    ~CTrayIcon() override;

    void OnMenuShow(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnLeftDoubleClick(wxTaskBarIconEvent& event);
    void OnLeftClick(wxTaskBarIconEvent& event);

protected:
    wxMenu* CreatePopupMenu() override;

private:
    CHushwellDlg* owner;  // not owned
    wxLongLong lastClickMs;
};
