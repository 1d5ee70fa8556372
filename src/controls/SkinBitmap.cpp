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

wxString SkinFileAt2x(const wxString& relativePath)
{
    const size_t dot = relativePath.rfind('.');
    const size_t slash = relativePath.rfind('/');
    if (dot == wxString::npos || (slash != wxString::npos && dot < slash))
        return relativePath + wxS("@2x");
    return relativePath.substr(0, dot) + wxS("@2x") + relativePath.substr(dot);
}

wxBitmapBundle LoadSkinBundle(const wxString& relativePath)
{
    const wxBitmap normal = LoadSkinBitmap(relativePath);
    if (!normal.IsOk())
        return wxBitmapBundle();
    // A companion of the wrong size would stretch the control or shift its drawing; it
    // is left out and the 1x image is scaled instead.
    const wxBitmap dense = LoadSkinBitmap(SkinFileAt2x(relativePath));
    if (dense.IsOk() && dense.GetSize() == normal.GetSize() * 2)
        return wxBitmapBundle::FromBitmaps(normal, dense);
    return wxBitmapBundle::FromBitmap(normal);
}

void PaintSkinBitmap(wxWindow* window, const wxString& relativePath)
{
    wxPaintDC dc(window);
    const wxBitmapBundle bundle = LoadSkinBundle(relativePath);
    if (!bundle.IsOk())
        return;
    wxBitmap bitmap = bundle.GetBitmapFor(window);
    if (!bitmap.IsOk())
        return;
    // Drawn at the 1x size in window units, with all the pixels the screen has for it.
    const wxSize size = bundle.GetDefaultSize();
    if (size.x > 0)
        bitmap.SetScaleFactor(static_cast<double>(bitmap.GetWidth()) / size.x);
    dc.DrawBitmap(bitmap, 0, 0, false);
}
