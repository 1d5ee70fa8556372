/*
 * Opens sound files through libsndfile and delivers their samples as interleaved floats, at the
 * file's own rate and channel count. Opening turns a path into a descriptor, then into a library
 * handle, and records type, sample format and, above two channels, the weights for a stereo
 * downmix; the downmix itself is not applied here. Reading cleans up samples from formats that can
 * hold wild values. A read error sticks: later reads return nothing until a rewind succeeds. The
 * rate check stands apart, and opening does not consult it.
 */
#include "Decoder.h"

#include "OpenRegularFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <mutex>

namespace hwsound::detail {

namespace {

// libsndfile keeps the reason of a failed open in process-wide variables (the error
// number and the text of the header it gave up on), written inside the open call and
// read by sf_error/sf_strerror(nullptr). The streaming thread and control calls open
// files at the same time, so each open and the reading of its reason hold this lock;
// without it two failing opens garble each other's reason. Reading and seeking work on
// per-file state and need no lock.
std::mutex& SndfileOpenMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Maps the container to a sound type. Ogg is the one case that also needs the codec: Opus is told
// apart, and any other codec in Ogg is reported as Vorbis.
SoundType TypeOf(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return SOUND_TYPE_WAV;
    case SF_FORMAT_AIFF:
        return SOUND_TYPE_AIFF;
    case SF_FORMAT_FLAC:
        return SOUND_TYPE_FLAC;
    case SF_FORMAT_MPEG:
        return SOUND_TYPE_MPEG;
    case SF_FORMAT_OGG:
        return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? SOUND_TYPE_OPUS : SOUND_TYPE_OGGVORBIS;
    default:
        return SOUND_TYPE_OTHER;
    }
}

// Fills in the sample format and its bits. Doubles are reported as 32-bit float, and anything that
// is not plain PCM as compressed with 0 bits. Decoder::read relies on this format to decide
// whether samples need scrubbing.
void DescribeSamples(int format, DecoderInfo* info)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        info->format = SOUND_FORMAT_PCM8;
        info->bits = 8;
        break;
    case SF_FORMAT_PCM_16:
        info->format = SOUND_FORMAT_PCM16;
        info->bits = 16;
        break;
    case SF_FORMAT_PCM_24:
        info->format = SOUND_FORMAT_PCM24;
        info->bits = 24;
        break;
    case SF_FORMAT_PCM_32:
        info->format = SOUND_FORMAT_PCM32;
        info->bits = 32;
        break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        info->format = SOUND_FORMAT_PCMFLOAT;
        info->bits = 32;
        break;
    default:
        info->format = SOUND_FORMAT_COMPRESSED;
        info->bits = 0;
        break;
    }
}

// Stereo weights of one channel by its position; centre-like channels go to both
// sides at -3 dB, the low-frequency channel is left out as most downmixes do.
void WeightsFor(int position, float* left, float* right)
{
    // One over the square root of two, which is about -3 dB.
    constexpr float half = 0.70710678f;
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        *left = 1.0f, *right = 0.0f;
        return;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        *left = 0.0f, *right = 1.0f;
        return;
    // Surround channels stay on their own side but are 3 dB down, so they sit behind the front
    // pair.
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        *left = half, *right = 0.0f;
        return;
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        *left = 0.0f, *right = half;
        return;
    case SF_CHANNEL_MAP_LFE:
        *left = 0.0f, *right = 0.0f;
        return;
    default:  // mono, centre, rear centre, top centre, ambisonic, invalid
        *left = half, *right = half;
        return;
    }
}

// Channel positions when the file carries no map: Vorbis order for Ogg files, the
// WAVE (SMPTE) order otherwise.
std::vector<int> DefaultPositions(int channels, bool vorbisOrder)
{
    using P = std::vector<int>;
    if (channels == 1)
        return P{SF_CHANNEL_MAP_MONO};
    if (channels == 2)
        return P{SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};
    if (vorbisOrder) {
        // Here the centre comes second and the low-frequency channel last, while the WAVE order
        // has them third and fourth. Taking one order for the other would silence the wrong
        // channel, as WeightsFor gives the low-frequency one no weight.
        switch (channels) {
        case 3: return P{SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_RIGHT};
        case 4: return P{SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
        case 5: return P{SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
        case 6: return P{SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE};
        case 7: return P{SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_LFE};
        case 8: return P{SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE};
        default: break;
        }
    } else {
        static const int wave[] = {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_CENTER,
                                   SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT,
                                   SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
        if (channels == 3)
            return P{wave[0], wave[1], wave[2]};
        // Four channels are two front and two rear, so the centre and low-frequency entries are
        // stepped over; five leave out only the low-frequency one.
        if (channels == 4)
            return P{wave[0], wave[1], wave[4], wave[5]};
        if (channels == 5)
            return P{wave[0], wave[1], wave[2], wave[4], wave[5]};
        if (channels <= 8)
            return P(wave, wave + channels);
    }
    // Unknown layouts: alternate sides.
    P positions;
    // Nine channels, for example, become five on the left and four on the right.
    for (int c = 0; c < channels; ++c)
        positions.push_back(c % 2 == 0 ? SF_CHANNEL_MAP_LEFT : SF_CHANNEL_MAP_RIGHT);
    return positions;
}

// Works out how much of each channel goes to the left and right output. The file's own channel map
// is used when libsndfile can supply one, otherwise the usual order for its container.
void MakeDownmix(SNDFILE* file, int format, DecoderInfo* info)
{
    const int channels = info->channels;
    std::vector<int> positions(static_cast<std::size_t>(channels));
    if (channels <= 2 ||
        sf_command(file, SFC_GET_CHANNEL_MAP_INFO, positions.data(), static_cast<int>(positions.size() * sizeof(int))) != SF_TRUE)
        positions = DefaultPositions(channels, (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG);
    info->toLeft.resize(static_cast<std::size_t>(channels));
    info->toRight.resize(static_cast<std::size_t>(channels));
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int c = 0; c < channels; ++c) {
        WeightsFor(positions[static_cast<std::size_t>(c)], &info->toLeft[c], &info->toRight[c]);
        sumLeft += info->toLeft[c];
        sumRight += info->toRight[c];
    }
    // Keep a full-scale signal on every channel from clipping after the downmix.
    const float norm = std::max(1.0f, std::max(sumLeft, sumRight));
    // Front left, centre and rear left add up to 1 + 0.707 + 0.707 = 2.414, so front left ends at
    // 0.414 and the centre at 0.293. Both sides share the larger sum to keep the balance, and the
    // floor of 1 means quiet sums are never boosted.
    for (int c = 0; c < channels; ++c) {
        info->toLeft[c] /= norm;
        info->toRight[c] /= norm;
    }
}

} // namespace

void ScrubSamples(float* samples, std::size_t count)
{
    // Far beyond anything a real recording holds, far below what a sum of channels
    // could overflow from.
    constexpr float largest = 64.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = samples[i];
        // The negated test also catches NaN. 100 becomes 64 and -1000 becomes -64, while NaN and
        // the infinities become silence.
        if (!(std::abs(v) <= largest))
            samples[i] = std::isfinite(v) ? std::copysign(largest, v) : 0.0f;
    }
}

// Closing the library handle closes the descriptor too, since the open call handed it over.
Decoder::~Decoder()
{
    if (file_)
        sf_close(file_);
}

// Accepts ratios from 1/256 to 256, both included. At a mix rate of 44100 a file of 173 Hz passes
// (about 254.9) and one of 172 Hz does not (about 256.4). Rates below 1 are refused first, which
// also keeps zero out of the division.
bool CanResample(int fileRate, int mixRate)
{
    constexpr double maxRatio = 256.0;
    if (fileRate < 1 || mixRate < 1)
        return false;
    const double ratio = static_cast<double>(mixRate) / fileRate;
    return ratio <= maxRatio && ratio >= 1.0 / maxRatio;
}

std::string RateRefusal(int fileRate, int mixRate)
{
    return "its sample rate of " + std::to_string(fileRate) + " Hz cannot be converted to the mix rate of " +
           std::to_string(mixRate) + " Hz";
}

// The caller's pointer is emptied first and filled only on success, so any failure leaves it null.
// The reason goes to why, which may be null.
Result Decoder::open(const std::string& path, std::unique_ptr<Decoder>* decoder, std::string* why)
{
    decoder->reset();
    Result result = OK;
    const int fd = OpenRegularFile(path, &result, why);
    if (fd < 0)
        return result;
    // Zeroed because libsndfile expects the format field to be 0 when opening for reading.
    SF_INFO sfInfo{};
    SNDFILE* file = nullptr;
    {
        std::lock_guard lock(SndfileOpenMutex());
        // SF_TRUE passes ownership of the descriptor to libsndfile, so it must not be closed
        // separately from here on.
        file = sf_open_fd(fd, SFM_READ, &sfInfo, SF_TRUE);
        if (!file) {
            // With close_desc set, libsndfile has closed the descriptor already.
            const int error = sf_error(nullptr);
            if (why)
                *why = sf_strerror(nullptr);
            return error == SF_ERR_UNRECOGNISED_FORMAT || error == SF_ERR_UNSUPPORTED_ENCODING ? ERR_FORMAT
                                                                                               : ERR_FILE_BAD;
        }
    }
    // No Decoder owns the handle yet, so it is closed by hand. Later code divides by the rate and
    // sizes buffers by the channel count, and neither may be zero.
    if (sfInfo.channels < 1 || sfInfo.samplerate < 1) {
        sf_close(file);
        if (why)
            *why = "the file claims no channels or no sample rate";
        return ERR_FORMAT;
    }
    std::unique_ptr<Decoder> opened(new Decoder);
    // From here the destructor closes the file, even if an allocation below throws.
    opened->file_ = file;
    opened->info_.channels = sfInfo.channels;
    opened->info_.rate = sfInfo.samplerate;
    opened->info_.type = TypeOf(sfInfo.format);
    DescribeSamples(sfInfo.format, &opened->info_);
    if (sfInfo.channels > 2)
        MakeDownmix(file, sfInfo.format, &opened->info_);
    *decoder = std::move(opened);
    return OK;
}

// Reads up to the given number of frames; out needs room for frames times channels floats. The
// result may be smaller than asked, and 0 stands for the end of the file as well as for a failure.
std::size_t Decoder::read(float* out, std::size_t frames)
{
    if (failed_ || frames == 0)
        return 0;
    const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
    if (got <= 0) {
        // Nothing read without an error is simply the end, so only a real error sets the flag that
        // blocks further reads.
        if (sf_error(file_) != SF_ERR_NO_ERROR)
            failed_ = true;
        return 0;
    }
    // Integer samples are scaled to about -1 to 1 and cannot be NaN, so only float and compressed
    // data is scrubbed. The count is in samples: 512 stereo frames make 1024.
    if (info_.format != SOUND_FORMAT_PCM8 && info_.format != SOUND_FORMAT_PCM16 &&
        info_.format != SOUND_FORMAT_PCM24 && info_.format != SOUND_FORMAT_PCM32)
        ScrubSamples(out, static_cast<std::size_t>(got) * static_cast<std::size_t>(info_.channels));
    return static_cast<std::size_t>(got);
}

// Gives libsndfile's text for this file's own error state, so it needs no open lock.
std::string Decoder::errorText() const
{
    return file_ ? sf_strerror(file_) : std::string();
}

// Goes back to the first frame and lifts an earlier read failure. If the seek fails, the flag is
// set again, so reads return nothing instead of continuing from an unknown position.
bool Decoder::rewind()
{
    failed_ = false;
    if (sf_seek(file_, 0, SEEK_SET) == 0)
        return true;
    failed_ = true;
    return false;
}

} // namespace hwsound::detail
