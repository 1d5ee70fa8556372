#include "DialogSupport.h"

#include <wx/icon.h>
#include <wx/log.h>
#include <wx/window.h>

#include <gtk/gtk.h>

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

void SetAccessibleName(wxWindow* control, const wxString& accessibleName)
{
    // GTK names buttons and check boxes after their labels; other controls need it said.
    if (AtkObject* accessible = gtk_widget_get_accessible(control->GetHandle()))
        atk_object_set_name(accessible, accessibleName.utf8_str());
}
