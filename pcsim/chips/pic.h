// The 8259A programmable interrupt controller of the PC (the master at ports
// 20h/21h; IRQ 0-7 on vectors 08h-0Fh after the BIOS's initialisation).
//
// Edge-triggered requests latch in the IRR; the highest-priority request that
// is neither masked (IMR, port 21h) nor blocked by an equal or higher level in
// service (ISR) is handed to the processor, which moves it to the ISR until an
// end-of-interrupt command (port 20h) clears it.
#pragma once
#include <cstdint>
#include <functional>

namespace pcsim {

class Board;

class Pic {
public:
    // Answers at `base` (command) and base + 1 (mask).
    Pic(Board& board, uint16_t base);

    // A device raises or withdraws its request line.
    void Raise(int irq);
    void Lower(int irq);

    // True when a request would be taken by the processor now (IF aside).
    bool Deliverable() const { return NextRequest() >= 0; }
    // The interrupt acknowledge cycle: moves the chosen request into service
    // and returns its vector.  Only call it when Deliverable().
    uint8_t Acknowledge();

    uint8_t Irr() const { return irr_; }
    uint8_t Isr() const { return isr_; }
    uint8_t Imr() const { return imr_; }
    uint8_t VectorBase() const { return vector_base_; }

    // Called whenever something may have made a request deliverable (a new
    // request, an unmask, an end of interrupt).
    void SetChangeHandler(std::function<void()> handler) { on_change_ = std::move(handler); }

    // Port interface (20h command / IRR / ISR, 21h mask / ICW2-4).
    uint8_t ReadPort(uint16_t port);
    void WritePort(uint16_t port, uint8_t value);

private:
    int NextRequest() const;
    int HighestInService() const;
    void Changed() { if (on_change_) on_change_(); }
    void EndOfInterrupt(int level, bool rotate);

    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_ = 0xFF;
    uint8_t vector_base_ = 0x08;
    int lowest_priority_ = 7;    // IR7 lowest at reset; rotation moves it
    int init_step_ = 0;          // 0 = operating; 2..4 = next ICW expected
    bool expect_icw3_ = false;
    bool expect_icw4_ = false;
    bool auto_eoi_ = false;
    bool rotate_in_auto_eoi_ = false;
    bool special_mask_ = false;
    bool read_isr_ = false;
    bool poll_ = false;
    std::function<void()> on_change_;
};

}  // namespace pcsim
