#pragma once
// Colours the window gives native controls so that they sit in the skin it wears (as
// tools/skin/make_skin.py draws it): the accent for selected entries, filled slider
// tracks and focus rings, the text on the accent, the text and paper of captions, lists
// and the chooser, and the backgrounds given to the sliders and their strip. The light
// skin has dark text and the dark skin light text, whatever the desktop theme's own
// text colour (at least 4.5:1 on the skin's paper and panel colours).

#include "SkinChoice.h"

#include <wx/colour.h>

struct SkinColours {
    wxColour accent;
    wxColour onAccent;
    wxColour text;
    wxColour paper;
    wxColour sliderPanel;   // behind the cluster sliders (the panel image shows)
    wxColour masterStrip;   // the master volume strip's panel
    wxColour masterSlider;  // behind the master slider, the strip's own colour
};

inline const SkinColours& Skin()
{
    static const SkinColours light{{47, 111, 122}, {255, 255, 255}, {38, 50, 56},   {255, 255, 255},
                                   {218, 218, 218}, {218, 218, 218}, {240, 240, 240}};
    static const SkinColours dark{{118, 196, 206}, {24, 28, 30},  {226, 232, 234}, {36, 40, 43},
                                  {45, 51, 54},    {48, 53, 56},  {48, 53, 56}};
    return DesktopPrefersDark() ? dark : light;
}
