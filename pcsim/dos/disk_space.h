// The free space of drive C: as this DOS reports it (36h, DIR) and holds
// the writes to: a file that grows takes from it, one that is cut short or
// deleted gives back.  The count is 32 bits, as DOS's own are, and never
// wraps: a growth that does not fit is refused whole, and space given back
// past 4 GB - 1 is lost.  The kernel keeps one, and only these operations
// change it.
#pragma once
#include <algorithm>
#include <cstdint>

namespace pcsim::dos {

class DiskSpace {
public:
    explicit DiskSpace(uint32_t bytes = 0) : free_(bytes) {}

    uint32_t Free() const { return free_; }
    // Whether a file of `from` bytes can become one of `to` bytes.
    bool Fits(uint64_t from, uint64_t to) const { return to <= from || to - from <= free_; }
    // A file of `from` bytes has become one of `to` bytes (Fits first).
    void Resized(uint64_t from, uint64_t to)
    {
        if (to > from) free_ -= static_cast<uint32_t>(std::min<uint64_t>(to - from, free_));
        else GiveBack(from - to);
    }
    // A file of `bytes` was deleted or emptied.
    void GiveBack(uint64_t bytes) { free_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{free_} + bytes, UINT32_MAX)); }

private:
    uint32_t free_;
};

}  // namespace pcsim::dos
