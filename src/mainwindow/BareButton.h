#pragma once
// Skinned buttons show their bitmaps and nothing else: no frame, no relief, no
// toolkit-drawn focus ring or hover fill (the skin has focused faces of its own).

class wxBitmapButton;

// Takes the platform's own button decoration off a bitmap button.
void MakeBareButton(wxBitmapButton* button);
