#include "DialogSupport.h"

#include <wx/bmpbndl.h>
#include <wx/filefn.h>
#include <wx/log.h>

wxBitmap DrawApplicationIcon(int side)
{
    // Read at every use; a missing or unreadable drawing leaves the picture empty.
    wxLogNull quiet;
    const wxString drawing = wxS("./Resources/Hushwell.svg");
    if (side <= 0 || !wxFileExists(drawing))
        return wxNullBitmap;
    const wxSize size(side, side);
    const wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(drawing, size);
    if (!bundle.IsOk())
        return wxNullBitmap;
    return bundle.GetBitmap(size);
}

wxBitmap LoadDialogBitmap(const wxString& name)
{
    if (name != wxS("Hushwell.ico"))
        return wxNullBitmap;
    return DrawApplicationIcon(32);
}
