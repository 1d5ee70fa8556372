/*
 * Turns result codes into fixed English sentences and, separately, keeps one free-form failure
 * reason for each thread. Setting a reason changes no code, and looking up a code's text never
 * reads the reason.
 */
#include "Result.h"

namespace hwsound {

namespace {
// One string per thread, so no lock is needed and a failure on one thread cannot overwrite the
// reason another is about to read.
thread_local std::string lastErrorDetail;
} // namespace

// The reference is to the calling thread's own string, which the next SetLastErrorDetail there
// changes; copy the text to keep it.
const std::string& LastErrorDetail()
{
    return lastErrorDetail;
}

void detail::SetLastErrorDetail(std::string text)
{
    lastErrorDetail = std::move(text);
}

const char* ErrorString(Result result)
{
    // Without a default label a compiler can warn about a code that has no text; a value outside
    // the enum, such as 99, falls through to the last return.
    switch (result) {
    case OK:
        return "No errors.";
    case ERR_INVALID_HANDLE:
        return "An invalid object handle was used (it is null, or its object was released).";
    case ERR_INVALID_PARAM:
        return "An invalid parameter was passed to this function.";
    case ERR_UNINITIALIZED:
        return "The sound system has not been initialised.";
    case ERR_INITIALIZED:
        return "This can only be done before the sound system is initialised.";
    case ERR_FILE_NOTFOUND:
        return "File not found.";
    case ERR_FILE_BAD:
        return "The file could not be read: it is damaged, unreadable or not a regular file.";
    case ERR_FORMAT:
        return "Unsupported file or audio format.";
    case ERR_FILE_COULDNOTSEEK:
        return "Could not seek in the file.";
    case ERR_TAGNOTFOUND:
        return "The requested tag was not found.";
    case ERR_CHANNEL_ALLOC:
        return "No free channel is left to play on.";
    case ERR_OUTPUT_INIT:
        return "The audio output device could not be opened.";
    case ERR_MEMORY:
        return "Not enough memory or resources.";
    case ERR_SUBSOUNDS:
        return "The sub-sound operation is not valid for this sound.";
    case ERR_NOTHING_TO_PLAY:
        return "The sound has nothing to play: the playlist is empty or none of its entries could be opened.";
    case ERR_NEEDS3D:
        return "This operation needs a sound created in 3D mode.";
    case ERR_UNSUPPORTED:
        return "This operation is not supported for this object.";
    case ERR_INTERNAL:
        return "An internal error occurred in the sound layer.";
    }
    return "Unknown error.";
}

} // namespace hwsound
