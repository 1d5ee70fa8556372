#pragma once
// Result codes of the sound layer. Every operation returns one; OK (0) is success and
// every other value is a failure with a text of its own (ErrorString). Any thread.

#include <string>

namespace hwsound {

enum Result : int {
    OK = 0,
    ERR_INVALID_HANDLE = 1,    // null, stale or released handle
    ERR_INVALID_PARAM = 2,
    ERR_UNINITIALIZED = 3,     // needs System::init first
    ERR_INITIALIZED = 4,       // allowed only before System::init
    ERR_FILE_NOTFOUND = 5,
    ERR_FILE_BAD = 6,          // unreadable, not a regular file, or damaged data
    ERR_FORMAT = 7,            // not a format the layer decodes
    ERR_FILE_COULDNOTSEEK = 8,
    ERR_TAGNOTFOUND = 9,
    ERR_CHANNEL_ALLOC = 10,    // every channel is in use
    ERR_OUTPUT_INIT = 11,      // the audio device could not be opened
    ERR_MEMORY = 12,           // out of memory or of a fixed pool (channel groups)
    ERR_SUBSOUNDS = 13,        // sub-sound operation not valid for this sound or index
    ERR_NOTHING_TO_PLAY = 14,  // a sentence without one filled slot
    ERR_NEEDS3D = 15,          // a 3D call on a channel whose sound lacks MODE_3D
    ERR_UNSUPPORTED = 16,      // e.g. playing a playlist file, rendering with a device
    ERR_INTERNAL = 17,
};

// The text for a code: one sentence ending in a full stop, "Unknown error." for any
// value that is not a code above. Never null; static storage.
const char* ErrorString(Result result);

// Why the last System::createStream or System::init on the calling thread failed, in
// the words of whatever refused it (the system's error text, libsndfile's or SDL's
// own reason, or the layer's when it refused a file itself), e.g. "No such file or
// directory". Empty after a success or when there is nothing to add to the code's text.
const std::string& LastErrorDetail();

namespace detail {
// Sets what LastErrorDetail returns on this thread.
void SetLastErrorDetail(std::string text);
} // namespace detail

} // namespace hwsound
