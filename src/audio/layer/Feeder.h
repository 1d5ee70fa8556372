#pragma once
// The producer side of one voice: reads its sound (a file stream, or a parent's
// slots one after another), loops it, turns its channels into the ring's (mono stays
// mono, multichannel is downmixed, a sentence is always stereo), resamples to the mix
// rate with libsamplerate when a file's rate differs, and writes into the voice's
// ring. Runs under the control mutex on the streaming thread, or on the thread of
// playSound (priming) and renderOffline; never on the audio thread.

#include "Result.h"
#include "RingBuffer.h"
#include "SoundObject.h"

#include <cstddef>
#include <memory>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace hwsound::detail {

class Feeder {
public:
    enum class Status {
        Full,    // the ring holds what was asked for
        More,    // stopped at the work limit; call again
        Ended,   // the sound ended (or holds nothing to play): nothing more will come
        Failed,  // its file failed while playing: nothing more will come
    };

    Feeder() = default;
    ~Feeder();
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    // Prepares to play `sound` from its start. ERR_NOTHING_TO_PLAY for a parent
    // without filled slots; file errors when a file cannot be opened again.
    Result start(const std::shared_ptr<SoundObject>& sound, int mixRate);

    // The ring's frame width for this sound: 1 for a mono file, else 2.
    int ringChannels() const { return ringChannels_; }

    // Writes until the ring holds `wantFrames` frames, at most `workFrames` this call.
    Status fill(RingBuffer& ring, std::size_t wantFrames, std::size_t workFrames);

    // Releases the open file of the current slot (the sound stops).
    void finish();

private:
    bool openSegment();
    std::size_t pull(std::size_t frames);
    void advance();
    void convert(const float* in, std::size_t frames, float* out) const;
    std::size_t writeResampled(RingBuffer& ring, std::size_t frames);

    std::shared_ptr<SoundObject> root_;
    std::vector<std::shared_ptr<SoundObject>> chain_;
    std::size_t current_ = 0;
    SoundObject* segment_ = nullptr;  // the chain member whose decoder is open
    bool loop_ = false;
    int mixRate_ = 44100;
    int ringChannels_ = 2;
    std::size_t zeroReads_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    bool sawError_ = false;

    std::vector<float> native_;     // decoded frames of the current segment
    std::vector<float> converted_;  // frames in ring channels waiting for the resampler
    std::size_t convertedFrames_ = 0;
    std::size_t convertedOffset_ = 0;
    SRC_STATE* resampler_ = nullptr;
    double ratio_ = 1.0;
    bool inputEnded_ = false;
};

} // namespace hwsound::detail
