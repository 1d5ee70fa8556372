#pragma once
// The skin's wide pill buttons (a glyph, then a label) carry an English label in their
// image. For another language the label part is drawn again with the translated text,
// and the pill grows to hold it. UI thread only.

#include <wx/bmpbndl.h>
#include <wx/string.h>

// The face (every density it holds) with its label replaced by `label`, in the face's
// own ink and fill; the face itself when it is not valid.
wxBitmapBundle RelabelPillFace(const wxBitmapBundle& face, const wxString& label);
