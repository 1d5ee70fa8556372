/*
 * Keeps wx events flowing while a test waits, copies a window's pixels off the screen, and gives a
 * test a temporary working directory with generated bitmaps. A capture pumps events first so that
 * the repaint can reach the screen. The folder object changes the current directory of the whole
 * process, so relative paths resolve inside it until its destructor runs.
 */
#include "GuiHarness.h"

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // The condition is tested before the clock, so it gets one look even with a timeout of 0.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PumpFor(int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

wxImage CaptureClientArea(wxWindow* window)
{
    window->Refresh();
    window->Update();
    PumpFor(100);
    // The pixels are read from the root window, so the origin must be in screen coordinates, and
    // whatever covers the window is captured too.
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    const wxSize size = window->GetClientSize();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x, origin.y,
                                                   size.x, size.y);
    if (!pixbuf)
        return wxImage();
    wxImage image(size.x, size.y);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            // Rows may be padded, so the stride finds the row start; a fourth (alpha) channel is
            // stepped over.
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    }
    g_object_unref(pixbuf);
    return image;
}

ScratchWorkingFolder::ScratchWorkingFolder()
{
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer.
    std::string pattern = (wxFileName::GetTempDir() + "/hushwell-gui.XXXXXX").ToStdString();
    path = wxString::FromUTF8(mkdtemp(pattern.data()));
    wxMkdir(path + "/Resources");
    previous = wxGetCwd();
    wxSetWorkingDirectory(path);
}

ScratchWorkingFolder::~ScratchWorkingFolder()
{
    wxSetWorkingDirectory(previous);
    wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

void ScratchWorkingFolder::WriteBitmap(const wxString& name, int width, int height, const wxColour& colour) const
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    image.SaveFile(path + "/Resources/" + name, wxBITMAP_TYPE_BMP);
}
