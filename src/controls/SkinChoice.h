#pragma once
// Which of the two skins the window wears: the dark one when the desktop prefers dark,
// else the light one. Both have the same file names and sizes; the dark files sit in a
// "dark" folder beside the light ones. Decided once, at the first question, so that
// the images and the colours set at creation never disagree. UI thread only.

#include <wx/string.h>

bool DesktopPrefersDark();

// The file to read for a light skin file ("./Resources/play.bmp"): its dark twin
// ("./Resources/dark/play.bmp") under the dark skin when that exists, else itself.
wxString ChosenSkinFile(const wxString& lightFile);
