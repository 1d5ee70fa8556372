#include "TrayIcon.h"

#include "HushwellDlg.h"

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/time.h>

wxBEGIN_EVENT_TABLE(CTrayIcon, wxTaskBarIcon)
    EVT_MENU(CTrayIcon::ID_MENU_SHOW, CTrayIcon::OnMenuShow)
    EVT_MENU(CTrayIcon::ID_MENU_EXIT, CTrayIcon::OnMenuExit)
    EVT_TASKBAR_LEFT_DCLICK(CTrayIcon::OnLeftDoubleClick)
    EVT_TASKBAR_LEFT_DOWN(CTrayIcon::OnLeftClick)
wxEND_EVENT_TABLE()

CTrayIcon::CTrayIcon(CHushwellDlg* owner) : owner(owner), lastClickMs(0) {}

CTrayIcon::~CTrayIcon() = default;

wxMenu* CTrayIcon::CreatePopupMenu()
{
    auto* menu = new wxMenu;
    menu->Append(ID_MENU_SHOW, wxS("&Show Hushwell"), wxEmptyString);
    menu->AppendSeparator();
    menu->Append(ID_MENU_EXIT, wxS("E&xit"), wxEmptyString);
    return menu;
}

void CTrayIcon::OnMenuShow(wxCommandEvent&)
{
    owner->Show(true);
}

void CTrayIcon::OnMenuExit(wxCommandEvent&)
{
    owner->Close(true);
}

void CTrayIcon::OnLeftDoubleClick(wxTaskBarIconEvent&)
{
    wxCommandEvent show(wxEVT_MENU, ID_MENU_SHOW);
    OnMenuShow(show);
}

void CTrayIcon::OnLeftClick(wxTaskBarIconEvent&)
{
    // GTK reports every left click alone and, when nobody takes it, passes it on as a
    // double click. A single click must do nothing, so clicks are taken here and two
    // within the desktop's double-click time make the double click.
    const wxLongLong now = wxGetUTCTimeMillis();
    int interval = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    if (interval <= 0)
        interval = 400;
    if (lastClickMs != 0 && now - lastClickMs <= interval) {
        lastClickMs = 0;
        wxCommandEvent show(wxEVT_MENU, ID_MENU_SHOW);
        OnMenuShow(show);
        return;
    }
    lastClickMs = now;
}
