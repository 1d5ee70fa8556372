#pragma once
// The channel slots: the Voice each one shares with the mixer and the control side's
// record of it (which sound it plays, its feeder, its 3D placement). A slot goes
// Free -> reserved (start: Free with a generation, primed by the starting caller) ->
// Active (activate) -> Stopping (stop, while the mixer fades it) -> Done (the mixer
// let go) -> Free (reclaimDone). Control mutex held for every call. While a voice is
// filled without the mutex (`feeding`: the streaming thread's fill, or a start's
// priming), nothing here touches that voice's feeder or ring: a stop lets go of its
// file, and a reclaim frees the slot, once the fill is over (finishFeed).

#include "Feeder.h"
#include "MixGraph.h"
#include "Result.h"
#include "SoundObject.h"
#include "Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hwsound::detail {

struct VoiceControl {
    std::uint32_t generation = 0;  // 0: no channel here
    std::shared_ptr<SoundObject> sound;
    std::unique_ptr<Feeder> feeder;
    bool is3D = false;
    Vector position;
    Vector velocity;
    float spread = 0.0f;
    float volume = 1.0f;
    bool paused = false;
    bool feeding = false;  // the streaming thread is filling it without the mutex
};

// Files of a channel's sound that failed while it played, told once each.
struct FailureRecord {
    std::shared_ptr<SoundObject> sound;  // what the channel was started with
    bool ended = false;                  // nothing more of it plays: the channel ended
    int count = 0;
    std::vector<std::string> files;      // the first few, "\"path\": reason"
};

class VoicePool {
public:
    // ~0.74 s at 44.1 kHz: enough to ride out a busy machine's scheduling hiccups
    // behind a device that asks every period.
    static constexpr std::size_t defaultRingFrames = 32768;
    static constexpr std::size_t passWorkFrames = 8192;

    // Before any voice starts: rings of at least `ringFrames` (they keep what a mixer
    // that steps back may read again), topped up to `fillFrames` ahead of the mixer.
    void setRingFrames(std::size_t ringFrames, std::size_t fillFrames);
    std::size_t ringFrames() const { return ringFrames_; }
    // Producers top rings up to this, at most passWorkFrames per voice a turn so that
    // a control call never waits long for the mutex.
    std::size_t fillFrames() const { return fillFrames_; }
    // Decoded when a channel starts, so unpausing is heard in the next device period.
    static constexpr std::size_t primeFrames = 8192;

    // Throws std::bad_alloc.
    void allocate(int count);
    struct Retired {
        std::unique_ptr<Feeder> feeder;
        std::shared_ptr<SoundObject> sound;
    };
    // Frees the slots; their feeders and sounds, which may hold files, are handed back
    // to be let go of without the mutex.
    std::vector<Retired> clear();

    int size() const { return count_; }
    Voice* voices() { return voices_.get(); }
    Voice& voice(int index) { return voices_[index]; }
    VoiceControl& control(int index) { return control_[static_cast<std::size_t>(index)]; }
    bool active(int index) const { return voices_[index].phase.load(std::memory_order_acquire) == Active; }

    // The slot of a live channel handle, or -1 (stale, stopped, ended).
    int find(std::uint32_t slot, std::uint32_t generation);

    // A slot for a new channel: `channelIndex`, or any free one for CHANNEL_FREE;
    // -1 when none can be had. `mixerIdle` lets slots still fading out be taken.
    int claim(int channelIndex, bool mixerIdle);

    // Sets `sound` up in the claimed slot `index`, which stays reserved and unseen by
    // the mixer while the caller primes its ring without the mutex: fill the ring from
    // control(index).feeder up to primeFrames, then activate. ERR_MEMORY when the ring
    // cannot be allocated (the feeder then stays the caller's, to close unlocked).
    Result start(int index, std::uint32_t generation, const std::shared_ptr<SoundObject>& sound,
                 std::unique_ptr<Feeder>&& feeder, bool paused);
    // Hands a primed voice to the mixer, `primed` being the priming fill's outcome. A
    // sound released or started again meanwhile is stopped at once.
    void activate(int index, Feeder::Status primed, bool mixerIdle);

    // Asks the mixer to fade the voice out; finishes it at once when nothing mixes.
    void stop(int index, bool mixerIdle);
    // Returns voices the mixer let go of to the free pool.
    void reclaimDone();
    // Mixer idle only: voices fading out are finished at once.
    void finishStopping();

    // Decodes into one voice's ring; marks its end when the sound has no more.
    // Returns true when the voice wants more work.
    bool feed(int index, std::size_t want, std::size_t work);

    // The streaming thread's fill without the mutex: beginFeed (mutex held) hands out
    // the feeder and ring of an Active voice that wants data, or null; fill runs
    // unlocked; finishFeed (mutex held) applies the outcome. Returns as feed does.
    Feeder* beginFeed(int index);
    bool finishFeed(int index, Feeder::Status status);

    // With `defer` (a streaming thread runs), the feeders and sounds of reclaimed voices
    // are kept for takeRetired instead of being closed with the mutex held.
    void setDeferRelease(bool defer) { deferRelease_ = defer; }
    // The streaming thread takes them and lets them go without the mutex.
    std::vector<Retired> takeRetired();

    // Failures recorded since the last take, oldest first.
    bool hasFailures() const { return !failures_.empty(); }
    std::vector<FailureRecord> takeFailures();

    // Recomputes the voice's pan from its 3D placement and publishes it.
    void updatePan(int index);

    // Anything the device would play: an unpaused voice, or a paused or stopping one
    // still fading out.
    bool anythingAudible() const;
    int countActive() const;

    std::uint64_t endedByError() const { return endedByError_; }

private:
    int count_ = 0;
    std::size_t ringFrames_ = defaultRingFrames;
    std::size_t fillFrames_ = defaultRingFrames - defaultRingFrames / 8;
    std::uint32_t incarnations_ = 0;
    std::unique_ptr<Voice[]> voices_;
    std::vector<VoiceControl> control_;
    std::uint64_t endedByError_ = 0;
    std::vector<FailureRecord> failures_;
    bool deferRelease_ = false;
    std::vector<Retired> retired_;

    // What a fill's outcome means for the voice, with the mutex held.
    bool settle(int index, Feeder::Status status);
};

} // namespace hwsound::detail
