#include "DialogSupport.h"

#include <wx/icon.h>
#include <wx/log.h>

wxBitmap LoadDialogBitmap(const wxString& name)
{
    if (name != wxS("Hushwell.ico"))
        return wxNullBitmap;
    // Read at every use; a missing or unreadable icon leaves the picture empty.
    wxLogNull quiet;
    wxIcon icon;
    if (!icon.LoadFile(wxS("./Resources/Hushwell.ico"), wxBITMAP_TYPE_ICO) || !icon.IsOk())
        return wxNullBitmap;
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    return bitmap;
}
