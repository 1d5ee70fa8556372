#pragma once
// Everything a user of the sound layer needs: System, ChannelGroup, Sound, Channel,
// the result codes and the plain types.

#include "Channel.h"
#include "ChannelGroup.h"
#include "Result.h"
#include "Sound.h"
#include "System.h"
#include "Types.h"
