#include "CompactSlider.h"

#include "WidgetStyle.h"

#include <wx/slider.h>

void MakeCompactSlider(wxSlider* slider)
{
#ifdef __WXGTK__
    // The knob overhangs the track by its negative margins; 5 pixels above and below
    // leave it room, however the theme sizes the rest.
    StyleWidget(slider, "scale { padding-top: 5px; padding-bottom: 5px; }", 1);
    // The size wx measured at creation was the theme's; measure again.
    const int width = slider->GetSize().x;
    slider->InvalidateBestSize();
    slider->SetInitialSize(wxSize(width, -1));
#else
    (void)slider;
#endif
}
