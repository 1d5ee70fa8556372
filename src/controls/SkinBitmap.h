#pragma once
// The one place the skin's images are read. Images are read from disk at every call, so
// a replaced file shows at its next use. UI thread only.

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/string.h>

class wxWindow;

// The BMP file at `relativePath` (relative to the working directory, which start-up makes
// the application folder), or an invalid bitmap when it is missing or unreadable. A
// missing image is part of the skin's normal range and is not reported.
wxBitmap LoadSkinBitmap(const wxString& relativePath);

// The image at `relativePath` with its twice-as-dense companion ("name@2x.bmp" beside
// "name.bmp") when that exists and is exactly twice the size, so that a screen scaled
// by 2 shows it sharp. Invalid when the 1x image is missing: its size is the control's.
wxBitmapBundle LoadSkinBundle(const wxString& relativePath);

// The name of the 2x companion of a skin file: "Resources/play.bmp" gives
// "Resources/play@2x.bmp".
wxString SkinFileAt2x(const wxString& relativePath);

// Paints the image at `relativePath` at the top-left corner of `window` at its own size,
// without stretching, tiling or mask, at the density of the window's screen; paints
// nothing when it cannot be read. For use inside a paint handler.
void PaintSkinBitmap(wxWindow* window, const wxString& relativePath);
