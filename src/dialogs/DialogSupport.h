#pragma once
// What the dialogs share: the application icon drawn from the resource folder and the text
// colour for their white. UI thread only. (Accessible names come from AccessibleName.h.)

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

// The dialogs are white in every desktop theme, so their texts are dark in every theme
// too: a dark theme's near-white text would vanish on them (13:1 on white).
inline const wxColour dialogText(38, 50, 56);

// Hushwell's icon drawn at side by side pixels from "./Resources/Hushwell.svg", the one
// drawing every icon of Hushwell is made from, so each place shows it sharp at its own
// size. The null bitmap when the drawing is missing or unreadable (silently).
wxBitmap DrawApplicationIcon(int side);

// The icon the dialogs show, asked for by its resource name "Hushwell.ico": the drawing
// at 32 by 32 pixels, the size of their icon box. The null bitmap for any other name.
wxBitmap LoadDialogBitmap(const wxString& name);
