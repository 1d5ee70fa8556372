#pragma once
// The producer side of one voice: reads its sound (a file stream, or a parent's
// slots one after another), loops it, turns its channels into the ring's (mono stays
// mono, multichannel is downmixed, a sentence is always stereo), resamples to the mix
// rate with libsamplerate when a file's rate differs, and writes into the voice's
// ring. The feeder owns the decoder it reads, so the streaming thread can run fill()
// without the control mutex; start() runs with it held. Its file is closed by fill()
// once the sound has nothing more, else by finish() or the destructor, which the
// layer calls without the mutex (but for offline rendering). Never on the audio thread.

#include "Decoder.h"
#include "Result.h"
#include "RingBuffer.h"
#include "SoundObject.h"

#include <cstddef>
#include <memory>
#include <string>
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

    // Files of the sound that failed, each told once: how many since the last take,
    // and the first few as "\"path\": reason".
    struct Failures {
        int count = 0;
        std::vector<std::string> files;
    };
    static constexpr std::size_t failuresNamed = 5;

    Feeder() = default;
    ~Feeder();
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    // Prepares to play `sound` from its start, taking over the decoder a file stream
    // holds. ERR_NOTHING_TO_PLAY for a parent without filled slots; file errors when a
    // file cannot be opened again.
    Result start(const std::shared_ptr<SoundObject>& sound, int mixRate);

    // The ring's frame width for this sound: 1 for a mono file, else 2.
    int ringChannels() const { return ringChannels_; }

    // Writes until the ring holds `wantFrames` frames, at most `workFrames` this call.
    // Ended or Failed: the file is closed already.
    Status fill(RingBuffer& ring, std::size_t wantFrames, std::size_t workFrames);

    // Hands over the failures recorded since the last call.
    bool hasFailures() const { return failures_.count > 0; }
    Failures takeFailures();

    // Releases the open file (the sound stops).
    void finish();

private:
    Status produce(RingBuffer& ring, std::size_t wantFrames, std::size_t workFrames);
    bool openSegment();
    std::size_t pull(std::size_t frames);
    std::size_t pullCached(std::size_t frames);
    void advance();
    void recordFailure(const std::string& reason);
    void convert(const float* in, std::size_t frames, float* out) const;
    std::size_t writeResampled(RingBuffer& ring, std::size_t frames);

    std::shared_ptr<SoundObject> root_;
    std::vector<std::shared_ptr<SoundObject>> chain_;
    std::size_t current_ = 0;
    std::unique_ptr<Decoder> decoder_;  // the current chain member's file, when open
    bool loop_ = false;
    int mixRate_ = 44100;
    int ringChannels_ = 2;
    std::size_t zeroReads_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    bool sawError_ = false;
    bool played_ = false;  // some frames came out since start

    // A looping file short enough to hold is read once and then played from here,
    // instead of a seek and two reads for every few frames.
    std::vector<float> loopCache_;
    std::size_t cachedFrames_ = 0;   // frames in loopCache_ once complete
    std::size_t cachePos_ = 0;
    bool caching_ = false;           // still collecting the first pass
    int cacheChannels_ = 0;
    int cacheRate_ = 0;

    std::vector<bool> reported_;  // per chain member: it failed and has been told (not retried)
    Failures failures_;

    std::vector<float> native_;     // decoded frames of the current segment
    std::vector<float> converted_;  // frames in ring channels waiting for the resampler
    std::size_t convertedFrames_ = 0;
    std::size_t convertedOffset_ = 0;
    SRC_STATE* resampler_ = nullptr;
    double ratio_ = 1.0;
    bool inputEnded_ = false;
};

} // namespace hwsound::detail
