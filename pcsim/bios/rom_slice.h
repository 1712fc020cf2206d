// One part's slice of the BIOS ROM at F000h.  Each part of the BIOS (core,
// video, keyboard) is assembled on its own into an image that begins with a
// table of entry offsets; the part copies its image into the ROM at its
// offset, honours its traps there, and points vectors at its entries.
#pragma once
#include <cstdint>

#include "pcsim/cpu.h"
#include "pcsim/interrupt_vectors.h"
#include "pcsim/firmware/interface.h"

namespace pcsim {

// Where the slices live in segment F000h.
namespace rom {
constexpr uint16_t kSegment = ROM_SEGMENT;
constexpr uint16_t kCoreOffset = ROM_CORE_OFFSET;
constexpr uint16_t kVideoOffset = ROM_VIDEO_OFFSET;
constexpr uint16_t kKeyboardOffset = ROM_KEYBOARD_OFFSET;
}  // namespace rom

class RomSlice {
public:
    // Copies the image [image, end) to F000:offset and makes it a trap
    // region.
    RomSlice(Cpu& cpu, uint16_t offset, const unsigned char* image, const unsigned char* end)
        : cpu_(cpu), offset_(offset), image_(image)
    {
        const uint32_t base = Linear(rom::kSegment, offset_);
        const uint32_t size = static_cast<uint32_t>(end - image);
        cpu_.WriteBlock(base, image_, size);
        cpu_.AddTrapRegion(base, base + size - 1);
    }

    // The offset within segment F000h of entry `index` of the table.
    uint16_t Entry(int index) const
    {
        return static_cast<uint16_t>(offset_ + (image_[2 * index] | image_[2 * index + 1] << 8));
    }
    // Points interrupt vector `vector` at entry `index`.
    void SetVector(uint8_t vector, int index) const
    {
        WriteVector(cpu_, vector, {rom::kSegment, Entry(index)});
    }

private:
    Cpu& cpu_;
    uint16_t offset_;
    const unsigned char* image_;
};

}  // namespace pcsim
