#include "SkinTextColours.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

void AddProvider(GtkWidget* widget, gpointer provider)
{
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), AddProvider, provider);
}

} // namespace
#endif

void SetSkinTextColours(wxWindow* window, const wxColour& text, const wxColour& paper)
{
    // wx's own colours, so that what the window reports matches what it shows.
    window->SetForegroundColour(text);
    window->SetBackgroundColour(paper);
#ifdef __WXGTK__
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (!widget)
        return;
    const wxString ink = text.GetAsString(wxC2S_CSS_SYNTAX);
    const wxString fill = paper.GetAsString(wxC2S_CSS_SYNTAX);
    // Selected rows are left to the accent colour, which sits at a higher priority.
    const wxString css = wxString::Format(
        "label, cellview, arrow, entry, text { color: %s; }"
        "treeview.view, entry, text { color: %s; background-color: %s; }"
        "combobox button, button.combo { color: %s; background-color: %s; background-image: none; }",
        ink, ink, fill, ink, fill);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.utf8_str(), -1, nullptr);
    AddProvider(widget, provider);
    g_object_unref(provider);
#endif
}
