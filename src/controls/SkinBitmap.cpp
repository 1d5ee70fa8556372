#include "SkinBitmap.h"

#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/window.h>

wxBitmap LoadSkinBitmap(const wxString& relativePath)
{
    // Without this the image reader would pop up an error box for a missing skin file.
    wxLogNull quiet;
    return wxBitmap(relativePath, wxBITMAP_TYPE_BMP);
}

void PaintSkinBitmap(wxWindow* window, const wxString& relativePath)
{
    wxPaintDC dc(window);
    const wxBitmap bitmap = LoadSkinBitmap(relativePath);
    if (bitmap.IsOk())
        dc.DrawBitmap(bitmap, 0, 0, false);
}
