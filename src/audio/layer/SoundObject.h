#pragma once
// What a Sound handle stands for inside the layer. Touched under the control mutex,
// except what a feeder reads while the streaming thread fills without it: `path`
// and `mode` (fixed at creation) and `released` (atomic).

#include "Decoder.h"
#include "Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hwsound::detail {

struct SoundObject {
    enum class Kind {
        File,         // a sound file stream
        Playlist,     // a playlist file: tags only, not playable
        NotPlaylist,  // a file named like a playlist that holds none
        Parent,       // OPENUSER: sub-sound slots played as a sentence
    };

    Kind kind = Kind::File;
    std::string path;
    Mode mode = DEFAULT;
    SoundType type = SOUND_TYPE_UNKNOWN;
    SoundFormat format = SOUND_FORMAT_NONE;
    int channels = 0;
    int bits = 0;

    // File: the decoder createStream opened, until a channel's feeder takes it over;
    // none while it waits in a parent's slot (opened when its turn comes).
    std::unique_ptr<Decoder> decoder;
    // Playlist: the entries, in file order.
    std::vector<std::string> entries;
    // Parent: the slots, and the order they play in (all slots when none was set).
    std::vector<std::shared_ptr<SoundObject>> slots;
    std::vector<int> sentence;
    bool hasSentence = false;

    SoundObject* parent = nullptr;  // File: the parent whose slot holds it
    int voice = -1;                 // the voice slot that plays it, -1 when none
    std::atomic<bool> released{false};  // its handle was released; skip it if met in a chain
    // The handle it was given, so reports about it can name it.
    std::uint32_t handleSlot = 0;
    std::uint32_t handleGeneration = 0;

    bool loops() const { return (mode & LOOP_NORMAL) != 0; }
};

} // namespace hwsound::detail
