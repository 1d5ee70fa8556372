/*
 * Hands out slot and generation pairs for sounds and groups, and turns a pair back into its object
 * or node index only while the generation still matches. One counter feeds both tables and keeps
 * running through clear(), so older pairs stay stale until it wraps. resetGroups() must run before
 * addGroup(), which relies on slot 0 existing.
 */
#include "HandleTable.h"

namespace hwsound::detail {

std::uint32_t HandleTable::nextGeneration()
{
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped, so the next generation is 1.
    if (++lastGeneration_ == 0)
        ++lastGeneration_;
    return lastGeneration_;
}

std::uint32_t HandleTable::addSound(std::shared_ptr<SoundObject> object, std::uint32_t* generation)
{
    // Free slots are reused from a stack: a playlist of 100,000 entries makes as many
    // sounds, and a search for a free slot per sound would cost their square.
    std::size_t slot = sounds_.size();
    if (!freeSounds_.empty()) {
        slot = freeSounds_.back();
        freeSounds_.pop_back();
    } else {
        sounds_.emplace_back();
    }
    sounds_[slot].generation = nextGeneration();
    object->handleSlot = static_cast<std::uint32_t>(slot);
    object->handleGeneration = sounds_[slot].generation;
    sounds_[slot].object = std::move(object);
    *generation = sounds_[slot].generation;
    return static_cast<std::uint32_t>(slot);
}

std::shared_ptr<SoundObject> HandleTable::findSound(std::uint32_t slot, std::uint32_t generation) const
{
    if (generation == 0 || slot >= sounds_.size())
        return nullptr;
    return sounds_[slot].generation == generation ? sounds_[slot].object : nullptr;
}

void HandleTable::removeSound(const SoundObject* object)
{
    const std::size_t index = object->handleSlot;
    // A repeated removal, or one after clear(), fails this test; otherwise the slot would be
    // stacked twice and two sounds would share it.
    if (index < sounds_.size() && sounds_[index].object.get() == object) {
        sounds_[index].object.reset();
        sounds_[index].generation = 0;
        freeSounds_.push_back(static_cast<std::uint32_t>(index));
    }
}

void HandleTable::resetGroups()
{
    groups_.assign(1, nextGeneration());
}

int HandleTable::addGroup(int limit, std::uint32_t* generation)
{
    // `limit` counts the master too: with limit 4 and slots 1 to 3 taken, the search ends at 4 and
    // fails.
    std::size_t slot = 1;
    while (slot < groups_.size() && groups_[slot] != 0)
        ++slot;
    if (slot >= static_cast<std::size_t>(limit))
        return -1;
    if (slot == groups_.size())
        groups_.emplace_back();
    groups_[slot] = nextGeneration();
    *generation = groups_[slot];
    return static_cast<int>(slot);
}

int HandleTable::findGroup(std::uint32_t slot, std::uint32_t generation) const
{
    // Free slots hold 0, so a zero generation would otherwise match one.
    if (generation == 0 || slot >= groups_.size())
        return -1;
    return groups_[slot] == generation ? static_cast<int>(slot) : -1;
}

void HandleTable::removeGroup(int node)
{
    // The vector keeps its length, so the other nodes keep their numbers.
    groups_[static_cast<std::size_t>(node)] = 0;
}

std::vector<std::shared_ptr<SoundObject>> HandleTable::clear()
{
    std::vector<std::shared_ptr<SoundObject>> sounds;
    for (SoundSlot& slot : sounds_) {
        if (slot.object) {
            // Marked before the move, which leaves the slot's pointer null.
            slot.object->released = true;
            sounds.push_back(std::move(slot.object));
        }
    }
    sounds_.clear();
    freeSounds_.clear();
    groups_.clear();
    return sounds;
}

} // namespace hwsound::detail
