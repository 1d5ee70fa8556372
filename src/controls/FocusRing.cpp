#include "FocusRing.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

void AddProvider(GtkWidget* widget, gpointer provider)
{
    // Above the skin's text colours and the bare-button style.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 3);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), AddProvider, provider);
}

} // namespace
#endif

void ShowFocusRing(wxWindow* control, const wxColour& ring, const wxColour& ringOnAccent)
{
#ifdef __WXGTK__
    auto* widget = static_cast<GtkWidget*>(control->GetHandle());
    if (!widget)
        return;
    const wxString ink = ring.GetAsString(wxC2S_CSS_SYNTAX);
    const wxString light = ringOnAccent.GetAsString(wxC2S_CSS_SYNTAX);
    // A tree view draws the focus round its caret entry with its own outline, a slider
    // round its trough with the trough's, a button round itself; a field shows focus by
    // its border.
    const wxString css = wxString::Format(
        "scale trough { outline-style: solid; outline-width: 2px; outline-color: %s; }"
        "button:focus { outline: 2px solid %s; outline-offset: -2px; }"
        "treeview.view { outline: 2px solid %s; outline-offset: -2px; }"
        "treeview.view:selected { outline-color: %s; }"
        "entry:focus { border-color: %s; box-shadow: inset 0 0 0 1px %s; }",
        ink, ink, ink, light, ink, ink);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.utf8_str(), -1, nullptr);
    AddProvider(widget, provider);
    g_object_unref(provider);
#else
    (void)control;
    (void)ring;
    (void)ringOnAccent;
#endif
}
