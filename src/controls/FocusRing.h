#pragma once
// Gives a native control a focus ring that shows on the skin in every desktop theme.
// Themes draw keyboard focus faintly (Adwaita: a dotted line at a third of the text's
// strength), which on the skin's light panels is all but invisible. The ring is solid,
// two pixels wide and drawn inside the control: in `ring` on fields, sliders and
// unselected list entries, and in `ringOnAccent` round a selected entry, whose fill is
// the accent. Reaches the widgets GTK builds inside a control (the chooser's field and
// button, a list's tree view). UI thread only.

#include <wx/colour.h>

class wxWindow;

void ShowFocusRing(wxWindow* control, const wxColour& ring, const wxColour& ringOnAccent);
