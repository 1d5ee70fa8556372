#pragma once
// What the dialogs share: the application icon drawn from the resource folder and the text
// colour for their white. UI thread only. (Accessible names come from AccessibleName.h.)

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

#include <vector>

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

class wxDialog;
class wxWindow;

// Widens a fitted dialog so the window manager's title bar shows its whole title (the
// title font is bold; room is left for the icon and three frame buttons). The widened
// size is also the minimum size.
void FitDialogToTitle(wxDialog* dialog);

// The line broken at spaces into pieces no wider than width as the window measures
// them; a piece after the first keeps the line's indent and two spaces more. A word wider
// than width is broken between characters. A line of only "=" or "-" (a heading's underline) is cut to width.
std::vector<wxString> WrapToWidth(const wxString& line, int width, const wxWindow& measure);
