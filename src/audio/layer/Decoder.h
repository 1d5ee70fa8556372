#pragma once
// One open sound file, decoded with libsndfile into interleaved float frames.
// Used by the control thread (createStream) and by the producer side (streaming
// thread or renderOffline); never by the mixer.

#include "Result.h"
#include "Types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace hwsound::detail {

struct DecoderInfo {
    int channels = 0;
    int rate = 0;
    SoundType type = SOUND_TYPE_UNKNOWN;
    SoundFormat format = SOUND_FORMAT_NONE;
    int bits = 0;
    // Weights of each file channel in the left and right of a stereo downmix.
    std::vector<float> toLeft;
    std::vector<float> toRight;
};

// Float data straight from a file can hold NaN, infinities or absurd values that
// no gain may turn into noise: NaN and infinities become 0, finite values are kept
// within +/-64.
void ScrubSamples(float* samples, std::size_t count);

// The rates the resampler can bridge: it converts by at most 256 times either way.
bool CanResample(int fileRate, int mixRate);
std::string RateRefusal(int fileRate, int mixRate);

class Decoder {
public:
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Opens `path`: ERR_FILE_NOTFOUND, ERR_FILE_BAD (not a regular file, unreadable,
    // empty, damaged) or ERR_FORMAT (not a format libsndfile decodes). Never blocks on
    // a named pipe or a device: those are refused at once. `why` (may be null) gets the
    // reason in words on failure. Any thread: opens in different threads take turns
    // (libsndfile keeps an open's failure reason in process-wide state).
    static Result open(const std::string& path, std::unique_ptr<Decoder>* decoder, std::string* why = nullptr);

    const DecoderInfo& info() const { return info_; }

    // Up to `frames` frames into `out` (info().channels floats a frame). Returns the
    // frames read; 0 at the end of the file or on an error (failed() tells which).
    // Never trusts the file's stated length: the end is where reading yields nothing.
    // Float and compressed data come out scrubbed (ScrubSamples).
    std::size_t read(float* out, std::size_t frames);
    bool failed() const { return failed_; }
    // libsndfile's reason for the last failure of read or rewind.
    std::string errorText() const;

    // Back to the first frame; false if the file cannot seek.
    bool rewind();

private:
    Decoder() = default;
    SNDFILE* file_ = nullptr;
    DecoderInfo info_;
    bool failed_ = false;
};

} // namespace hwsound::detail
