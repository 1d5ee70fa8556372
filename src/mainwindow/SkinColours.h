#pragma once
// Colours the window gives native controls so that they sit in the skin: the skin's
// ink (as tools/skin/make_skin.py draws it) for selected entries and filled slider
// tracks, and the grey the cluster sliders are given as their background.

#include <wx/colour.h>

inline const wxColour skinAccent(47, 111, 122);
inline const wxColour sliderPanelGrey(218, 218, 218);
