#include "Accent.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void SetAccentColour(wxWindow* window, const wxColour& accent, const wxColour& onAccent)
{
#ifdef __WXGTK__
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (!widget)
        return;
    // A list's rows are drawn by its tree view, a child of the scrolled window wx keeps
    // as the handle; the style goes to whichever widget draws.
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)))
            widget = child;
    }
    const wxString fill = accent.GetAsString(wxC2S_CSS_SYNTAX);
    const wxString text = onAccent.GetAsString(wxC2S_CSS_SYNTAX);
    const wxString css = wxString::Format(
        "treeview.view:selected, treeview.view:selected:focus { background-color: %s; color: %s; }"
        "scale highlight { background-color: %s; border-color: %s; }",
        fill, text, fill, fill);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.utf8_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_USER + 1);
    g_object_unref(provider);
#else
    (void)window;
    (void)accent;
    (void)onAccent;
#endif
}
