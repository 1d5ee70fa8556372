/*
 * Attaches CSS to a control's GTK widgets through a style provider. Both public functions go
 * through Style, which builds the provider, and differ only in the callback that adds it: to one
 * widget, or recursively to a whole tree.
 */
#include "WidgetStyle.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

// Travels through GTK's untyped callback pointer. It lives on Style's stack, which suffices
// because the walk ends before Style returns.
struct Styling {
    GtkStyleProvider* provider;
    guint priority;
};

void AddProvider(GtkWidget* widget, gpointer data)
{
    const auto* styling = static_cast<const Styling*>(data);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), styling->provider, styling->priority);
}

void AddProviderToTree(GtkWidget* widget, gpointer data)
{
    AddProvider(widget, data);
    // A provider added to a style context does not reach child widgets, hence the walk; forall
    // also visits a container's internal children.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), AddProviderToTree, data);
}

void Style(wxWindow* control, const wxString& css, int rank, GtkCallback add)
{
    auto* widget = static_cast<GtkWidget*>(control->GetHandle());
    if (!widget)
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.utf8_str(), -1, nullptr);
    Styling styling{GTK_STYLE_PROVIDER(provider), static_cast<guint>(GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + rank)};
    add(widget, &styling);
    g_object_unref(provider);
}

} // namespace
#endif

void StyleWidget(wxWindow* control, const wxString& css, int rank)
{
#ifdef __WXGTK__
    Style(control, css, rank, AddProvider);
#else
    (void)control;
    (void)css;
    (void)rank;
#endif
}

void StyleWidgetTree(wxWindow* control, const wxString& css, int rank)
{
#ifdef __WXGTK__
    Style(control, css, rank, AddProviderToTree);
#else
    (void)control;
    (void)css;
    (void)rank;
#endif
}
