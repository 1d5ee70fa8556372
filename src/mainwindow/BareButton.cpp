#include "BareButton.h"

#include "WidgetStyle.h"

#include <wx/bmpbuttn.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void MakeBareButton(wxBitmapButton* button)
{
#ifdef __WXGTK__
    // GTK themes draw a frame, padding, a hover fill and a focus outline around every
    // button, relief or not; the skin's faces carry all of that themselves.
    StyleWidget(button,
                "button, button:hover, button:active, button:focus, button:checked {"
                " padding: 0; margin: 0; border: none; border-radius: 0;"
                " background: none; box-shadow: none; outline: none;"
                " min-width: 0; min-height: 0; -gtk-icon-effect: none; }",
                0);
    if (auto* widget = static_cast<GtkWidget*>(button->GetHandle()))
        gtk_widget_set_focus_on_click(widget, TRUE);
#else
    (void)button;
#endif
}
