// Any bytes as a sound file, through the layer's decoder: open, read to the end,
// rewind and read again. No crash, no read or write outside the buffers, no undefined
// behaviour, never more frames than asked for, and - for sample formats read as they
// are stored - the same frames after a rewind.
// The bytes live in a memory file, so the decoder opens a real path as it does in use.

#include "Decoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace hwsound::detail;

namespace {

// Enough to reach past headers and the first blocks of every format; a fuzzed
// header may claim hours of audio.
constexpr std::size_t kMaxFrames = 1 << 16;

std::vector<float> ReadAll(Decoder& decoder)
{
    const int channels = decoder.info().channels;
    std::vector<float> all;
    std::vector<float> block(1024 * static_cast<std::size_t>(channels));
    while (all.size() < kMaxFrames * static_cast<std::size_t>(channels)) {
        const std::size_t frames = decoder.read(block.data(), 1024);
        if (frames > 1024)
            std::abort();
        if (frames == 0)
            break;
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = memfd_create("decoder-fuzz", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::unique_ptr<Decoder> decoder;
    if (Decoder::open(path, &decoder) == hwsound::OK) {
        const DecoderInfo& info = decoder->info();
        // Downmix weights exist for files of more than two channels: one per channel.
        const std::size_t weights = info.channels > 2 ? static_cast<std::size_t>(info.channels) : 0;
        if (info.channels <= 0 || info.rate <= 0 || info.toLeft.size() != weights || info.toRight.size() != weights)
            std::abort();
        const std::vector<float> first = ReadAll(*decoder);
        // Compressed streams (FLAC, MPEG, Ogg) are decoded by libraries that hunt for
        // the next frame sync after a seek, while the first pass starts from the header;
        // on damaged bytes the two may find different frames (a damaged FLAC file gave
        // 0 frames, then 160 after the rewind, through libsndfile alone). Only the
        // loop of a broken file sounds different, so those are compared no further.
        const bool compressed = info.type == hwsound::SOUND_TYPE_FLAC || info.type == hwsound::SOUND_TYPE_MPEG ||
                                info.type == hwsound::SOUND_TYPE_OGGVORBIS || info.type == hwsound::SOUND_TYPE_OPUS;
        if (!decoder->failed() && decoder->rewind()) {
            const std::vector<float> again = ReadAll(*decoder);
            // Compared as bytes: a NaN in the file is still the same NaN.
            if (!compressed && !decoder->failed() && (again.size() != first.size() ||
                                       (!first.empty() &&
                                        std::memcmp(again.data(), first.data(), first.size() * sizeof(float)) != 0)))
                std::abort();
        }
    }
    decoder.reset();
    close(fd);
    return 0;
}
