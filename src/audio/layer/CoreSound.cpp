// The sound operations: format, playlist tags, sub-sound slots and sentences, release.

#include "CoreState.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace hwsound::detail {

namespace {

// Stops what plays `object`, frees its slot and, for a parent, its sub-sounds.
void ReleaseObject(Core::State& s, const std::shared_ptr<SoundObject>& object)
{
    // Stop whatever plays it: the object itself, or a parent whose chain holds it
    // (that chain skips it from now on).
    if (object->voice >= 0 && s.voices.active(object->voice))
        s.voices.stop(object->voice, s.device.mixerIdle());
    object->released = true;
    // The parent link is a raw pointer and the slot an owning one; both are cut here so that
    // neither side refers to the other after the release.
    if (object->parent) {
        for (auto& slot : object->parent->slots) {
            if (slot.get() == object.get())
                slot.reset();
        }
        object->parent = nullptr;
    }
    for (auto& child : object->slots) {
        if (child) {
            // Must be cleared before the recursion. `child` is a reference to the slot itself, and
            // with the link still set the nested call would find and reset that slot, leaving its
            // own `object` reference null before it is done.
            child->parent = nullptr;
            ReleaseObject(s, child);
        }
    }
    s.handles.removeSound(object.get());
}

} // namespace

// Each output pointer may be null and is then skipped, so callers can ask for just the values they
// need.
Result Core::soundGetFormat(const Sound& sound, SoundType* type, SoundFormat* format, int* channels, int* bits)
{
    std::lock_guard lock(state_->mutex);
    const auto object = state_->handles.findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    if (type)
        *type = object->type;
    if (format)
        *format = object->format;
    if (channels)
        *channels = object->channels;
    if (bits)
        *bits = object->bits;
    return OK;
}

// Serves the entries of a playlist as tags, all of them named FILE. A null name therefore selects
// the same tags as "file", and index counts through the entries from 0.
Result Core::soundGetTag(const Sound& sound, const char* name, int index, Tag* tag)
{
    std::lock_guard lock(state_->mutex);
    const auto object = state_->handles.findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    if (!tag || index < 0)
        return ERR_INVALID_PARAM;
    if (object->kind != SoundObject::Kind::Playlist)
        return ERR_TAGNOTFOUND;
    if (name) {
        const std::string_view wanted(name);
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        // The length is tested first, so std::equal never runs past the four letters. Only ASCII
        // capitals are folded: "File" matches, "files" does not.
        if (wanted.size() != 4 || !std::equal(wanted.begin(), wanted.end(), "file", [&](char a, char b) { return lower(a) == b; }))
            return ERR_TAGNOTFOUND;
    }
    // Running past the last entry gives the same result as a missing tag, so a caller can raise
    // the index until it gets ERR_TAGNOTFOUND.
    if (static_cast<std::size_t>(index) >= object->entries.size())
        return ERR_TAGNOTFOUND;
    tag->name = "FILE";
    tag->data = object->entries[static_cast<std::size_t>(index)];
    return OK;
}

// Puts a file sound into one slot of a parent, or empties the slot when subSound is an empty
// handle. The previous occupant is only detached: its handle stays registered and it is not
// released.
Result Core::soundSetSubSound(const Sound& sound, int index, const Sound& subSound)
{
    std::unique_ptr<Decoder> closing;  // the child's file, closed after the mutex is released
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const auto parent = s.handles.findSound(sound.slot_, sound.generation_);
    if (!parent)
        return ERR_INVALID_HANDLE;
    if (parent->kind != SoundObject::Kind::Parent)
        return ERR_SUBSOUNDS;
    if (index < 0 || static_cast<std::size_t>(index) >= parent->slots.size())
        return ERR_INVALID_PARAM;
    std::shared_ptr<SoundObject>& slot = parent->slots[static_cast<std::size_t>(index)];
    if (!subSound) {
        if (slot)
            slot->parent = nullptr;
        slot.reset();
        return OK;
    }
    if (!Owns(subSound))
        return ERR_INVALID_HANDLE;
    const auto child = s.handles.findSound(subSound.slot_, subSound.generation_);
    if (!child)
        return ERR_INVALID_HANDLE;
    // Has to come before the next check, which would refuse this child because it already has a
    // parent.
    if (child == slot)
        return OK;
    // A child must be a plain file, sit in no other slot and have no voice. One parent at a time
    // is what lets a single parent pointer suffice.
    if (child->kind != SoundObject::Kind::File || child->parent || child->voice >= 0)
        return ERR_SUBSOUNDS;
    if (slot)
        slot->parent = nullptr;
    slot = child;
    // The child doesn't own its parent; ReleaseObject clears this pointer when either of them
    // goes.
    child->parent = parent.get();
    // It waits for its turn without holding a file open.
    closing = std::move(child->decoder);
    return OK;
}

// Sets the order in which slots are to play. With three slots, the list 2, 0, 2 is accepted,
// repeats included, while 0, 3 is refused. A null list means the first count slots in order, so
// count may then not exceed the number of slots.
Result Core::soundSetSubSoundSentence(const Sound& sound, const int* list, int count)
{
    std::lock_guard lock(state_->mutex);
    const auto parent = state_->handles.findSound(sound.slot_, sound.generation_);
    if (!parent)
        return ERR_INVALID_HANDLE;
    if (parent->kind != SoundObject::Kind::Parent)
        return ERR_SUBSOUNDS;
    if (count < 0 || (!list && static_cast<std::size_t>(count) > parent->slots.size()))
        return ERR_INVALID_PARAM;
    // Built aside and moved in at the end, so a bad entry halfway leaves the earlier sentence as
    // it was.
    std::vector<int> sentence;
    for (int i = 0; i < count; ++i) {
        const int slot = list ? list[i] : i;
        if (slot < 0 || static_cast<std::size_t>(slot) >= parent->slots.size())
            return ERR_INVALID_PARAM;
        sentence.push_back(slot);
    }
    parent->sentence = std::move(sentence);
    // Kept apart from the list because a count of 0 is valid: an empty sentence differs from none
    // having been set.
    parent->hasSentence = true;
    return OK;
}

// Counts slots, whether filled or empty.
Result Core::soundGetNumSubSounds(const Sound& sound, int* count)
{
    std::lock_guard lock(state_->mutex);
    const auto object = state_->handles.findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    if (!count)
        return ERR_INVALID_PARAM;
    *count = static_cast<int>(object->slots.size());
    return OK;
}

Result Core::soundRelease(const Sound& sound)
{
    // Declared before the lock: the last reference to the sound, and with it the file
    // it (or a sub-sound in its slots) may hold open, goes once the mutex is released.
    std::shared_ptr<SoundObject> object;
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    object = s.handles.findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    s.voices.reclaimDone();
    ReleaseObject(s, object);
    s.changeHeard();
    return OK;
}

} // namespace hwsound::detail
