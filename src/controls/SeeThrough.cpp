#include "SeeThrough.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void PaintNoBackground(wxWindow* window)
{
#ifdef __WXGTK__
    // Of higher priority than the style wx applies for the background colour, and
    // shared by every control that asks.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "* { background-color: transparent; background-image: none; }", -1,
                                        nullptr);
        return css;
    }();
    if (auto* widget = static_cast<GtkWidget*>(window->GetHandle()))
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
#else
    (void)window;
#endif
}
