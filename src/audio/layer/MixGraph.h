#pragma once
// The state the control side shares with the mixer: one Voice per channel slot and
// one GroupNode per channel-group slot, both allocated at init and never moved.
// Fields the mixer reads are atomics (or, for a Voice's mixer-private fields, touched
// by the control side only while the voice is Free or Done, which the phase's
// release/acquire hand-over orders).

#include "RingBuffer.h"

#include <atomic>
#include <cstdint>

namespace hwsound::detail {

enum VoicePhase : int {
    Free = 0,      // control side owns the voice
    Active = 1,    // mixed by the mixer, fed by the producer
    Stopping = 2,  // control asked for a stop: the mixer fades out, then sets Done
    Done = 3,      // the mixer has let go (stopped, or its data ran out): control reclaims
};

// Pan matrix: left out = g[0]*a + g[1]*b, right out = g[2]*a + g[3]*b, where a, b are
// the ring's channels (a mono ring uses g[0] and g[2] only).
struct PanGains {
    float g[4];
};

struct Voice {
    std::atomic<int> phase{Free};
    std::atomic<bool> paused{false};
    std::atomic<float> volume{1.0f};
    std::atomic<int> group{0};
    // Pan matrix: left out = pan[0]*a + pan[1]*b, right out = pan[2]*a + pan[3]*b, where
    // a, b are the ring's channels (a mono ring uses pan[0] and pan[2] only).
    std::atomic<float> pan[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Set by the producer after its last write: no more data will come.
    std::atomic<bool> endOfData{false};
    // Set by the mixer once a paused voice has faded to silence and stopped reading.
    std::atomic<bool> silent{false};
    RingBuffer ring;

    // Mixer-private.
    float gain[4] = {0, 0, 0, 0};
    float target[4] = {0, 0, 0, 0};
    int rampLeft = 0;
    bool started = false;  // consumed anything yet: the first audible block starts at full gain
};

struct GroupNode {
    std::atomic<float> volume{1.0f};
    std::atomic<int> parent{-1};  // -1: the root (master)
};

} // namespace hwsound::detail
