#include "pcsim/chips/pic.h"

#include "pcsim/board.h"

namespace pcsim {

Pic::Pic(Board& board, uint16_t base)
{
    board.MapPorts(base, static_cast<uint16_t>(base + 1), [this](uint16_t p) { return ReadPort(p); },
                   [this](uint16_t p, uint8_t v) { WritePort(p, v); });
}

void Pic::Raise(int irq)
{
    uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
    if (irr_ & bit) return;
    irr_ |= bit;
    Changed();
}

void Pic::Lower(int irq)
{
    irr_ &= static_cast<uint8_t>(~(1u << (irq & 7)));
}

int Pic::HighestInService() const
{
    for (int i = 1; i <= 8; ++i) {
        int level = (lowest_priority_ + i) & 7;
        if (isr_ & (1u << level)) return level;
    }
    return -1;
}

int Pic::NextRequest() const
{
    uint8_t requests = static_cast<uint8_t>(irr_ & ~imr_);
    if (!requests || init_step_ != 0) return -1;
    for (int i = 1; i <= 8; ++i) {
        int level = (lowest_priority_ + i) & 7;
        uint8_t bit = static_cast<uint8_t>(1u << level);
        if (isr_ & bit) {
            // A level in service blocks itself and everything below it;
            // in special mask mode only levels that are not masked block.
            if (!special_mask_ || !(imr_ & bit)) return -1;
        }
        if (requests & bit) return level;
    }
    return -1;
}

uint8_t Pic::Acknowledge()
{
    int level = NextRequest();
    if (level < 0) return static_cast<uint8_t>(vector_base_ | 7);  // spurious IRQ 7, as the chip answers
    uint8_t bit = static_cast<uint8_t>(1u << level);
    irr_ &= static_cast<uint8_t>(~bit);
    if (auto_eoi_) {
        if (rotate_in_auto_eoi_) lowest_priority_ = level;
    } else {
        isr_ |= bit;
    }
    return static_cast<uint8_t>(vector_base_ + level);
}

void Pic::EndOfInterrupt(int level, bool rotate)
{
    if (level < 0) return;
    isr_ &= static_cast<uint8_t>(~(1u << level));
    if (rotate) lowest_priority_ = level;
    Changed();
}

uint8_t Pic::ReadPort(uint16_t port)
{
    if (port & 1) return imr_;
    if (poll_) {
        // Poll command: the next read of port 20h acknowledges the highest
        // request and returns 80h + its level, or 0 when there is none.
        poll_ = false;
        int level = NextRequest();
        if (level < 0) return 0;
        Acknowledge();
        return static_cast<uint8_t>(0x80 | level);
    }
    return read_isr_ ? isr_ : irr_;
}

void Pic::WritePort(uint16_t port, uint8_t value)
{
    if ((port & 1) == 0) {
        if (value & 0x10) {
            // ICW1: start of the initialisation sequence.  The mask is
            // cleared, IR7 gets the lowest priority, special mask mode
            // ends, and reads return the IRR.
            init_step_ = 2;
            expect_icw3_ = (value & 0x02) == 0;
            expect_icw4_ = (value & 0x01) != 0;
            imr_ = 0;
            isr_ = 0;
            lowest_priority_ = 7;
            special_mask_ = false;
            read_isr_ = false;
            auto_eoi_ = false;
            rotate_in_auto_eoi_ = false;
            return;
        }
        if (value & 0x08) {
            // OCW3.
            if (value & 0x04) poll_ = true;
            if ((value & 0x02) != 0) read_isr_ = (value & 0x01) != 0;
            if ((value & 0x60) == 0x60) special_mask_ = true;
            else if ((value & 0x60) == 0x40) special_mask_ = false;
            Changed();
            return;
        }
        // OCW2.
        int level = value & 7;
        switch (value >> 5) {
        case 1: EndOfInterrupt(HighestInService(), false); break;   // non-specific EOI
        case 3: EndOfInterrupt(level, false); break;                // specific EOI
        case 5: EndOfInterrupt(HighestInService(), true); break;    // rotate on non-specific EOI
        case 4: rotate_in_auto_eoi_ = true; break;
        case 0: rotate_in_auto_eoi_ = false; break;
        case 7: EndOfInterrupt(level, true); break;                 // rotate on specific EOI
        case 6: lowest_priority_ = level; Changed(); break;         // set priority
        default: break;
        }
        return;
    }
    switch (init_step_) {
    case 2:
        vector_base_ = static_cast<uint8_t>(value & 0xF8);
        init_step_ = expect_icw3_ ? 3 : (expect_icw4_ ? 4 : 0);
        break;
    case 3:
        init_step_ = expect_icw4_ ? 4 : 0;
        break;
    case 4:
        auto_eoi_ = (value & 0x02) != 0;
        init_step_ = 0;
        break;
    default:
        imr_ = value;  // OCW1
        break;
    }
    if (init_step_ == 0) Changed();
}

}  // namespace pcsim
