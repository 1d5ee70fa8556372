#pragma once
// Styles native controls with a piece of CSS. `rank` orders styles given this way among
// themselves: a higher rank wins where two set the same property. Does nothing off GTK
// or before the control has its widget. UI thread only.

#include <wx/string.h>

class wxWindow;

// The control's own widget only.
void StyleWidget(wxWindow* control, const wxString& css, int rank);

// The control and every widget GTK builds inside it (a chooser's field and button, a
// list's tree view).
void StyleWidgetTree(wxWindow* control, const wxString& css, int rank);
