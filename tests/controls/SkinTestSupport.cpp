/*
 * Gives skin tests both ends of a check: one-colour bitmaps written to a temporary Resources
 * folder, and the screen's pixels read back and compared with an expected colour. A capture
 * repaints the window and pumps events before it reads, so it blocks for at least a tenth of a
 * second.
 */
#include "SkinTestSupport.h"

#include "GuiTestSupport.h"

#include <gtk/gtk.h>

#include <wx/filefn.h>

#include <cstdlib>

wxImage CaptureClientArea(wxWindow* window)
{
    window->Refresh();
    window->Update();
    PumpFor(100);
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
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    }
    g_object_unref(pixbuf);
    return image;
}

// The tolerance is inclusive and applies to each channel alone: at 2, a red of 253 matches 255 but
// 252 does not.
bool SameColour(const wxImage& image, int x, int y, const wxColour& colour, int tolerance)
{
    return std::abs(image.GetRed(x, y) - colour.Red()) <= tolerance &&
           std::abs(image.GetGreen(x, y) - colour.Green()) <= tolerance &&
           std::abs(image.GetBlue(x, y) - colour.Blue()) <= tolerance;
}

// folder is declared before workingDir, so its path exists here, and workingDir is destroyed
// first.
ScratchResources::ScratchResources() : workingDir(folder.Path())
{
    wxMkdir(folder / wxS("Resources"));
}

void ScratchResources::WriteBitmap(const wxString& name, int width, int height, const wxColour& colour) const
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    image.SaveFile(folder / (wxS("Resources/") + name), wxBITMAP_TYPE_BMP);
}
