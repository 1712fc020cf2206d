/*
 * Turns the machine clock into the counts, outputs and interrupts of three timer channels without
 * stepping them: a channel keeps the input clock at which its count began, and reads work out the
 * rest from the time elapsed. A control word stops a channel until LoadCount() gets a complete
 * count and, gate permitting, starts it. Channel 0 is turned into one due time, which Advance()
 * meets with a pulse before setting the next. Channel 2 and port61_ together decide when
 * UpdateSpeaker() opens or closes an entry in tones_.
 */
#include "pcsim/chips/pit.h"


namespace pcsim {

Pit::Pit(Board& board)
    : board_(board),
      irq0_(board.Connect(0)),
      instructions_per_tick_(board.InstructionsPerTick() ? board.InstructionsPerTick() : 1)
{
    // Both handlers hold this, so the object must stay at its address while the board can call
    // them.
    auto read = [this](uint16_t p) { return ReadPort(p); };
    auto write = [this](uint16_t p, uint8_t v) { WritePort(p, v); };
    board.MapPorts(0x40, 0x43, read, write);
    board.MapPort(0x61, read, write);
}

uint64_t Pit::InputClocks() const
{
    return board_.Clock() * 65536u / instructions_per_tick_;
}

uint64_t Pit::ClockOfInput(uint64_t input_clocks) const
{
    // Rounds up where InputClocks() rounds down, giving the first machine clock at which
    // InputClocks() has reached the value. With 1000 instructions per tick, input clock 100 gives
    // 2: clock 1 is only at 65, clock 2 at 131.
    return (input_clocks * instructions_per_tick_ + 65535u) / 65536u;
}

uint16_t Pit::CurrentCount(int index) const
{
    const Channel& c = channel_[index];
    if (!c.counting) return static_cast<uint16_t>(c.reload);
    uint64_t now = InputClocks();
    uint64_t elapsed = now >= c.start ? now - c.start : 0;
    uint32_t n = c.reload;
    switch (c.mode) {
    case 0:
    case 4:
        // Past zero the count wraps through FFFFh, and a reload of 65536 reads as 0 at the start.
        return static_cast<uint16_t>(n - static_cast<uint32_t>(elapsed));
    case 2:
        // Runs from n down to 1 and never shows 0. The modulo relies on LoadCount() never storing
        // a reload of 0.
        return static_cast<uint16_t>(n - elapsed % n);
    case 3: {
        // The count goes down by two, from the reload value, in each half
        // of the period.
        uint32_t half = n / 2 ? n / 2 : 1;
        uint32_t position = static_cast<uint32_t>(elapsed % n);
        // With n = 6, half is 3 and successive clocks read 6, 4, 2, 6, 4, 2.
        return static_cast<uint16_t>(n - 2 * (position % half));
    }
    default:
        return static_cast<uint16_t>(n);
    }
}

bool Pit::Output(int index) const
{
    const Channel& c = channel_[index];
    if (!c.counting) return c.mode != 0;
    uint64_t now = InputClocks();
    uint64_t elapsed = now >= c.start ? now - c.start : 0;
    uint32_t n = c.reload;
    switch (c.mode) {
    case 0: return elapsed >= n;
    // Low for the single clock in which the count reaches zero.
    case 4: return elapsed != n;
    case 2: return elapsed % n != n - 1;
    // An odd count gives the extra clock to the high half: n = 5 is high for 3 and low for 2.
    case 3: return elapsed % n < (n + 1) / 2;
    default: return true;
    }
}

void Pit::ScheduleIrq0()
{
    const Channel& c = channel_[0];
    uint64_t before = next_irq0_clock_;
    if (c.counting && (c.mode == 0 || c.mode == 2 || c.mode == 3 || c.mode == 4)) {
        // The pulse belongs to the rising edge of the output. Mode 4 is low during clock n itself,
        // so its edge comes one clock later.
        next_irq0_input_ = c.start + c.reload + (c.mode == 4 ? 1 : 0);
        next_irq0_clock_ = ClockOfInput(next_irq0_input_);
    } else {
        next_irq0_clock_ = UINT64_MAX;
    }
    if (before != next_irq0_clock_) board_.Reschedule();
}

void Pit::Advance()
{
    if (next_irq0_clock_ == UINT64_MAX || board_.Clock() < next_irq0_clock_) return;
    Channel& c = channel_[0];
    irq0_.Pulse();
    if (c.mode == 2 || c.mode == 3) {
        // Periodic: a count written without a new control word takes effect
        // at the end of the current period.
        c.start = next_irq0_input_;
        // The reload may have been replaced by LoadCount() during the period just ended; this is
        // where the new length first counts.
        next_irq0_input_ = c.start + c.reload;
        next_irq0_clock_ = ClockOfInput(next_irq0_input_);
        uint64_t now = InputClocks();
        if (next_irq0_input_ <= now) {
            // Fell behind (a very short period): catch up without a burst.
            uint64_t periods = (now - c.start) / c.reload;
            c.start += periods * c.reload;
            next_irq0_input_ = c.start + c.reload;
            next_irq0_clock_ = ClockOfInput(next_irq0_input_);
        }
        if (next_irq0_clock_ <= board_.Clock()) next_irq0_clock_ = board_.Clock() + 1;
    } else {
        next_irq0_clock_ = UINT64_MAX;  // one-shot modes
    }
}

void Pit::LoadCount(int index)
{
    Channel& c = channel_[index];
    uint32_t count = c.pending ? c.pending : 65536;
    if (c.bcd) {
        // Four BCD digits; 0000 counts 10000.
        uint32_t value = 0;
        // Takes the digits from the top, so 1234h becomes 1, 12, 123, 1234. The last modulo folds
        // digits A to F back to 0 to 5.
        for (int shift = 12; shift >= 0; shift -= 4) value = value * 10 + ((c.pending >> shift) & 0xF) % 10;
        count = value ? value : 10000;
    }
    // Has to be worked out before waiting_for_count is cleared below, or a first count after a
    // control word could not be told from a reload.
    bool running_periodic = c.counting && !c.waiting_for_count && (c.mode == 2 || c.mode == 3);
    c.reload = count;
    c.waiting_for_count = false;
    bool gate = index != 2 || (port61_ & 1);
    if (running_periodic && index == 0) {
        // Takes effect at the end of the period in progress.
        return;
    }
    if (!running_periodic || index != 0) {
        c.start = InputClocks();
        c.counting = gate;  // with the gate low it waits for it
        // If the gate is low, a later rise in mode 0 or 4 subtracts this from the reload and finds
        // zero clocks done, so the full count runs.
        c.frozen = static_cast<uint16_t>(c.reload);
    }
    if (index == 0) ScheduleIrq0();
    if (index == 2) UpdateSpeaker();
}

void Pit::UpdateSpeaker()
{
    const Channel& c = channel_[2];
    bool sounding = (port61_ & 3) == 3 && c.counting && !c.waiting_for_count && (c.mode == 3 || c.mode == 2);
    double now = static_cast<double>(board_.Clock()) / instructions_per_tick_;
    // A changed divisor closes the old tone here and opens a new one below with the same time.
    // While sounding_ is set, tones_ has an open last entry, so back() is valid.
    if (sounding_ && (!sounding || tones_.back().divisor != c.reload)) {
        tones_.back().off_tick = now;
        sounding_ = false;
    }
    if (sounding && !sounding_) {
        Tone tone;
        tone.divisor = c.reload;
        tone.frequency = static_cast<double>(kInputHz) / c.reload;
        tone.on_tick = now;
        tones_.push_back(tone);
        sounding_ = true;
    }
}

uint8_t Pit::ReadPort(uint16_t port)
{
    if (port == 0x61) {
        uint8_t value = static_cast<uint8_t>(port61_ & 0x0F);
        // Bit 4 follows the memory refresh request (channel 1 at its
        // usual count of 18, every 15 microseconds); bit 5 is channel 2's
        // output.
        if ((InputClocks() / 18) & 1) value |= 0x10;
        if (Output(2)) value |= 0x20;
        return value;
    }
    if (port == 0x43) return 0xFF;  // the control register cannot be read
    Channel& c = channel_[port & 3];
    // A latched status is handed out before any latched count, so after a read-back of both the
    // first read gives the status.
    if (c.status_latched) {
        c.status_latched = false;
        return c.status;
    }
    uint16_t value = c.latched ? c.latch : CurrentCount(port & 3);
    uint8_t byte;
    switch (c.access) {
    case 1: byte = static_cast<uint8_t>(value); c.latched = false; break;
    case 2: byte = static_cast<uint8_t>(value >> 8); c.latched = false; break;
    default:
        // Without a latch, the two bytes come from the live count at two different moments; a
        // latch holds both until the high byte is read.
        if (!c.read_high_next) {
            byte = static_cast<uint8_t>(value);
            c.read_high_next = true;
            if (c.latched) c.latch = value;
        } else {
            byte = static_cast<uint8_t>(value >> 8);
            c.read_high_next = false;
            c.latched = false;
        }
        break;
    }
    return byte;
}

void Pit::WritePort(uint16_t port, uint8_t value)
{
    if (port == 0x61) {
        uint8_t before = port61_;
        port61_ = value;
        if ((value & 0x80) && !(before & 0x80) && on_acknowledge_) on_acknowledge_();
        if ((value ^ before) & 1) {
            Channel& c = channel_[2];
            if (value & 1) {
                // Gate rising: modes 1, 2, 3 and 5 start the count over.
                if (!c.waiting_for_count) {
                    if (c.mode == 0 || c.mode == 4) {
                        // Counting goes on from where the gate stopped it.
                        uint64_t done = static_cast<uint16_t>(c.reload - c.frozen);
                        c.start = InputClocks() - done;
                    } else {
                        c.start = InputClocks();
                    }
                    c.counting = true;
                }
            } else if (c.counting) {
                // Gate low: the count stops where it is (modes 0 and 4), or
                // waits for the next rising edge to start over (the others).
                c.frozen = CurrentCount(2);
                c.counting = false;
            }
        }
        // Comes after the gate handling, since it looks at counting as well as port61_.
        UpdateSpeaker();
        return;
    }
    if (port == 0x43) {
        int index = value >> 6;
        if (index == 3) {
            // Read-back command: latch count and/or status of the chosen
            // channels.
            for (int i = 0; i < 3; ++i) {
                if (!(value & (2 << i))) continue;
                Channel& c = channel_[i];
                // Bits 5 and 4 select when clear: E2h latches only the status of channel 0, C2h
                // both. An earlier latch not yet read is kept.
                if (!(value & 0x20) && !c.latched) {
                    c.latched = true;
                    c.latch = CurrentCount(i);
                    c.read_high_next = false;
                }
                if (!(value & 0x10) && !c.status_latched) {
                    c.status_latched = true;
                    c.status = static_cast<uint8_t>((Output(i) ? 0x80 : 0) | (c.waiting_for_count ? 0x40 : 0) |
                                                    (c.access << 4) | (c.mode << 1) | (c.bcd ? 1 : 0));
                }
            }
            return;
        }
        Channel& c = channel_[index];
        uint8_t access = (value >> 4) & 3;
        if (access == 0) {
            // Counter latch command.
            if (!c.latched) {
                c.latched = true;
                c.latch = CurrentCount(index);
                c.read_high_next = false;
            }
            return;
        }
        c.access = access;
        c.mode = (value >> 1) & 7;
        if (c.mode >= 6) c.mode -= 4;  // 6 and 7 are aliases of 2 and 3
        c.bcd = (value & 1) != 0;
        c.write_high_next = false;
        c.read_high_next = false;
        c.latched = false;
        // Channel 0 thereby loses its due time in ScheduleIrq0(), and a tone on channel 2 ends,
        // until a new count is loaded.
        c.counting = false;
        c.waiting_for_count = true;
        if (index == 0) ScheduleIrq0();
        if (index == 2) UpdateSpeaker();
        return;
    }
    int index = port & 3;
    Channel& c = channel_[index];
    switch (c.access) {
    case 1:
        c.pending = value;
        LoadCount(index);
        break;
    case 2:
        // The low byte is taken as zero, so writing 12h loads 1200h, or 4608 in binary counting.
        c.pending = static_cast<uint16_t>(value << 8);
        LoadCount(index);
        break;
    default:
        if (!c.write_high_next) {
            // Only stored: the old count runs on until the high byte completes the pair. 34h then
            // 12h loads 1234h.
            c.pending = value;
            c.write_high_next = true;
        } else {
            c.pending = static_cast<uint16_t>(c.pending | (value << 8));
            c.write_high_next = false;
            LoadCount(index);
        }
        break;
    }
}

}  // namespace pcsim
