#pragma once
// Gives a native control the skin's text and paper colours in place of the desktop
// theme's. The skin is light whatever the theme: under a dark theme GTK would draw
// near-white text and dark fields on it. Reaches the widgets GTK builds inside a control
// (the button of a read-only combo box, a list's tree view); scroll bars keep the
// theme's look. UI thread only.

#include <wx/colour.h>

class wxWindow;

void SetSkinTextColours(wxWindow* window, const wxColour& text, const wxColour& paper);
