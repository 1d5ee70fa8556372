#pragma once
// The state the control side shares with the mixer: one Voice per channel slot and
// one GroupNode per channel-group slot, both allocated at init and never moved.
//
// Who owns what in a Voice:
// - phase: the hand-over. The control side (control mutex held) stores Active after
//   setting a slot up and Stopping to ask for a fade; the mixer stores Done when it has
//   let go. Release stores, acquire loads.
// - paused, startsAtLevel, volume, group, pan: written by the control side, read by the
//   mixer (atomics).
// - endOfData and the ring's write side: the producer (streaming thread, or the control
//   side while it primes a voice); the ring's read side and silent: the mixer.
// - mix (gains, ramp, whether it started, was paused or finished): the mixer's own
//   (audio thread), plain fields. The control side writes them only in
//   VoicePool::start, on a Free slot, which it reached
//   in one of two ways, each a happens-before with the mixer's last touch: the mixer's
//   own release store of Done (acquired by reclaimDone), or a Done stored by the control
//   side while DevicePolicy::mixerIdle() holds. That turns true only after the
//   streaming thread's pause or close of the device has returned, and SDL returns from
//   those only once a running callback has returned (its device lock, held around every
//   callback); the control mutex then carries that ordering to the control side. A
//   server stream gives the same promise once corked or lost: the mixer runs only in
//   its main loop's callbacks, which turn mixing off (a release store) after their last
//   mix, and the streaming thread loads that (acquire) before the policy says idle.
// - incarnation: written by the control side in VoicePool::start, before the release
//   store of Active; tells the mixer a slot holds a new sound since a snapshot.
//
// Stepping back (an output with a long server buffer): the mixer keeps a snapshot of
// every voice's mixing state (read position, gains, ramp) at regular frame positions,
// and a voice's ring keeps what was read since the oldest frame the output may still
// replace (the floor). To make a change heard at once, the output steps the mixer back
// to a frame position not yet played and mixes again from there with the new state;
// gains ramp from what they were at that frame. So that a step back never needs a
// voice that is gone, a voice that finishes (faded out, or out of data) is stored Done
// only once the floor has passed the frame where it finished; until then it stays
// Active or Stopping and the control side leaves its slot alone.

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

// The mixer's own state of one voice: with the ring's read position, all it takes to
// mix the voice again from a snapshot.
struct VoiceMix {
    float gain[4] = {0, 0, 0, 0};
    float target[4] = {0, 0, 0, 0};
    int rampLeft = 0;
    // A pause or resume fade follows a curve from `from` over fadeLength frames (see
    // FadeRemaining in Mixer.cpp); 0: the ramp is a straight line to the target.
    float from[4] = {0, 0, 0, 0};
    int fadeLength = 0;
    bool started = false;    // consumed anything yet: the first audible block starts at full gain
    bool wasPaused = false;  // the pause state the target was last set for
    bool finished = false;   // faded out or out of data at finishedAt; Done once played
    std::uint64_t finishedAt = 0;
};

struct Voice {
    std::atomic<int> phase{Free};
    std::atomic<bool> paused{false};
    // Set when the channel itself is unpaused (a sound set up paused, then started): if
    // nothing of it has been heard yet it begins at its level, as a new sound does, even
    // if the mixer saw it paused meanwhile. A resumed mix (its groups' pause lifted)
    // fades in everything, what was started paused in it too.
    std::atomic<bool> startsAtLevel{false};
    std::atomic<float> volume{1.0f};
    std::atomic<int> group{0};
    // Pan matrix: left out = pan[0]*a + pan[1]*b, right out = pan[2]*a + pan[3]*b, where
    // a, b are the ring's channels (a mono ring uses pan[0] and pan[2] only).
    std::atomic<float> pan[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Set by the producer after its last write: no more data will come.
    std::atomic<bool> endOfData{false};
    // Set by the mixer once a paused voice has faded to silence and stopped reading.
    std::atomic<bool> silent{false};
    std::atomic<std::uint32_t> incarnation{0};
    RingBuffer ring;

    VoiceMix mix;  // the mixer's own (see above)
};

struct GroupNode {
    std::atomic<float> volume{1.0f};
    std::atomic<int> parent{-1};  // -1: the root (master)
};

} // namespace hwsound::detail
