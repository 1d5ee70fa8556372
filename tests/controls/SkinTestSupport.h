#pragma once
// Helpers for window tests that look at what the skin puts on the screen: reading back
// a window's pixels from the test display, and a working folder with a Resources/
// folder of generated skin images.

#include "TestSupport.h"

#include <wx/colour.h>
#include <wx/image.h>
#include <wx/window.h>

// What the screen shows in the window's client area, read from the X server after the
// window has repainted.
wxImage CaptureClientArea(wxWindow* window);

// Whether a captured pixel is `colour`, give or take `tolerance` per channel.
bool SameColour(const wxImage& image, int x, int y, const wxColour& colour, int tolerance = 2);

// A scratch folder made the working directory for the life of the object, with a
// Resources/ folder inside, as the application folder is at run time.
class ScratchResources {
public:
    ScratchResources();
    // Writes a BMP of one colour into Resources/.
    void WriteBitmap(const wxString& name, int width, int height, const wxColour& colour) const;
    const wxString& Path() const { return folder.Path(); }

private:
    ScratchFolder folder;
    ScopedWorkingDir workingDir;
};
