#include "AccessibleName.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#ifdef __WXGTK__
namespace {

void NameWidget(GtkWidget* widget, const wxString& name)
{
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_name(accessible, name.utf8_str());
}

} // namespace
#endif

void SetAccessibleName(wxWindow* window, const wxString& name)
{
#ifdef __WXGTK__
    if (!window)
        return;
    // A list is a tree view inside a scrolled window, a slider a scale inside a box:
    // the reader announces whichever widget has the focus, so both get the name.
    auto* handle = static_cast<GtkWidget*>(window->GetHandle());
    GtkWidget* focus = window->GetConnectWidget();
    if (handle)
        NameWidget(handle, name);
    if (focus && focus != handle)
        NameWidget(focus, name);
#else
    (void)window;
    (void)name;
#endif
}

wxString GetAccessibleName(wxWindow* window)
{
#ifdef __WXGTK__
    if (!window)
        return {};
    GtkWidget* widget = window->GetConnectWidget();
    if (!widget)
        widget = static_cast<GtkWidget*>(window->GetHandle());
    AtkObject* accessible = widget ? gtk_widget_get_accessible(widget) : nullptr;
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
#else
    (void)window;
    return {};
#endif
}
