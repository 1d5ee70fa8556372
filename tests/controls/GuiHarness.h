#pragma once
// Helpers for tests that drive real wx windows on the test display: pumping events
// until something happens, and reading back what the screen shows.

#include <wx/image.h>
#include <wx/window.h>

#include <functional>

// Processes pending events until `done` holds or `timeoutMs` passes; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000);
// Processes pending events for a while, for changes that have no observable flag.
void PumpFor(int milliseconds);

// What the screen shows in the window's client area, read from the X server.
wxImage CaptureClientArea(wxWindow* window);

// A throwaway folder made the working directory for the life of the object, with a
// "Resources" folder inside, as the application's folder is at run time.
class ScratchWorkingFolder {
public:
    ScratchWorkingFolder();
    ~ScratchWorkingFolder();
    // Writes a BMP of one colour into Resources/.
    void WriteBitmap(const wxString& name, int width, int height, const wxColour& colour) const;
    wxString Path() const { return path; }

private:
    wxString path;
    wxString previous;
};
