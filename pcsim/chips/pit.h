// The 8253 programmable interval timer (ports 40h-43h) and the system control
// port 61h of the PC.
//
// The timer's input clock runs at 1193182 Hz.  The emulated machine keeps time
// in instruction times (Cpu::Clock()); Settings::instructions_per_tick of them
// make one period of a full count (65536 input clocks, one BIOS tick of about
// 54.9 ms), so every count scales from there.
//
// Channel 0 drives IRQ 0.  Channel 2 is gated by port 61h bit 0 and feeds the
// speaker through bit 1; while both are on and the channel runs as a square
// wave, a tone of 1193182 / divisor Hz is sounding, and each one is recorded
// with its start and end time.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pcsim/board.h"

namespace pcsim {

// One tone of the speaker.  Times are in ticks since power-on (fractional);
// off_tick is negative while the tone is still sounding.
struct Tone {
    uint32_t divisor = 0;     // 1..65536
    double frequency = 0;     // Hz: 1193182 / divisor
    double on_tick = 0;
    double off_tick = -1;
    double Ticks() const { return off_tick - on_tick; }
};

class Pit {
public:
    static constexpr uint32_t kInputHz = kTimerInputHz;

    // Answers at ports 40h-43h and 61h; channel 0 drives IRQ 0.
    explicit Pit(Board& board);

    // The machine clock at which channel 0 next raises IRQ 0 (UINT64_MAX
    // when it will not); when it changes, the board's scheduler is told.
    uint64_t NextIrq0Clock() const { return next_irq0_clock_; }
    // Raises IRQ 0 when its time has come; the machine calls it at
    // NextIrq0Clock().
    void Advance();

    const std::vector<Tone>& Tones() const { return tones_; }
    // Channel 2's current divisor and whether the speaker sounds it.
    bool SpeakerSounding() const { return sounding_; }

    // Called when a write to port 61h raises bit 7 (keyboard acknowledge).
    void SetAcknowledgeHandler(std::function<void()> handler) { on_acknowledge_ = std::move(handler); }

    uint8_t ReadPort(uint16_t port);
    void WritePort(uint16_t port, uint8_t value);

    // Timer input clocks since power-on.
    uint64_t InputClocks() const;
    uint64_t ClockOfInput(uint64_t input_clocks) const;

private:
    struct Channel {
        uint8_t mode = 3;
        uint8_t access = 3;          // 1 = low byte, 2 = high byte, 3 = low then high
        bool bcd = false;
        uint32_t reload = 65536;     // the count in effect (0 written = 65536)
        uint16_t pending = 0;        // count being written
        bool write_high_next = false;
        bool read_high_next = false;
        bool latched = false;
        uint16_t latch = 0;
        bool status_latched = false;
        uint8_t status = 0;
        bool counting = false;       // has a count and (for channel 2) runs
        bool waiting_for_count = true;
        uint64_t start = 0;          // input clock at which the count was (re)loaded
        uint16_t frozen = 0;         // the count where the gate stopped it
    };

    uint16_t CurrentCount(int index) const;
    bool Output(int index) const;
    void LoadCount(int index);
    void ScheduleIrq0();
    void UpdateSpeaker();

    Board& board_;
    InterruptLine irq0_;
    uint32_t instructions_per_tick_;
    Channel channel_[3];
    uint64_t next_irq0_input_ = 0;
    uint64_t next_irq0_clock_ = UINT64_MAX;
    uint8_t port61_ = 0;
    bool sounding_ = false;
    std::vector<Tone> tones_;
    std::function<void()> on_acknowledge_;
};

}  // namespace pcsim
