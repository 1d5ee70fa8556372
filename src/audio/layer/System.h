#pragma once
// The sound system: Hushwell's own audio layer. It decodes files with libsndfile
// (Ogg Vorbis, MP3, WAV, FLAC, ...), reads playlists, mixes channels through a tree
// of channel groups and plays the mix through SDL2.
//
// Threads.
//  - Control thread: whoever calls the API (Hushwell's user-interface thread). Every
//    call is safe from any thread: calls are serialised on the system's control
//    mutex, which neither the device callback nor anything it waits for ever takes.
//    A call never waits for the device to play anything, nor for the streaming
//    thread's decoding (that runs without the control mutex); it may wait a moment
//    for SDL to start the device. createStream and playSound open and decode on the
//    calling thread.
//  - Streaming thread (one per initialised system with a device): decodes ahead into
//    one lock-free single-producer/single-consumer ring per channel, resamples when a
//    file's rate differs from the mix rate, opens sentence slots when their turn
//    comes, and pauses the device (then sleeps without polling) while nothing is
//    audible. It also reopens the default device if the device is lost.
//  - Device callback (SDL's audio thread): only reads rings and atomics, scales and
//    adds. No locks, no allocation, no file access.
//
// Lifecycle: System_Create -> [setOutput, setSoftwareFormat, setDSPBufferSize] ->
// init -> ... -> close (frees every sound, channel and group; init may follow again)
// -> release (closes if needed; every handle of the system is stale afterwards).

#include "Channel.h"
#include "ChannelGroup.h"
#include "Handle.h"
#include "Result.h"
#include "Sound.h"
#include "Types.h"

#include <functional>
#include <string>
#include <vector>

namespace hwsound {

// Files of one channel's sound that failed while it played (System::
// getPlaybackFailures). Each file is told once per channel.
struct PlaybackFailure {
    Sound sound;        // what the channel was started with (stale if since released)
    bool ended = false; // nothing more of it can play: the channel has ended
    int count = 0;      // files that failed since the last record of this channel
    std::vector<std::string> files;  // the first few, each "\"path\": reason"
};

class System : public HandleBase {
public:
    System() = default;

    // Reports VERSION (or the value set by SetReportedVersionForTesting).
    Result getVersion(unsigned* version) const;

    // Before init only (else ERR_INITIALIZED).
    Result setOutput(OutputType output) const;
    // Mix rate in Hz, 8000..192000; default 44100. SDL converts the final stereo mix
    // when the device runs at another rate.
    Result setSoftwareFormat(int sampleRate) const;
    // Frames per mixing block and requested device period, 64..8192; default 1024.
    Result setDSPBufferSize(unsigned frames) const;

    // Starts the system with room for maxChannels (1..4096) channels. flags and
    // extraDriverData are accepted and ignored. With OutputType::AUTODETECT it opens
    // the default SDL device (ERR_OUTPUT_INIT if that fails, with SDL's reason as
    // LastErrorDetail); with NOSOUND it opens nothing and starts no thread.
    Result init(int maxChannels, InitFlags flags, void* extraDriverData) const;

    Result getMasterChannelGroup(ChannelGroup* group) const;
    // A new group named `name` (may be null), mixed through the master group until
    // added elsewhere. At most 256 groups per system (ERR_MEMORY).
    Result createChannelGroup(const char* name, ChannelGroup* group) const;

    // Opens `name` as a stream. With OPENUSER, name is ignored (may be null) and
    // exinfo describes an empty parent (see Sound.h); otherwise exinfo may be null.
    // The file is opened and its first block decoded now, so a missing, empty,
    // unreadable or undecodable file fails here: ERR_FILE_NOTFOUND, ERR_FILE_BAD or
    // ERR_FORMAT. A playlist file is read whole here (see Sound.h).
    Result createStream(const char* name, Mode mode, const CreateSoundExInfo* exinfo,
                        Sound* sound) const;

    // Starts `sound` on channel `channelIndex` (CHANNEL_FREE: any free one; an index
    // in use stops what plays there). The channel starts in the master group; its
    // buffer is filled before this returns, so unpausing is heard at once. A stream
    // plays on one channel at a time: playing it again stops the earlier channel and
    // starts from the beginning.
    Result playSound(int channelIndex, const Sound& sound, bool paused, Channel* channel) const;

    Result getChannelsPlaying(int* channels) const;
    Result getStats(Stats* stats) const;

    // What plays the sound, and whether it answers now.
    Result getOutput(OutputInfo* info) const;
    // What is playing, shown by the desktop's sound settings (a sound server's stream
    // name). Any thread; never waits for the server.
    Result setMediaName(const char* name) const;

    // `notice` is called when files failed while playing (a file deleted, cut or on
    // a drive unplugged; a playlist entry that cannot be opened when its turn comes),
    // and when the output goes away or comes back (see getOutput),
    // on the streaming thread or inside renderOffline, with no lock of the layer
    // held. It must not block; it should hand over to the owner's thread, which then
    // calls getPlaybackFailures. An empty function turns the notice off.
    Result setFailureNotice(std::function<void()> notice) const;
    // Takes the failures recorded since the last call, oldest first.
    Result getPlaybackFailures(std::vector<PlaybackFailure>* failures) const;

    // OutputType::NOSOUND only (else ERR_UNSUPPORTED; before init ERR_UNINITIALIZED).
    // Mixes `frames` frames of interleaved float stereo into `out` synchronously on
    // the calling thread, decoding on that thread as needed, with the same mixing
    // code as the device callback. Deterministic: the same calls give the same
    // samples, and nothing is ever dropped for lack of decoded data.
    Result renderOffline(float* out, unsigned frames) const;

    // Stops everything, closes the device and the streaming thread and frees every
    // sound, channel and group. The system can be initialised again.
    Result close() const;
    // Closes if needed and frees the system; every handle of it is stale afterwards.
    Result release() const;

private:
    using HandleBase::HandleBase;
    friend class detail::Core;
    friend Result System_Create(System* system);
};

// Creates a system object (not yet initialised).
Result System_Create(System* system);

} // namespace hwsound
