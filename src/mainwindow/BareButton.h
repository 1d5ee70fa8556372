#pragma once
// Skinned buttons show their bitmaps and nothing else: no frame, no relief, no
// toolkit-drawn focus ring or hover fill (the skin has focused faces of its own).

class wxBitmapButton;

// Takes the platform's own button decoration off a bitmap button.
void MakeBareButton(wxBitmapButton* button);

// For a bare button without a focused face of its own (the logo): a thin frame in the
// skin's accent colour while it has the keyboard focus.
void ShowFocusFrame(wxBitmapButton* button);
