#include "StatusNotifierTray.h"

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace {

const char* const watcherName = "org.kde.StatusNotifierWatcher";
const char* const iconName = "hushwell-tray";

} // namespace

bool CStatusNotifierTray::WatcherPresent()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", watcherName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

CStatusNotifierTray::CStatusNotifierTray(const wxIcon& icon, const wxString& iconFolder,
                                         std::function<wxMenu*()> makeMenu_, wxEvtHandler* commands_,
                                         int showCommand_)
    : makeMenu(std::move(makeMenu_)), commands(commands_), showCommand(showCommand_)
{
    // The host reads the icon by name from a folder of ours: the application's own
    // image, wherever Hushwell is installed or built.
    {
        wxLogNull quiet;
        if (!wxDirExists(iconFolder))
            wxFileName::Mkdir(iconFolder, 0700, wxPATH_MKDIR_FULL);
        wxBitmap bitmap;
        bitmap.CopyFromIcon(icon);
        bitmap.ConvertToImage().SaveFile(iconFolder + wxS("/") + iconName + wxS(".png"), wxBITMAP_TYPE_PNG);
    }
    const wxScopedCharBuffer folder = iconFolder.utf8_str();
    indicator = app_indicator_new_with_path("hushwell", iconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                            folder.data());
    app_indicator_set_title(indicator, "Hushwell");
    RebuildMenu();
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
}

CStatusNotifierTray::~CStatusNotifierTray()
{
    if (indicator) {
        app_indicator_set_secondary_activate_target(indicator, nullptr);
        app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator);
    }
}

void CStatusNotifierTray::SetToolTip(const wxString& text)
{
    if (indicator)
        app_indicator_set_title(indicator, text.utf8_str());
}

void CStatusNotifierTray::RebuildMenu()
{
    if (!indicator || !makeMenu)
        return;
    std::unique_ptr<wxMenu> built(makeMenu());
    if (!built)
        return;
    // The menu belongs to no window: its commands are handed to the icon's handler.
    wxEvtHandler* target = commands;
    built->Bind(wxEVT_MENU, [target](wxCommandEvent& event) {
        wxCommandEvent command(wxEVT_MENU, event.GetId());
        target->ProcessEvent(command);
    });
    GtkWidget* gtkMenu = built->m_menu;
    gtk_widget_show_all(gtkMenu);
    // The library looks for the middle click's item in the new menu; the old menu's
    // item must be gone from it first.
    app_indicator_set_secondary_activate_target(indicator, nullptr);
    app_indicator_set_menu(indicator, GTK_MENU(gtkMenu));
    // A left click opens this menu (the library offers nothing else); a middle click,
    // the item's secondary activation, shows the window as a double click does on the
    // XEmbed icon.
    wxMenuItem* show = built->FindItem(showCommand);
    app_indicator_set_secondary_activate_target(indicator, show ? show->GetMenuItem() : nullptr);
    menu = std::move(built);  // the previous menu goes only once the new one is set
}
