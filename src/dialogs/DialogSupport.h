#pragma once
// What the preset dialogs share: the application icon from the resource folder, and
// accessible names for controls whose label does not name them. UI thread only.

#include <wx/bitmap.h>
#include <wx/string.h>

class wxWindow;

// "./Resources/Hushwell.ico" at the default icon size as a bitmap; the null bitmap for
// any other name, and when the file is missing or unreadable (silently).
wxBitmap LoadDialogBitmap(const wxString& name);

// The name assistive technologies announce for the control.
void SetAccessibleName(wxWindow* control, const wxString& accessibleName);
