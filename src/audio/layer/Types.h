#pragma once
// Plain values shared by the sound layer's handles: version, mode bits, sound types,
// the create-sound description, tags, vectors, output choice and counters.

#include <cstdint>
#include <string>

namespace hwsound {

// 32 bits read as hex digits: major (4), minor (2), build (2). 0x00010000 is 1.00.00.
inline constexpr unsigned VERSION = 0x00010000;

// Test-only: make System::getVersion report `version` instead of VERSION; 0 restores
// the real one. Process-wide; lets the engine's "version too old" path be exercised.
void SetReportedVersionForTesting(unsigned version);

// Mode bits for System::createStream. 0 (DEFAULT) is: no loop, 2D.
using Mode = unsigned int;
inline constexpr Mode DEFAULT = 0x0;
inline constexpr Mode LOOP_OFF = 0x1;
inline constexpr Mode LOOP_NORMAL = 0x2;
inline constexpr Mode MODE_2D = 0x8;
inline constexpr Mode MODE_3D = 0x10;
inline constexpr Mode SOFTWARE = 0x40;   // accepted; every channel is mixed in software
inline constexpr Mode OPENUSER = 0x400;  // no file: an empty parent for sub-sounds
// Records the file name only; the file is opened and checked when it first plays (a
// sub-sound: when its turn comes). For playlists of many entries.
inline constexpr Mode DEFER_OPEN = 0x100000;

using InitFlags = unsigned int;
inline constexpr InitFlags INIT_NORMAL = 0x0;

// System::playSound channel index: take any free channel.
inline constexpr int CHANNEL_FREE = -1;

// What Sound::getFormat reports as the kind of a sound. Only PLAYLIST's value (15) is
// relied on by callers; the rest are this layer's own numbering.
enum SoundType : int {
    SOUND_TYPE_UNKNOWN = 0,   // e.g. a file named like a playlist that holds none
    SOUND_TYPE_AIFF = 2,
    SOUND_TYPE_FLAC = 7,
    SOUND_TYPE_MPEG = 13,
    SOUND_TYPE_OGGVORBIS = 14,
    SOUND_TYPE_PLAYLIST = 15,
    SOUND_TYPE_USER = 19,     // an OPENUSER parent
    SOUND_TYPE_WAV = 20,
    SOUND_TYPE_OPUS = 21,
    SOUND_TYPE_OTHER = 22,    // decodable by libsndfile, none of the above
};

enum SoundFormat : int {
    SOUND_FORMAT_NONE = 0,
    SOUND_FORMAT_PCM8 = 1,
    SOUND_FORMAT_PCM16 = 2,
    SOUND_FORMAT_PCM24 = 3,
    SOUND_FORMAT_PCM32 = 4,
    SOUND_FORMAT_PCMFLOAT = 5,
    SOUND_FORMAT_COMPRESSED = 6,  // Vorbis, MP3, ...
};

// Extra description for createStream; only the fields below exist. cbsize must be
// sizeof(CreateSoundExInfo), as the default member initialiser sets it.
struct CreateSoundExInfo {
    int cbsize = sizeof(CreateSoundExInfo);
    // OPENUSER: reported back by getFormat; a sentence always mixes as stereo and
    // plays each entry at the entry's own rate.
    int numchannels = 0;        // 0..2
    int defaultfrequency = 0;   // >= 0
    SoundFormat format = SOUND_FORMAT_NONE;
    int numsubsounds = 0;       // OPENUSER: number of sub-sound slots
};

struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One tag of a sound. For playlists: name "FILE", data the entry's text (see Sound).
struct Tag {
    std::string name;
    std::string data;
};

// Where the mix goes; chosen with System::setOutput before init.
enum class OutputType : int {
    AUTODETECT = 0,  // SDL2's default device (SDL_AUDIODRIVER is honoured)
    NOSOUND = 1,     // no device; mixing runs only inside System::renderOffline
};

// Counters for benchmarks and tests (System::getStats).
struct Stats {
    std::uint64_t underruns = 0;      // a playing channel's ring ran dry in the mixer
    std::uint64_t mixBlocks = 0;      // device callbacks, or blocks of renderOffline
    std::uint64_t framesMixed = 0;
    std::uint64_t deviceReopens = 0;  // the device was lost and opened again
    std::uint64_t channelsEndedByError = 0;  // a file failed while playing
    unsigned deviceFrames = 0;        // frames per device callback (0 without device)
    int deviceRate = 0;               // device rate; SDL converts the mix to it
    int mixRate = 0;
    int latencyFrames = 0;            // the mix's delay (the limiter's look-ahead), in frames
    int channelsPlaying = 0;          // started, not stopped (paused ones count)
    bool deviceRunning = false;       // unpaused because something is audible
    bool outputGone = false;          // no output answers now (the server went away)
};

// What plays the sound, as the user is told it.
struct OutputInfo {
    std::string name;   // "PulseAudio 16.1", "SDL 2.26.5 (alsa)"; empty offline
    bool gone = false;  // it went away (or never answered) and is being tried again
};

} // namespace hwsound
