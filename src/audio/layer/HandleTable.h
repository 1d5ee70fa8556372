#pragma once
// The slots behind Sound and ChannelGroup handles. A handle names a slot and the
// generation it was made in; releasing bumps nothing but frees the slot, and a new
// object there gets a new generation, so an old handle stays stale. Channel slots
// live in VoicePool but draw their generations from here. Control mutex held for
// every call.

#include "SoundObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hwsound::detail {

class HandleTable {
public:
    // A fresh non-zero generation (0 means "empty slot" everywhere).
    std::uint32_t nextGeneration();

    // Sounds.
    std::uint32_t addSound(std::shared_ptr<SoundObject> object, std::uint32_t* generation);
    std::shared_ptr<SoundObject> findSound(std::uint32_t slot, std::uint32_t generation) const;
    // Frees the slot that holds `object`.
    void removeSound(const SoundObject* object);

    // Groups. Slot 0 is the master group, made by resetGroups().
    void resetGroups();
    // -1 when all `limit` slots are taken.
    int addGroup(int limit, std::uint32_t* generation);
    int findGroup(std::uint32_t slot, std::uint32_t generation) const;
    std::uint32_t groupGeneration(int node) const { return groups_[static_cast<std::size_t>(node)]; }
    void removeGroup(int node);
    int groupSlots() const { return static_cast<int>(groups_.size()); }

    // Frees everything and marks every sound released. The sounds are handed back, to
    // be let go of (closing any file they hold) without the control mutex.
    std::vector<std::shared_ptr<SoundObject>> clear();

private:
    struct SoundSlot {
        std::uint32_t generation = 0;  // 0: free slot
        std::shared_ptr<SoundObject> object;
    };

    std::uint32_t lastGeneration_ = 0;
    std::vector<SoundSlot> sounds_;
    std::vector<std::uint32_t> freeSounds_;
    std::vector<std::uint32_t> groups_;  // each group slot's generation, 0: free
};

} // namespace hwsound::detail
