#pragma once
// A single-producer/single-consumer ring of interleaved float frames. The producer
// (streaming thread, or the renderOffline caller) writes; the consumer (the mixer)
// reads. Neither side locks or allocates; positions are atomics published with
// release/acquire. The storage is allocated once, before either side runs.
//
// Frames already read stay in the ring until the consumer lets go of them (retain):
// a mixer that steps back in time reads them again. A consumer that never steps back
// lets go as it reads (commitRead with `keep` false).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace hwsound::detail {

class RingBuffer {
public:
    // Control thread, while neither side uses the ring. capacityFrames is rounded up
    // to a power of two.
    void allocate(std::size_t capacityFrames, int maxChannels)
    {
        std::size_t capacity = 1;
        while (capacity < capacityFrames)
            capacity <<= 1;
        capacity_ = capacity;
        storage_ = std::make_unique<float[]>(capacity * static_cast<std::size_t>(maxChannels));
        maxChannels_ = maxChannels;
        reset(maxChannels);
    }

    // Control thread, while neither side uses the ring: empty it and set the frame width.
    void reset(int channels)
    {
        channels_ = channels;
        write_.store(0, std::memory_order_relaxed);
        read_.store(0, std::memory_order_relaxed);
        retain_.store(0, std::memory_order_relaxed);
    }

    int channels() const { return channels_; }
    std::size_t capacity() const { return capacity_; }

    // Producer: the contiguous free region at the write position.
    float* writeRegion(std::size_t* frames) const
    {
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        const std::uint64_t r = retain_.load(std::memory_order_acquire);
        const std::size_t free = capacity_ - static_cast<std::size_t>(w - r);
        const std::size_t offset = static_cast<std::size_t>(w) & (capacity_ - 1);
        *frames = free < capacity_ - offset ? free : capacity_ - offset;
        return storage_.get() + offset * channels_;
    }
    void commitWrite(std::size_t frames)
    {
        write_.store(write_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
    }
    std::size_t writable() const
    {
        return capacity_ - static_cast<std::size_t>(write_.load(std::memory_order_relaxed) -
                                                    retain_.load(std::memory_order_acquire));
    }

    // Consumer: the contiguous readable region at the read position.
    const float* readRegion(std::size_t* frames) const
    {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        const std::uint64_t w = write_.load(std::memory_order_acquire);
        const std::size_t used = static_cast<std::size_t>(w - r);
        const std::size_t offset = static_cast<std::size_t>(r) & (capacity_ - 1);
        *frames = used < capacity_ - offset ? used : capacity_ - offset;
        return storage_.get() + offset * channels_;
    }
    void commitRead(std::size_t frames, bool keep = false)
    {
        const std::uint64_t r = read_.load(std::memory_order_relaxed) + frames;
        read_.store(r, std::memory_order_release);
        if (!keep)
            retain_.store(r, std::memory_order_release);
    }
    // Consumer: the read position (frames read since reset).
    std::uint64_t readPosition() const { return read_.load(std::memory_order_relaxed); }
    // Consumer: reads again from `position`, which must not be before what is retained.
    // Returns false (and moves nothing) when it is.
    bool rewindRead(std::uint64_t position)
    {
        if (position < retain_.load(std::memory_order_relaxed) || position > write_.load(std::memory_order_acquire))
            return false;
        read_.store(position, std::memory_order_release);
        return true;
    }
    // Consumer: frames before `position` may be overwritten. Never moves back.
    void retainFrom(std::uint64_t position)
    {
        const std::uint64_t r = read_.load(std::memory_order_relaxed);
        if (position > r)
            position = r;
        if (position > retain_.load(std::memory_order_relaxed))
            retain_.store(position, std::memory_order_release);
    }
    // Either side: frames written and not yet read.
    std::size_t readable() const
    {
        return static_cast<std::size_t>(write_.load(std::memory_order_acquire) -
                                        read_.load(std::memory_order_acquire));
    }

private:
    std::unique_ptr<float[]> storage_;
    std::size_t capacity_ = 0;
    int maxChannels_ = 0;
    int channels_ = 0;
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> retain_{0};  // the oldest frame the producer must not overwrite
};

} // namespace hwsound::detail
