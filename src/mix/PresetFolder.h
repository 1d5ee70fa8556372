#pragma once
// The preset files of one preset folder. GUI-free; blocks on the file system.

#include <wx/string.h>

#include <vector>

// Appends to names the base names (without ".hwp") of the plain, not hidden files of
// folder whose names end in ".hwp" exactly as written (the name is opened again by
// adding ".hwp", so "Rain.HWP" would not be found), sorted by their bytes so that every
// file system gives the same order. Links to regular files count; folders, FIFOs and
// devices do not, nor do names that are not UTF-8 (no wxString names them back). False
// when the folder cannot be listed.
bool ListPresetFileNames(const wxString& folder, std::vector<wxString>& names);
