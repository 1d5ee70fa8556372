#include "CompactSlider.h"

#include <wx/slider.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void MakeCompactSlider(wxSlider* slider)
{
#ifdef __WXGTK__
    // Shared by every compact slider. The knob overhangs the track by its negative
    // margins; 5 pixels above and below leave it room, however the theme sizes the rest.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "scale { padding-top: 5px; padding-bottom: 5px; }", -1, nullptr);
        return css;
    }();
    if (auto* widget = static_cast<GtkWidget*>(slider->GetHandle()))
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The size wx measured at creation was the theme's; measure again.
    const int width = slider->GetSize().x;
    slider->InvalidateBestSize();
    slider->SetInitialSize(wxSize(width, -1));
#else
    (void)slider;
#endif
}
