#pragma once
// What every handle of the sound layer holds: the system it belongs to (weakly) and a
// slot number with its generation. A handle is a small value; copying it copies the
// reference, not the object. A default-constructed handle is null; a handle whose
// object was released, or whose system was closed or released, is stale. Every call on
// a null or stale handle returns ERR_INVALID_HANDLE and touches nothing.

#include <cstdint>
#include <memory>

namespace hwsound {

namespace detail {
class Core;
}

class HandleBase {
public:
    // False only for a default-constructed handle (a stale one still reads true).
    explicit operator bool() const { return generation_ != 0; }

    // Same object: same system, same slot, same generation.
    bool sameAs(const HandleBase& other) const
    {
        return slot_ == other.slot_ && generation_ == other.generation_ &&
               !core_.owner_before(other.core_) && !other.core_.owner_before(core_);
    }

protected:
    HandleBase() = default;
    HandleBase(std::weak_ptr<detail::Core> core, std::uint32_t slot, std::uint32_t generation)
        : core_(std::move(core)), slot_(slot), generation_(generation)
    {
    }

    std::weak_ptr<detail::Core> core_;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;

    friend class detail::Core;
};

} // namespace hwsound
