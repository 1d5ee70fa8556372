#pragma once
// Replacing a file so that a crash or a full disk leaves either the old contents or the
// new ones, never a torn file. No GUI code here.

#include <string>
#include <wx/string.h>

// Writes bytes to a temporary file in the target's folder, flushes it to the disk,
// renames it over path and flushes the folder. Returns false, leaving any previous file
// untouched, when any of these steps fails (the temporary file is removed then).
bool WriteFileAtomically(const wxString& path, const std::string& bytes);
