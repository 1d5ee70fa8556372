#pragma once
// The tray icon as a StatusNotifierItem: the form KDE Plasma, GNOME (with its
// AppIndicator extension), Wayland desktops and most others show. Through
// libayatana-appindicator, which exports the item and its menu over D-Bus. Made only
// when a StatusNotifierWatcher is on the session bus. UI thread only (GLib's main
// context, which under GTK is the user-interface thread).

#include <functional>
#include <memory>

#include <wx/string.h>

class wxEvtHandler;
class wxIcon;
class wxMenu;
typedef struct _AppIndicator AppIndicator;

class CStatusNotifierTray {
public:
    // Whether a StatusNotifierWatcher owns its name on the session bus right now.
    static bool WatcherPresent();

    // `makeMenu` builds the menu (the same one the XEmbed icon pops up); its commands
    // go to `commands`; `showCommand` is the menu's "Show Hushwell", which a middle
    // click on the item sends too. The icon is written as a PNG under `iconFolder`, where the
    // desktop's host reads it.
    CStatusNotifierTray(const wxIcon& icon, const wxString& iconFolder, std::function<wxMenu*()> makeMenu,
                        wxEvtHandler* commands, int showCommand);
    ~CStatusNotifierTray();
    CStatusNotifierTray(const CStatusNotifierTray&) = delete;
    CStatusNotifierTray& operator=(const CStatusNotifierTray&) = delete;

    // The item's title, which hosts show as its tooltip.
    void SetToolTip(const wxString& text);
    // The menu built again, for a state it shows (Play or Pause, the sleep timer).
    void RebuildMenu();

private:
    AppIndicator* indicator = nullptr;
    std::function<wxMenu*()> makeMenu;
    wxEvtHandler* commands;  // not owned
    int showCommand;
    std::unique_ptr<wxMenu> menu;
};
