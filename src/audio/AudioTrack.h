#pragma once
// One playing file or playlist: returned by CAudioEngine::PlayTrack and given back to
// CAudioEngine::StopTrack, which stops and frees it. The caller keeps it and never
// looks inside. Dropping it without StopTrack leaves it playing until the engine
// shuts down.

#include "SoundLayer.h"

struct CAudioTrack {
    hwsound::Channel channel; // the channel that plays the track
    hwsound::Sound sound;     // the file's stream, or a playlist's parent stream
};
