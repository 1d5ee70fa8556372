#pragma once
// A read-only chooser still has a text entry inside on GTK, which shows a blinking
// caret when focused although nothing can be typed. The caret is made invisible; the
// focus frame stays, so the keyboard focus still shows. UI thread only.

class wxComboBox;

void HideTextCaret(wxComboBox* chooser);
