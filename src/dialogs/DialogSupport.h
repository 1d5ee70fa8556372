#pragma once
// What the dialogs share: the application icon from the resource folder and the text
// colour for their white. UI thread only. (Accessible names come from AccessibleName.h.)

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

// The dialogs are white in every desktop theme, so their texts are dark in every theme
// too: a dark theme's near-white text would vanish on them (13:1 on white).
inline const wxColour dialogText(38, 50, 56);

// "./Resources/Hushwell.ico" at the default icon size as a bitmap; the null bitmap for
// any other name, and when the file is missing or unreadable (silently).
wxBitmap LoadDialogBitmap(const wxString& name);
