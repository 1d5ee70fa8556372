#pragma once
// Turns on Hushwell's translations for a wx program: wx's translation lookup (_() and
// wxPLURAL) and the gettext domain of the GUI-free code, both in the language the
// environment asks for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), English without a catalog.

#include <wx/string.h>

// Call once, early in OnInit, before any window is made. programFolder is the folder
// of the executable. The numeric locale stays "C", so numbers in files never change.
void UseTranslations(const wxString& programFolder);
