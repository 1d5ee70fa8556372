#pragma once
// What a screen reader says for a control. Bitmap buttons have no text of their own,
// so without a name they are read as "button" and nothing more. On GTK the name goes
// to the control's ATK object (and to the widget that takes the keyboard focus, where
// that is a different one), which the accessibility bus publishes. UI thread only.

#include <wx/string.h>

class wxWindow;

void SetAccessibleName(wxWindow* window, const wxString& name);

// The name the control's focus widget publishes (empty when it has none).
wxString GetAccessibleName(wxWindow* window);
