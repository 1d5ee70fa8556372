/*
 * Forwards each call on a Sound to the Core that does the work, passing the Sound itself as the
 * handle to look up. The pointer that lock() returns stays in a local until the call is over, so
 * the Core cannot be destroyed halfway through it.
 */
#include "Sound.h"
#include "Core.h"

// Each call finds the system; a null handle or a released system is answered here,
// a stale slot inside Core.

namespace hwsound {

Result Sound::getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits) const
{
    const auto core = core_.lock();
    return core ? core->soundGetFormat(*this, type, format, channels, bits) : ERR_INVALID_HANDLE;
}

Result Sound::getTag(const char* name, int index, Tag* tag) const
{
    const auto core = core_.lock();
    return core ? core->soundGetTag(*this, name, index, tag) : ERR_INVALID_HANDLE;
}

Result Sound::setSubSound(int index, const Sound& subSound) const
{
    const auto core = core_.lock();
    return core ? core->soundSetSubSound(*this, index, subSound) : ERR_INVALID_HANDLE;
}

Result Sound::setSubSoundSentence(const int* list, int count) const
{
    const auto core = core_.lock();
    return core ? core->soundSetSubSoundSentence(*this, list, count) : ERR_INVALID_HANDLE;
}

Result Sound::getNumSubSounds(int* count) const
{
    const auto core = core_.lock();
    return core ? core->soundGetNumSubSounds(*this, count) : ERR_INVALID_HANDLE;
}

Result Sound::release() const
{
    const auto core = core_.lock();
    // The handle itself is not changed, so a second release still reaches Core while the system
    // lives, and is judged there.
    return core ? core->soundRelease(*this) : ERR_INVALID_HANDLE;
}

} // namespace hwsound
