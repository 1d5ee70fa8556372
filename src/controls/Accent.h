#pragma once
// Gives a native control the skin's accent colour where the theme would use its own:
// the selected rows of a list and the filled part of a slider. Without it GTK's theme
// blue sits beside the skin's palette. UI thread only.

#include <wx/colour.h>

class wxWindow;

void SetAccentColour(wxWindow* window, const wxColour& accent, const wxColour& onAccent = wxColour(255, 255, 255));
