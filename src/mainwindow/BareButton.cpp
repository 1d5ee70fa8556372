#include "BareButton.h"

#include <wx/bmpbuttn.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void MakeBareButton(wxBitmapButton* button)
{
#ifdef __WXGTK__
    // GTK themes draw a frame, padding, a hover fill and a focus outline around every
    // button, relief or not. One style provider, shared by all skinned buttons, takes
    // them off.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css,
            "button, button:hover, button:active, button:focus, button:checked {"
            " padding: 0; margin: 0; border: none; border-radius: 0;"
            " background: none; box-shadow: none; outline: none;"
            " min-width: 0; min-height: 0; -gtk-icon-effect: none; }",
            -1, nullptr);
        return css;
    }();
    GtkWidget* widget = static_cast<GtkWidget*>(button->GetHandle());
    if (widget) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_widget_set_focus_on_click(widget, TRUE);
    }
#else
    (void)button;
#endif
}
