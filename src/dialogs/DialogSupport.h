#pragma once
// What the preset dialogs share: the application icon from the resource folder. UI
// thread only. (Accessible names come from AccessibleName.h.)

#include <wx/bitmap.h>
#include <wx/string.h>

// "./Resources/Hushwell.ico" at the default icon size as a bitmap; the null bitmap for
// any other name, and when the file is missing or unreadable (silently).
wxBitmap LoadDialogBitmap(const wxString& name);
