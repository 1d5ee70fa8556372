#pragma once
// Where a channel's ring channels land in the stereo mix. The listener sits at the
// origin facing +z with +x to its right; a 3D source is panned by equal power toward
// its direction, with gain 1 up to distance 1 and 1/distance beyond; a stereo
// source's two sides are placed spread/2 to each side of that direction.

#include "MixGraph.h"
#include "Types.h"

namespace hwsound::detail {

// Any thread; pure.
PanGains ComputePan(bool is3D, bool mono, const Vector& position, float spread);

} // namespace hwsound::detail
