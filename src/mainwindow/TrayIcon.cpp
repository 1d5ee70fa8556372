#include "TrayIcon.h"

#include "HushwellDlg.h"
#include "StatusNotifierTray.h"

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <iterator>

wxBEGIN_EVENT_TABLE(CTrayIcon, wxTaskBarIcon)
    EVT_MENU(CTrayIcon::ID_MENU_SHOW, CTrayIcon::OnMenuShow)
    EVT_MENU(CTrayIcon::ID_MENU_EXIT, CTrayIcon::OnMenuExit)
    EVT_MENU(CTrayIcon::ID_MENU_PLAY_PAUSE, CTrayIcon::OnMenuPlayPause)
    EVT_MENU(CTrayIcon::ID_MENU_PREFERENCES, CTrayIcon::OnMenuPreferences)
    EVT_MENU_RANGE(CTrayIcon::ID_MENU_SLEEP_OFF, CTrayIcon::ID_MENU_SLEEP_LAST, CTrayIcon::OnMenuSleepTimer)
    EVT_TASKBAR_LEFT_DCLICK(CTrayIcon::OnLeftDoubleClick)
    EVT_TASKBAR_LEFT_DOWN(CTrayIcon::OnLeftClick)
wxEND_EVENT_TABLE()

static_assert(CTrayIcon::ID_MENU_SLEEP_LAST - CTrayIcon::ID_MENU_SLEEP_OFF + 1
              == std::size(CTrayIcon::sleepChoices));

CTrayIcon::CTrayIcon(CHushwellDlg* owner) : owner(owner), lastClickMs(0), toolTip(wxS("Hushwell")) {}

CTrayIcon::~CTrayIcon()
{
    notifier.reset();
    if (IsIconInstalled())
        RemoveIcon();
}

void CTrayIcon::Install(const wxIcon& image, const wxString& iconFolder)
{
    if (CStatusNotifierTray::WatcherPresent()) {
        notifier = std::make_unique<CStatusNotifierTray>(
            image, iconFolder, [this] { return CreatePopupMenu(); }, this, ID_MENU_SHOW);
        notifier->SetToolTip(toolTip);
        form = Form::StatusNotifier;
        return;
    }
    // XEmbed is an X11 protocol: a Wayland session has no such tray.
    if (wxGetDisplayInfo().type == wxDisplayX11) {
        icon = wxBitmapBundle(image);
        SetIcon(icon, toolTip);
        form = Form::XEmbed;
    }
}

bool CTrayIcon::IsShown() const
{
    if (form == Form::XEmbed)
        return wxTaskBarIcon::IsAvailable();
    return form == Form::StatusNotifier;
}

wxMenu* CTrayIcon::CreatePopupMenu()
{
    auto* menu = new wxMenu;
    // What a click does now, as on the window's own button.
    menu->Append(ID_MENU_PLAY_PAUSE, owner->IsPaused() ? _("Play") : _("Pause"), wxEmptyString);

    auto* sleep = new wxMenu;
    for (std::size_t i = 0; i < std::size(sleepChoices); ++i) {
        const int minutes = sleepChoices[i];
        const wxString label = minutes == 0 ? wxString(_("Off")) : wxString::Format(wxPLURAL("%d minute", "%d minutes", minutes), minutes);
        sleep->AppendRadioItem(ID_MENU_SLEEP_OFF + static_cast<int>(i), label);
        if (minutes == owner->GetSleepTimerMinutes())
            sleep->Check(ID_MENU_SLEEP_OFF + static_cast<int>(i), true);
    }
    menu->AppendSubMenu(sleep, _("Sleep Timer"));
    menu->AppendSeparator();

    menu->Append(ID_MENU_SHOW, _("&Show Hushwell"), wxEmptyString);
    menu->Append(ID_MENU_PREFERENCES, _("&Preferences..."), wxEmptyString);
    menu->AppendSeparator();
    menu->Append(ID_MENU_EXIT, _("E&xit"), wxEmptyString);
    return menu;
}

void CTrayIcon::ShowState(bool paused, const wxString& preset, int sleepMinutesLeft, bool noOutput)
{
    wxString text = wxS("Hushwell\n");
    text += paused ? _("Paused") : _("Playing");
    if (!preset.empty())
        text += wxS(": ") + preset;
    if (sleepMinutesLeft == 0)
        text += _("\nSleep timer: fading out");
    else if (sleepMinutesLeft > 0)
        text += wxString::Format(wxPLURAL("\nSleep timer: %d minute left", "\nSleep timer: %d minutes left",
                                          sleepMinutesLeft),
                                 sleepMinutesLeft);
    if (noOutput)
        text += _("\nNo sound output: waiting for the sound server");
    if (text == toolTip)
        return;
    toolTip = text;
    if (notifier) {
        notifier->SetToolTip(toolTip);
        // The menu shows Play or Pause and the timer's choice: built again with them.
        notifier->RebuildMenu();
    }
    if (!IsIconInstalled())
        return;
    if (!icon.IsOk())
        icon = wxBitmapBundle(owner->GetIconResource(wxS("Hushwell.ico")));
    SetIcon(icon, toolTip);
}

void CTrayIcon::OnMenuShow(wxCommandEvent&)
{
    owner->Show(true);
    // Hidden from a minimised state on another desktop's terms, it comes back whole.
    if (owner->IsIconized())
        owner->Iconize(false);
}

void CTrayIcon::OnMenuPreferences(wxCommandEvent& event)
{
    // From the window, so that the dialog has a parent the desktop knows.
    owner->Show(true);
    owner->OnPreferences(event);
}

void CTrayIcon::OnMenuExit(wxCommandEvent&)
{
    owner->Close(true);
}

void CTrayIcon::OnMenuPlayPause(wxCommandEvent& event)
{
    owner->OnPlayPause(event);
}

void CTrayIcon::OnMenuSleepTimer(wxCommandEvent& event)
{
    owner->SetSleepTimer(sleepChoices[event.GetId() - ID_MENU_SLEEP_OFF]);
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
