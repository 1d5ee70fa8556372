#include "FocusRing.h"

#include "WidgetStyle.h"

#include <wx/window.h>

void ShowFocusRing(wxWindow* control, const wxColour& ring, const wxColour& ringOnAccent)
{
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
    // Above the skin's text colours and the bare-button style.
    StyleWidgetTree(control, css, 3);
}
