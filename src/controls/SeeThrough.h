#pragma once
// Lets the skin beneath a native control show: the control keeps the background colour
// it was given as a value, but never fills its area with it. GTK widgets paint their
// background colour over whatever the parent drew; on a skinned panel that shows as a
// flat rectangle over the image. UI thread only.

class wxWindow;

void PaintNoBackground(wxWindow* window);
