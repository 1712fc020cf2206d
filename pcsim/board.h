// What a chip sees of the PC it is plugged into: the I/O bus, the interrupt
// request lines to the 8259s, the memory an adapter keeps on the bus, the
// one clock, the scheduler of timed work, and the settings.  The machine
// owns the board and hands it to every chip and to each device at the far
// end of a serial line; none of them sees the machine itself.
#pragma once
#include <cstdint>
#include <functional>
#include <map>

#include "pcsim/cpu.h"
#include "pcsim/settings.h"

namespace pcsim {

class Board;
class Pic;

// The PC's one time base: the 8253's input clock, of which a timer tick is
// 65536 periods (about 18.2 ticks a second).  Every conversion between
// ticks, seconds and machine clock units goes through these.
constexpr uint32_t kTimerInputHz = 1193182;
constexpr double TicksPerSecond() { return kTimerInputHz / 65536.0; }

// One device's output onto an interrupt request level (IRQ 0-15).  The
// level the 8259 sees is the wired OR of every output connected to it: it
// rises when the first output rises and falls when the last one falls, so
// two UARTs on IRQ 4 each drive their own output and know nothing of each
// other.  A line is the chip's own: it cannot be copied, so no second
// holder can drive the same output.
class InterruptLine {
public:
    InterruptLine(const InterruptLine&) = delete;
    InterruptLine& operator=(const InterruptLine&) = delete;
    int Irq() const { return irq_; }
    bool High() const { return high_; }
    // Drives this output high or low.
    void Set(bool high);
    // A short pulse: the rising edge latches a request in the 8259, which
    // keeps it until the processor takes it; the line is low again at once
    // (the timer's output, high for half of each period).
    void Pulse();

private:
    friend class Board;
    InterruptLine(Board* board, int irq) : board_(board), irq_(irq) {}
    Board* board_ = nullptr;
    int irq_ = -1;
    bool high_ = false;
};

class Board {
public:
    Board(Cpu& cpu, const Settings& settings);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const Settings& settings() const { return settings_; }

    // The I/O bus: the chip answers IN and OUT at these ports.
    void MapPort(uint16_t port, Cpu::PortRead read, Cpu::PortWrite write) { cpu_.MapPort(port, std::move(read), std::move(write)); }
    void MapPorts(uint16_t first, uint16_t last, Cpu::PortRead read, Cpu::PortWrite write)
    {
        cpu_.MapPorts(first, last, std::move(read), std::move(write));
    }

    // Memory on the bus (an adapter's own memory, mapped into the address
    // space): what the processor stored there, and a watch on its stores.
    uint8_t Read8(uint32_t address) const { return cpu_.Read8(address); }
    void WatchWrites(uint32_t first, uint32_t last, Cpu::WriteWatcher watcher)
    {
        cpu_.WatchWrites(first, last, std::move(watcher));
    }

    // The interrupt request lines.  IRQ 0-7 reach the first 8259, IRQ 8-15
    // the second (cascaded into IRQ 2 of the first by the machine).
    void ConnectInterruptControllers(Pic& master, Pic& slave)
    {
        pics_[0] = &master;
        pics_[1] = &slave;
    }
    InterruptLine Connect(int irq) { return InterruptLine(this, irq & 15); }

    // Time.  A tick is Settings::instructions_per_tick clock units.
    uint64_t Clock() const { return cpu_.Clock(); }
    uint64_t Instructions() const { return cpu_.Instructions(); }
    uint32_t InstructionsPerTick() const { return settings_.instructions_per_tick; }
    // Machine clock units in one second of emulated time.
    double ClocksPerSecond() const { return settings_.instructions_per_tick * TicksPerSecond(); }

    // Work scheduled at a machine clock (a key press, a character done on
    // the line); the action runs in the machine loop, between instructions.
    void At(uint64_t clock, std::function<void()> action);
    void AtTick(uint64_t tick, std::function<void()> action)
    {
        At(tick * settings_.instructions_per_tick, std::move(action));
    }
    // A chip whose own timing changed (the timer's next IRQ 0) has the
    // machine loop look at the clock again before the next instruction.
    void Reschedule();

    // For the machine loop: whether work was scheduled since the last
    // ClearRescheduled(), the clock of the earliest scheduled work
    // (UINT64_MAX when none), and running the first piece that is due.
    bool Rescheduled() const { return reschedule_; }
    void ClearRescheduled() { reschedule_ = false; }
    bool HasScheduled() const { return !events_.empty(); }
    uint64_t NextScheduled() const { return events_.empty() ? UINT64_MAX : events_.begin()->first; }
    bool RunOneDue(uint64_t now);

private:
    friend class InterruptLine;
    void Drive(int irq, bool rising);
    void Edge(int irq);

    Cpu& cpu_;
    const Settings& settings_;
    Pic* pics_[2] = {nullptr, nullptr};
    uint8_t outputs_high_[16] = {};
    std::multimap<uint64_t, std::function<void()>> events_;
    bool reschedule_ = false;
};

// A device's one pending wake-up.  Asked for several times before it comes,
// it comes once, at the earliest clock asked for; the device's action then
// looks at what is due and asks again for whatever is still to come, so a
// later request while an earlier one is pending can be dropped.
class WakeUp {
public:
    WakeUp(Board& board, std::function<void()> action) : board_(board), action_(std::move(action)) {}
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    void At(uint64_t clock)
    {
        if (clock >= pending_) return;
        pending_ = clock;
        board_.At(clock, [this, clock] {
            if (pending_ == clock) pending_ = UINT64_MAX;
            action_();
        });
    }

private:
    Board& board_;
    std::function<void()> action_;
    uint64_t pending_ = UINT64_MAX;
};

}  // namespace pcsim
