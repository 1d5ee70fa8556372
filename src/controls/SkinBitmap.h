#pragma once
// The one place the skinned panels read their background images. Images are read from
// disk at every call, so a replaced file shows at the next paint. UI thread only.

#include <wx/bitmap.h>
#include <wx/string.h>

class wxWindow;

// The BMP file at `relativePath` (relative to the working directory, which start-up makes
// the application folder), or an invalid bitmap when it is missing or unreadable. A
// missing image is part of the skin's normal range and is not reported.
wxBitmap LoadSkinBitmap(const wxString& relativePath);

// Paints the image at `relativePath` at the top-left corner of `window` at its own size,
// without stretching, tiling or mask; paints nothing when it cannot be read. For use
// inside a paint handler.
void PaintSkinBitmap(wxWindow* window, const wxString& relativePath);
