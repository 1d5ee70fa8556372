/*
 * Turns a sound file, or a chain of slots, into frames in a voice's ring. start() comes first: it
 * resets the state and builds the chain. fill() then runs the loop in produce(), which gets
 * decoded frames from pull(), fits their channels with convert() and copies them into the ring.
 * Once a segment's rate differs from the mix rate, writeResampled() takes over that job. pull()
 * hides segment changes, looping and failed files from its callers, and the end of a sound travels
 * back through ended_, failed_ and sawError_. The decoder stays open while frames are converted,
 * because its info gives their rate and channels.
 */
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
    // The resampler is a plain C handle, so it needs an explicit delete, unlike the decoder, which
    // its unique_ptr frees.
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
    ended_ = failed_ = sawError_ = played_ = false;
    convertedFrames_ = convertedOffset_ = 0;
    inputEnded_ = false;
    loopCache_.clear();
    cachedFrames_ = cachePos_ = 0;
    // Failures that takeFailures() has not fetched by now are dropped, so they are not reported
    // against the new sound.
    failures_ = {};
    if (resampler_)
        src_reset(resampler_);

    if (sound->kind == SoundObject::Kind::File) {
        chain_.push_back(sound);
        reported_.assign(1, false);
        // Any file with more than one channel gets a stereo ring; a six-channel file is downmixed
        // by convert().
        ringChannels_ = sound->channels == 1 ? 1 : 2;
        // The stream's own decoder becomes this feeder's: no one else reads it now.
        decoder_ = std::move(sound->decoder);
        // Playback must begin at the first frame. A decoder that cannot go back there is dropped,
        // and the path is opened afresh below.
        if (decoder_ && !decoder_->rewind())
            decoder_.reset();
        if (!decoder_) {
            std::string why;
            const Result result = Decoder::open(sound->path, &decoder_, &why);
            if (result != OK) {
                SetLastErrorDetail(std::move(why));
                return result;
            }
        }
        caching_ = loop_;
        // Room for one full step at the file's own width: a six-channel file needs 4096 * 6 =
        // 24576 floats.
        native_.resize(chunkFrames * static_cast<std::size_t>(decoder_->info().channels));
        return OK;
    }
    if (sound->kind != SoundObject::Kind::Parent)
        return ERR_UNSUPPORTED;
    ringChannels_ = 2;
    caching_ = false;
    // The sentence gives the playing order. Without one, the slots play in index order.
    std::vector<int> order = sound->sentence;
    if (!sound->hasSentence) {
        order.clear();
        for (std::size_t i = 0; i < sound->slots.size(); ++i)
            order.push_back(static_cast<int>(i));
    }
    for (const int index : order) {
        // Entries that name no slot are skipped, as are empty and released slots below. With three
        // slots, the sentence 2, 9, 0 plays slot 2 and then slot 0. A repeated index stays in and
        // plays again.
        if (index < 0 || static_cast<std::size_t>(index) >= sound->slots.size())
            continue;
        const auto& slot = sound->slots[static_cast<std::size_t>(index)];
        if (slot && !slot->released.load(std::memory_order_relaxed))
            chain_.push_back(slot);
    }
    // The flags follow chain positions, not files, so a file that appears twice in the chain is
    // tried and reported separately for each position.
    reported_.assign(chain_.size(), false);
    // No file of a parent is opened yet; openSegment() does that when pull() reaches the member,
    // so a missing file shows up during fill() and not here.
    return chain_.empty() ? ERR_NOTHING_TO_PLAY : OK;
}

// Lets go of the decoder but keeps the chain and the resampler. Calling it again with no file open
// does nothing.
void Feeder::finish()
{
    decoder_.reset();
}

Feeder::Failures Feeder::takeFailures()
{
    Failures taken = std::move(failures_);
    // Moving the struct empties its list but leaves the integer count as it was, so both are reset
    // here; otherwise hasFailures() would stay true.
    failures_ = {};
    return taken;
}

void Feeder::recordFailure(const std::string& reason)
{
    if (current_ >= reported_.size() || reported_[current_])
        return;
    reported_[current_] = true;
    ++failures_.count;
    // The count goes on after the list is full: seven failing files give a count of 7 and five
    // named entries.
    if (failures_.files.size() < failuresNamed)
        failures_.files.push_back("\"" + chain_[current_]->path + "\": " + reason);
}

// Opens the file of the current chain member and sizes native_ for its channels. On false no
// decoder is left open, and pull() moves on to the next member. A member released since start() is
// passed over without a recorded failure.
bool Feeder::openSegment()
{
    SoundObject* object = chain_[current_].get();
    if (object->released.load(std::memory_order_relaxed))
        return false;
    // A member that failed is not tried again on later turns of the loop: a long list
    // of missing files would cost every pass thousands of opens for no sound.
    if (reported_[current_])
        return false;
    std::string why;
    const Result result = Decoder::open(object->path, &decoder_, &why);
    if (result != OK) {
        recordFailure(std::string(ErrorString(result)) + (why.empty() ? "" : " (" + why + ")"));
        return false;
    }
    // An entry is first looked at when its turn comes; its rate may be one nothing
    // can convert.
    if (!CanResample(decoder_->info().rate, mixRate_)) {
        recordFailure(std::string(ErrorString(ERR_FORMAT)) + " (" + RateRefusal(decoder_->info().rate, mixRate_) + ")");
        decoder_.reset();
        return false;
    }
    native_.resize(chunkFrames * static_cast<std::size_t>(decoder_->info().channels));
    return true;
}

// Moves to whatever plays next once the current segment yields nothing. It does not open a file
// itself: with decoder_ left empty, the next round of pull() calls openSegment(). A chain of one
// tries to keep its decoder, while a longer chain closes the file at every step.
void Feeder::advance()
{
    if (chain_.size() == 1) {
        if (!loop_) {
            ended_ = true;
            return;
        }
        // Loop in place; a file that cannot seek is opened again.
        if (decoder_ && decoder_->rewind())
            return;
        decoder_.reset();
        return;
    }
    decoder_.reset();
    if (++current_ >= chain_.size()) {
        if (!loop_) {
            ended_ = true;
            return;
        }
        current_ = 0;
    }
}

// Serves frames from the held loop, wrapping as often as needed. With 100 frames held at position
// 0, a request for 250 copies 100, 100 and 50 and leaves the position at 50. cachedFrames_ must be
// above zero, or the loop would never advance.
std::size_t Feeder::pullCached(std::size_t frames)
{
    const std::size_t width = static_cast<std::size_t>(cacheChannels_);
    frames = std::min(frames, native_.size() / width);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(frames - done, cachedFrames_ - cachePos_);
        std::memcpy(native_.data() + done * width, loopCache_.data() + cachePos_ * width, n * width * sizeof(float));
        done += n;
        cachePos_ += n;
        if (cachePos_ == cachedFrames_)
            cachePos_ = 0;
    }
    return frames;
}

// Puts up to `frames` decoded frames into native_, in the file's own channels and rate, and
// returns how many. Zero means the sound is over, with failed_ telling whether an error was seen
// on the way. Ends of files, loop turns and files that cannot be opened are dealt with inside, so
// callers see one continuous run of frames.
std::size_t Feeder::pull(std::size_t frames)
{
    if (cachedFrames_ > 0)
        return pullCached(frames);
    while (!ended_) {
        if (!decoder_ && !openSegment()) {
            sawError_ = true;
        } else {
            Decoder& decoder = *decoder_;
            const std::size_t width = static_cast<std::size_t>(decoder.info().channels);
            const std::size_t room = native_.size() / width;
            const std::size_t got = decoder.read(native_.data(), std::min(frames, room));
            if (got > 0) {
                zeroReads_ = 0;
                played_ = true;
                if (caching_) {
                    // The limit is one chunk: 4000 frames held plus 96 more still fit, but one
                    // frame beyond that gives up the cache.
                    if ((loopCache_.size() / width) + got <= chunkFrames) {
                        loopCache_.insert(loopCache_.end(), native_.begin(),
                                          native_.begin() + static_cast<std::ptrdiff_t>(got * width));
                    } else {
                        caching_ = false;  // too long to hold: stream it as usual
                        loopCache_.clear();
                        loopCache_.shrink_to_fit();
                    }
                }
                return got;
            }
            if (decoder.failed()) {
                sawError_ = true;
                recordFailure(std::string(ErrorString(ERR_FILE_BAD)) + " (" + decoder.errorText() + ")");
            } else if (caching_ && !loopCache_.empty()) {
                // The whole file is held: loop from memory from now on.
                caching_ = false;
                cacheChannels_ = static_cast<int>(width);
                cachedFrames_ = loopCache_.size() / width;
                cachePos_ = 0;
                // The decoder is neither rewound nor closed here, since convert() and the rate
                // checks still read its info while the loop plays from memory.
                return pullCached(frames);
            }
            // The cache is good only if it holds one whole pass from the first frame, so
            // collecting must not go on after a failed or empty pass.
            caching_ = false;
        }
        // A pass over the whole chain without one frame: the sound holds nothing to
        // play (an empty or undecodable file), so stop rather than spin. A loop that
        // played before and now yields nothing lost its file (cut, or its drive gone).
        if (++zeroReads_ > chain_.size()) {
            if (loop_ && played_ && !sawError_) {
                sawError_ = true;
                recordFailure("nothing can be read from it any more");
            }
            ended_ = true;
            break;
        }
        advance();
    }
    // An error seen anywhere along the chain makes the final outcome Failed, even if other members
    // played.
    failed_ = sawError_;
    return 0;
}

void Feeder::convert(const float* in, std::size_t frames, float* out) const
{
    const DecoderInfo& info = decoder_->info();
    const int from = info.channels;
    if (from == ringChannels_) {
        std::memcpy(out, in, frames * static_cast<std::size_t>(from) * sizeof(float));
    } else if (from == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
    } else if (ringChannels_ == 1) {
        // A mono ring takes the plain average of the channels: 0.6 and 0.2 become 0.4.
        for (std::size_t i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < from; ++c)
                sum += in[i * from + c];
            out[i] = sum / static_cast<float>(from);
        }
    } else if (from == 2) {
        std::memcpy(out, in, frames * 2 * sizeof(float));
    } else {
        // Each side is a weighted sum over the file's channels, so toLeft and toRight must hold
        // one weight per channel.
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

// Makes one resampler call into the ring, at most `room` frames, and returns the frames written.
// New input is pulled only when the last batch is used up, so waiting frames are never converted
// at the next segment's ratio. Zero is not the end by itself: produce() also checks inputEnded_
// and convertedFrames_.
std::size_t Feeder::writeResampled(RingBuffer& ring, std::size_t room)
{
    const std::size_t width = static_cast<std::size_t>(ringChannels_);
    if (convertedFrames_ == 0 && !inputEnded_) {
        const std::size_t got = pull(chunkFrames);
        if (got == 0) {
            inputEnded_ = true;
        } else {
            const double ratio = static_cast<double>(mixRate_) / decoder_->info().rate;
            if (ratio != ratio_) {
                // Without this call, libsamplerate would glide from the old ratio to the new one
                // during src_process, which would be heard as a pitch slide at the start of the
                // segment.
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
    // Tells the resampler to give out the frames it still holds back in its filter, so the tail of
    // the sound is not cut off.
    data.end_of_input = inputEnded_ ? 1 : 0;
    data.src_ratio = ratio_;
    if (src_process(resampler_, &data) != 0) {
        // With the input marked as ended and no frames waiting, produce() returns Failed straight
        // after this.
        ended_ = inputEnded_ = sawError_ = failed_ = true;
        convertedFrames_ = 0;
        return 0;
    }
    // The resampler may take only part of its input when the ring is nearly full: if it uses 3000
    // of 4096 frames, 1096 wait at offset 3000 for the next call.
    convertedOffset_ += static_cast<std::size_t>(data.input_frames_used);
    convertedFrames_ -= static_cast<std::size_t>(data.input_frames_used);
    ring.commitWrite(static_cast<std::size_t>(data.output_frames_gen));
    return static_cast<std::size_t>(data.output_frames_gen);
}

Feeder::Status Feeder::fill(RingBuffer& ring, std::size_t wantFrames, std::size_t workFrames)
{
    const Status status = produce(ring, wantFrames, workFrames);
    // Nothing more will be read: the file is let go here, where the streaming thread
    // and a start's priming fill without the control mutex, not by whoever settles the
    // outcome with it held.
    if (status == Status::Ended || status == Status::Failed)
        finish();
    return status;
}

Feeder::Status Feeder::produce(RingBuffer& ring, std::size_t wantFrames, std::size_t workFrames)
{
    // A request larger than the ring could never be met, so it is lowered to the capacity.
    wantFrames = std::min(wantFrames, ring.capacity());
    std::size_t produced = 0;
    int idle = 0;
    while (ring.readable() < wantFrames) {
        if (produced >= workFrames)
            return Status::More;
        // wantFrames is not part of this limit, so the last step may leave the ring holding more
        // than was asked for.
        const std::size_t room = std::min({ring.writable(), chunkFrames, workFrames - produced});
        if (room == 0)
            return Status::Full;

        // Once made, the resampler also carries later segments that already have the mix rate, at
        // ratio 1, so the frames it holds back keep their place in the order.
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
        if (decoder_ && cachedFrames_ == 0 && !caching_) {
            const DecoderInfo& info = decoder_->info();
            if (info.rate == mixRate_ && info.channels == ringChannels_) {
                std::size_t space = 0;
                float* region = ring.writeRegion(&space);
                // Reading nothing is not handled here: control falls through to pull(), which
                // deals with the end of the file, errors and the next segment.
                const std::size_t got = decoder_->read(region, std::min(space, room));
                if (got > 0) {
                    zeroReads_ = 0;
                    played_ = true;
                    ring.commitWrite(got);
                    produced += got;
                    continue;
                }
            }
        }

        const std::size_t got = pull(room);
        if (got == 0)
            return failed_ ? Status::Failed : Status::Ended;
        // The resampler is made when the first frames at another rate arrive. Those frames are
        // parked in converted_ for writeResampled() in the next round, and `produced` stays as it
        // is because nothing has reached the ring yet.
        if (decoder_->info().rate != mixRate_) {
            resampler_ = src_new(SRC_SINC_MEDIUM_QUALITY, ringChannels_, nullptr);
            if (!resampler_) {
                ended_ = failed_ = true;
                return Status::Failed;
            }
            ratio_ = static_cast<double>(mixRate_) / decoder_->info().rate;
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
