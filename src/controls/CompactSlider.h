#pragma once
// Lets a slider fit a skinned strip lower than the theme's slider: the theme's spare
// room above and below the track is cut to what the knob needs. Squeezed below its
// height instead, GTK shrinks the track to a hairline (so its filled part vanishes) and
// warns about a negative content height. UI thread only.

class wxSlider;

// Call right after creating the slider, before it is laid out; its best size follows.
void MakeCompactSlider(wxSlider* slider);
