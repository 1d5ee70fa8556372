#include "SkinTextColours.h"

#include "WidgetStyle.h"

#include <wx/window.h>

void SetSkinTextColours(wxWindow* window, const wxColour& text, const wxColour& paper)
{
    // wx's own colours, so that what the window reports matches what it shows.
    window->SetForegroundColour(text);
    window->SetBackgroundColour(paper);
    const wxString ink = text.GetAsString(wxC2S_CSS_SYNTAX);
    const wxString fill = paper.GetAsString(wxC2S_CSS_SYNTAX);
    // Selected rows are left to the accent colour, which sits at a higher priority.
    const wxString css = wxString::Format(
        "label, cellview, arrow, entry, text { color: %s; }"
        "treeview.view, entry, text { color: %s; background-color: %s; }"
        "combobox button, button.combo { color: %s; background-color: %s; background-image: none; }",
        ink, ink, fill, ink, fill);
    StyleWidgetTree(window, css, 2);
}
