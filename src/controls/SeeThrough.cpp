#include "SeeThrough.h"

#include "WidgetStyle.h"

#include <wx/window.h>

void PaintNoBackground(wxWindow* window)
{
    // Of higher priority than the style wx applies for the background colour.
    StyleWidget(window, "* { background-color: transparent; background-image: none; }", 1);
}
