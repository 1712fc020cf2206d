// One emulated PC: the processor, the interrupt controller, the timer, the
// keyboard, the display, the BIOS and DOS, run together on one clock.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pcsim/bios/rom_slice.h"
#include "pcsim/board.h"
#include "pcsim/chips/pit.h"
#include "pcsim/cpu.h"
#include "pcsim/interrupt_vectors.h"
#include "pcsim/run_result.h"
#include "pcsim/settings.h"

namespace pcsim {

class Pic;
class Keyboard;
class Video;
class Dos;
class CoreBios;
class VideoBios;
class KeyboardBios;
class Uart;
class SerialPeer;

// One IN or OUT of the program (or firmware), in order.
struct PortAccess {
    uint64_t instruction;  // Instructions() when it happened
    uint16_t port;
    uint8_t value;
    bool write;
    uint64_t clock;        // Clock() when it happened (idle time included)
};

// A write to the probe port E0h.
struct Mark {
    uint8_t value;
    uint64_t instruction;
    uint64_t clock;
};

class Machine {
public:
    // Throws std::invalid_argument when a serial device's script or rule in
    // the settings is one the device's language refuses.
    explicit Machine(const Settings& settings = Settings());
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const Settings& settings() const { return settings_; }
    Cpu& cpu() { return *cpu_; }
    Pic& pic() { return *pic_; }
    // The second 8259 of an AT (ports A0h/A1h, IRQ 8-15 on vectors 70h-77h),
    // cascaded into IRQ 2 of the first.
    Pic& slave_pic() { return *pic2_; }
    Pit& pit() { return *pit_; }
    Keyboard& keyboard() { return *keyboard_; }
    Video& video() { return *video_; }
    Dos& dos() { return *dos_; }
    // The serial port COM1-COM4 (index 0-3), or nullptr when the machine has
    // none at that index (a base address of 0 in Settings::com_ports).
    Uart* serial(int index) const { return index >= 0 && index < 4 ? serial_[index].get() : nullptr; }
    // The device at the far end of that port's line (Settings::serial_peers),
    // or nullptr when there is no port.
    SerialPeer* serial_peer(int index) const { return index >= 0 && index < 4 ? peers_[index].get() : nullptr; }
    // What the chips see of the machine.
    Board& board() { return *board_; }

    // Runs until the machine is stopped (the shell's end, RequestStop) or a
    // limit or fault ends the run.
    RunResult Run();
    // Runs `ticks` more timer ticks (Settings::instructions_per_tick
    // instruction times each) and comes back with Kind::Elapsed, unless the
    // machine stops first.  A timer interrupt due exactly at the end is
    // requested but taken when the machine runs on.
    RunResult RunTicks(uint32_t ticks);
    // Runs until the machine clock reaches `clock` (Kind::Elapsed), as
    // RunTicks does; a front end that follows real time runs in such slices.
    RunResult RunToClock(uint64_t clock);
    // Runs until `done` answers true (asked after every event and at least
    // once per tick) or the machine stops.
    RunResult RunUntil(const std::function<bool()>& done);

    // Time.  A tick is Settings::instructions_per_tick instruction times,
    // the period of channel 0 with its full count (about 54.9 ms).
    uint64_t Clock() const { return cpu_->Clock(); }
    uint64_t Instructions() const { return cpu_->Instructions(); }
    uint64_t Ticks() const { return cpu_->Clock() / settings_.instructions_per_tick; }
    uint32_t InstructionsPerTick() const { return settings_.instructions_per_tick; }

    // Devices schedule work at a machine clock (e.g. a key press); the
    // action runs in the machine loop, between instructions.
    void At(uint64_t clock, std::function<void()> action) { board_->At(clock, std::move(action)); }
    void AtTick(uint64_t tick, std::function<void()> action) { board_->AtTick(tick, std::move(action)); }

    // Ends the current Run() as a fault with this message (firmware that
    // meets an unhandled processor exception, for instance).
    void Fail(RunResult::Kind kind, const std::string& message);

    // What a test can see.
    FarPointer Vector(uint8_t number) const;
    const std::vector<PortAccess>& PortTraffic() const { return port_traffic_; }
    void ClearPortTraffic() { port_traffic_.clear(); }
    const std::vector<Mark>& Marks() const { return marks_; }
    const std::vector<Tone>& Tones() const { return pit_->Tones(); }
    uint16_t BdaWord(uint16_t offset) const { return cpu_->Read16(0x400u + offset); }
    uint8_t BdaByte(uint16_t offset) const { return cpu_->Read8(0x400u + offset); }
    // The linear address of entry `index` of a firmware image's entry table.
    uint16_t CoreEntry(int index) const;

private:
    void PlugInSerialPeer(int index);
    RunResult Loop(uint64_t end_clock, const std::function<bool()>* done);
    uint64_t NextEventClock() const;
    void RunDueEvents();
    bool TryDeliverInterrupt();
    bool NeedsAttention();

    Settings settings_;
    std::unique_ptr<Cpu> cpu_;
    std::unique_ptr<Board> board_;
    // The chips.
    std::unique_ptr<Pic> pic_;
    std::unique_ptr<Pic> pic2_;
    std::unique_ptr<Pit> pit_;
    std::array<std::unique_ptr<Uart>, 4> serial_;
    std::array<std::unique_ptr<SerialPeer>, 4> peers_;  // plugged into serial_
    std::unique_ptr<Video> video_;
    std::unique_ptr<Keyboard> keyboard_;
    // The firmware.
    std::unique_ptr<CoreBios> bios_;
    std::unique_ptr<VideoBios> video_bios_;
    std::unique_ptr<KeyboardBios> keyboard_bios_;
    std::unique_ptr<Dos> dos_;

    bool halted_ = false;
    bool failed_ = false;
    RunResult failure_;
    std::vector<PortAccess> port_traffic_;
    std::vector<Mark> marks_;
};

}  // namespace pcsim
