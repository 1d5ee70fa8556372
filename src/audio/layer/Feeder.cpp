#include "Feeder.h"

#include <samplerate.h>

#include <algorithm>
#include <cstring>

namespace hwsound::detail {

namespace {

// Frames decoded per step: large enough to keep libsndfile's per-call cost small,
// small enough that one step holds the control mutex only briefly.
constexpr std::size_t chunkFrames = 4096;

} // namespace

Feeder::~Feeder()
{
    finish();
    if (resampler_)
        src_delete(resampler_);
}

Result Feeder::start(const std::shared_ptr<SoundObject>& sound, int mixRate)
{
    finish();
    root_ = sound;
    mixRate_ = mixRate;
    loop_ = sound->loops();
    chain_.clear();
    current_ = 0;
    zeroReads_ = 0;
    ended_ = failed_ = sawError_ = false;
    convertedFrames_ = convertedOffset_ = 0;
    inputEnded_ = false;
    if (resampler_)
        src_reset(resampler_);

    if (sound->kind == SoundObject::Kind::File) {
        chain_.push_back(sound);
        ringChannels_ = sound->channels == 1 ? 1 : 2;
        if (sound->decoder && !sound->decoder->rewind())
            sound->decoder.reset();
        if (!sound->decoder) {
            const Result result = Decoder::open(sound->path, &sound->decoder);
            if (result != OK)
                return result;
        }
        segment_ = sound.get();
        native_.resize(chunkFrames * static_cast<std::size_t>(sound->decoder->info().channels));
        return OK;
    }
    if (sound->kind != SoundObject::Kind::Parent)
        return ERR_UNSUPPORTED;
    ringChannels_ = 2;
    std::vector<int> order = sound->sentence;
    if (!sound->hasSentence) {
        order.clear();
        for (std::size_t i = 0; i < sound->slots.size(); ++i)
            order.push_back(static_cast<int>(i));
    }
    for (const int index : order) {
        if (index < 0 || static_cast<std::size_t>(index) >= sound->slots.size())
            continue;
        const auto& slot = sound->slots[static_cast<std::size_t>(index)];
        if (slot && !slot->released)
            chain_.push_back(slot);
    }
    return chain_.empty() ? ERR_NOTHING_TO_PLAY : OK;
}

void Feeder::finish()
{
    // A sentence's slot keeps no file open once it is not playing.
    if (segment_ && segment_ != root_.get())
        segment_->decoder.reset();
    segment_ = nullptr;
}

bool Feeder::openSegment()
{
    SoundObject* object = chain_[current_].get();
    if (object->released)
        return false;
    if (!object->decoder && Decoder::open(object->path, &object->decoder) != OK)
        return false;
    segment_ = object;
    native_.resize(chunkFrames * static_cast<std::size_t>(object->decoder->info().channels));
    return true;
}

void Feeder::advance()
{
    if (chain_.size() == 1) {
        if (!loop_) {
            ended_ = true;
            return;
        }
        // Loop in place; a file that cannot seek is opened again.
        if (segment_ && segment_->decoder && segment_->decoder->rewind())
            return;
        if (segment_)
            segment_->decoder.reset();
        segment_ = nullptr;
        return;
    }
    if (segment_) {
        segment_->decoder.reset();
        segment_ = nullptr;
    }
    if (++current_ >= chain_.size()) {
        if (!loop_) {
            ended_ = true;
            return;
        }
        current_ = 0;
    }
}

std::size_t Feeder::pull(std::size_t frames)
{
    while (!ended_) {
        if (segment_ && !segment_->decoder)
            segment_ = nullptr;  // its file was closed under us: open it again
        if (!segment_ && !openSegment()) {
            sawError_ = true;
        } else {
            Decoder& decoder = *segment_->decoder;
            const std::size_t room = native_.size() / static_cast<std::size_t>(decoder.info().channels);
            const std::size_t got = decoder.read(native_.data(), std::min(frames, room));
            if (got > 0) {
                zeroReads_ = 0;
                return got;
            }
            sawError_ = sawError_ || decoder.failed();
        }
        // A pass over the whole chain without one frame: the sound holds nothing to
        // play (an empty or undecodable file), so stop rather than spin.
        if (++zeroReads_ > chain_.size()) {
            ended_ = true;
            break;
        }
        advance();
    }
    failed_ = sawError_;
    return 0;
}

void Feeder::convert(const float* in, std::size_t frames, float* out) const
{
    const DecoderInfo& info = segment_->decoder->info();
    const int from = info.channels;
    if (from == ringChannels_) {
        std::memcpy(out, in, frames * static_cast<std::size_t>(from) * sizeof(float));
    } else if (from == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
    } else if (ringChannels_ == 1) {
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < from; ++c)
                sum += in[i * from + c];
            out[i] = sum / static_cast<float>(from);
        }
    } else if (from == 2) {
        std::memcpy(out, in, frames * 2 * sizeof(float));
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            float left = 0.0f, right = 0.0f;
            for (int c = 0; c < from; ++c) {
                const float s = in[i * from + c];
                left += info.toLeft[c] * s;
                right += info.toRight[c] * s;
            }
            out[2 * i] = left;
            out[2 * i + 1] = right;
        }
    }
}

std::size_t Feeder::writeResampled(RingBuffer& ring, std::size_t room)
{
    const std::size_t width = static_cast<std::size_t>(ringChannels_);
    if (convertedFrames_ == 0 && !inputEnded_) {
        const std::size_t got = pull(chunkFrames);
        if (got == 0) {
            inputEnded_ = true;
        } else {
            const double ratio = static_cast<double>(mixRate_) / segment_->decoder->info().rate;
            if (ratio != ratio_) {
                src_set_ratio(resampler_, ratio);
                ratio_ = ratio;
            }
            converted_.resize(got * width);
            convert(native_.data(), got, converted_.data());
            convertedFrames_ = got;
            convertedOffset_ = 0;
        }
    }
    std::size_t space = 0;
    float* region = ring.writeRegion(&space);
    SRC_DATA data{};
    data.data_in = converted_.data() + convertedOffset_ * width;
    data.input_frames = static_cast<long>(convertedFrames_);
    data.data_out = region;
    data.output_frames = static_cast<long>(std::min(space, room));
    data.end_of_input = inputEnded_ ? 1 : 0;
    data.src_ratio = ratio_;
    if (src_process(resampler_, &data) != 0) {
        ended_ = inputEnded_ = sawError_ = failed_ = true;
        convertedFrames_ = 0;
        return 0;
    }
    convertedOffset_ += static_cast<std::size_t>(data.input_frames_used);
    convertedFrames_ -= static_cast<std::size_t>(data.input_frames_used);
    ring.commitWrite(static_cast<std::size_t>(data.output_frames_gen));
    return static_cast<std::size_t>(data.output_frames_gen);
}

Feeder::Status Feeder::fill(RingBuffer& ring, std::size_t wantFrames, std::size_t workFrames)
{
    wantFrames = std::min(wantFrames, ring.capacity());
    std::size_t produced = 0;
    int idle = 0;
    while (ring.readable() < wantFrames) {
        if (produced >= workFrames)
            return Status::More;
        const std::size_t room = std::min({ring.writable(), chunkFrames, workFrames - produced});
        if (room == 0)
            return Status::Full;

        if (resampler_) {
            const std::size_t made = writeResampled(ring, room);
            produced += made;
            if (made > 0) {
                idle = 0;
            } else if (inputEnded_ && convertedFrames_ == 0) {
                return failed_ ? Status::Failed : Status::Ended;  // flushed
            } else if (++idle > 16) {
                ended_ = failed_ = true;  // the resampler stopped making progress
                return Status::Failed;
            }
            continue;
        }

        // Same rate and width: decode straight into the ring.
        if (segment_ && segment_->decoder) {
            const DecoderInfo& info = segment_->decoder->info();
            if (info.rate == mixRate_ && info.channels == ringChannels_) {
                std::size_t space = 0;
                float* region = ring.writeRegion(&space);
                const std::size_t got = segment_->decoder->read(region, std::min(space, room));
                if (got > 0) {
                    zeroReads_ = 0;
                    ring.commitWrite(got);
                    produced += got;
                    continue;
                }
            }
        }

        const std::size_t got = pull(room);
        if (got == 0)
            return failed_ ? Status::Failed : Status::Ended;
        if (segment_->decoder->info().rate != mixRate_) {
            resampler_ = src_new(SRC_SINC_MEDIUM_QUALITY, ringChannels_, nullptr);
            if (!resampler_) {
                ended_ = failed_ = true;
                return Status::Failed;
            }
            ratio_ = static_cast<double>(mixRate_) / segment_->decoder->info().rate;
            src_set_ratio(resampler_, ratio_);
            converted_.resize(got * static_cast<std::size_t>(ringChannels_));
            convert(native_.data(), got, converted_.data());
            convertedFrames_ = got;
            convertedOffset_ = 0;
            continue;
        }
        converted_.resize(got * static_cast<std::size_t>(ringChannels_));
        convert(native_.data(), got, converted_.data());
        // The ring had room for `got` frames; it may wrap once.
        std::size_t written = 0;
        while (written < got) {
            std::size_t space = 0;
            float* region = ring.writeRegion(&space);
            const std::size_t n = std::min(space, got - written);
            std::memcpy(region, converted_.data() + written * ringChannels_, n * ringChannels_ * sizeof(float));
            ring.commitWrite(n);
            written += n;
        }
        produced += got;
    }
    return Status::Full;
}

} // namespace hwsound::detail
