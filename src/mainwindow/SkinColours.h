#pragma once
// Colours the window gives native controls so that they sit in the skin: the skin's
// ink (as tools/skin/make_skin.py draws it) for selected entries and filled slider
// tracks, the grey the cluster sliders are given as their background, and the text and
// paper of captions, lists and the chooser. The skin is light in every desktop theme,
// so its text is dark in every theme too (at least 4.5:1 on the skin's white and panel
// colours).

#include <wx/colour.h>

inline const wxColour skinAccent(47, 111, 122);
inline const wxColour sliderPanelGrey(218, 218, 218);
inline const wxColour skinText(38, 50, 56);
inline const wxColour skinPaper(255, 255, 255);
