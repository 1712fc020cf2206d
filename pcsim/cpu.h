// The processor of the emulated PC: a 386 in real mode on the Unicorn
// emulator, with exact instruction counting, software interrupts that go
// through the vector table, port I/O routed to the machine's devices, and
// firmware traps through which the BIOS and DOS code in emulated memory hands
// work to the host.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pcsim/intercepted_code.h"

struct uc_struct;
struct uc_tb;

namespace pcsim {

enum class Reg { AX, BX, CX, DX, SI, DI, BP, SP, CS, DS, ES, SS, FS, GS, IP, FLAGS };

namespace flag {
constexpr uint16_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080,
                   TF = 0x0100, IF = 0x0200, DF = 0x0400, OF = 0x0800;
}

constexpr uint32_t kMemorySize = 0x110000;  // 1 MB and the 64 KB above it

inline constexpr uint32_t Linear(uint16_t segment, uint16_t offset)
{
    return (static_cast<uint32_t>(segment) << 4) + offset;
}

// The firmware trap instruction: UD2 followed by a 16-bit trap number.  It
// lives only in the firmware's own code; anywhere else UD2 is an invalid
// opcode as on a real 386 (interrupt 6).
constexpr uint8_t kTrapOpcode0 = 0x0F, kTrapOpcode1 = 0x0B;
constexpr uint16_t kTrapLength = 4;

// Why Run() came back.
enum class StopReason {
    Budget,      // the instruction budget ran out
    Event,       // an interrupt became deliverable or a device asked for attention
    Halted,      // HLT with interrupts disabled or nothing left to wait for
    Stopped,     // a trap handler asked the machine to stop
    Fault,       // the emulator could not go on (see FaultText())
};

class Cpu {
public:
    using PortRead = std::function<uint8_t(uint16_t port)>;
    using PortWrite = std::function<void(uint16_t port, uint8_t value)>;
    using TrapHandler = std::function<void()>;
    // Asked before every instruction while it returns true; see SetAttention.
    using AttentionCheck = std::function<bool()>;

    Cpu();
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // Memory, by linear address (segment * 16 + offset).
    uint8_t Read8(uint32_t address) const;
    uint16_t Read16(uint32_t address) const;
    uint32_t Read32(uint32_t address) const;
    void Write8(uint32_t address, uint8_t value);
    void Write16(uint32_t address, uint16_t value);
    void Write32(uint32_t address, uint32_t value);
    void ReadBlock(uint32_t address, void* out, uint32_t count) const;
    void WriteBlock(uint32_t address, const void* data, uint32_t count);
    std::string ReadAsciiz(uint32_t address, uint32_t max_length) const;

    // Registers (16-bit views; Get32/Set32 for the full ESP and friends).
    uint16_t Get(Reg reg) const;
    void Set(Reg reg, uint16_t value);
    uint32_t Get32(Reg reg) const;
    void Set32(Reg reg, uint32_t value);
    uint8_t GetHigh(Reg reg) const { return static_cast<uint8_t>(Get(reg) >> 8); }
    uint8_t GetLow(Reg reg) const { return static_cast<uint8_t>(Get(reg)); }
    void SetHigh(Reg reg, uint8_t value) { Set(reg, static_cast<uint16_t>((Get(reg) & 0x00FF) | (value << 8))); }
    void SetLow(Reg reg, uint8_t value) { Set(reg, static_cast<uint16_t>((Get(reg) & 0xFF00) | value)); }
    bool Flag(uint16_t mask) const { return (Get(Reg::FLAGS) & mask) != 0; }
    void SetFlag(uint16_t mask, bool on);

    // Stack of SS:SP.
    void Push16(uint16_t value);
    uint16_t Pop16();

    // Enters interrupt `vector` as the processor does: pushes FLAGS, CS and
    // IP, clears IF and TF, and continues at the vector's address.
    void EnterInterrupt(uint8_t vector);
    // Returns as IRET does.
    void ReturnFromInterrupt();

    // Port I/O.  Ports nobody claimed read FFh and ignore writes.  While a
    // port handler runs, IP is that of the IN or OUT instruction itself.
    void MapPort(uint16_t port, PortRead read, PortWrite write);
    void MapPorts(uint16_t first, uint16_t last, PortRead read, PortWrite write);
    // Whether a device answers at `port`.
    bool PortMapped(uint16_t port) const { return static_cast<bool>(port_read_[port]) || static_cast<bool>(port_write_[port]); }
    // Port I/O from the host side (firmware services written in C++), as the
    // program's IN and OUT would do it; seen by the observer only when
    // `observed` (a BIOS service talking to a device, not the power-on set-up).
    uint8_t PortIn(uint16_t port, bool observed = false)
    {
        uint8_t value = port_read_[port] ? port_read_[port](port) : 0xFF;
        if (observed && port_observer_) port_observer_(port, value, false);
        return value;
    }
    void PortOut(uint16_t port, uint8_t value, bool observed = false)
    {
        if (port_write_[port]) port_write_[port](port, value);
        if (observed && port_observer_) port_observer_(port, value, true);
    }
    // Sees every byte of the program's port I/O (after the device did).
    using PortObserver = std::function<void(uint16_t port, uint8_t value, bool write)>;
    void SetPortObserver(PortObserver observer) { port_observer_ = std::move(observer); }

    // Calls `watcher` after every write by the program into [first, last]
    // (linear).  Slows the emulator down, so devices use it only when a test
    // asked for a record.
    using WriteWatcher = std::function<void(uint32_t address, int size, uint32_t value)>;
    void WatchWrites(uint32_t first, uint32_t last, WriteWatcher watcher);

    // Firmware traps: the handler runs with the registers as they are at the
    // trap; when it returns, execution goes on after the trap instruction
    // unless the handler moved CS:IP itself.
    void SetTrap(uint16_t number, TrapHandler handler);
    // Ends the current Run() with StopReason::Stopped: after the handler
    // when a trap handler asks, before the next instruction when a device
    // (a port handler) does.
    void RequestStop() { stop_requested_ = true; }

    // A device calls SetAttention(true) when something may need the
    // machine loop (an interrupt request, a scheduled event); the check is
    // then asked before each instruction, and Run() returns Event as soon as
    // it answers true.
    void SetAttentionCheck(AttentionCheck check) { attention_check_ = std::move(check); }
    void SetAttention(bool on) { attention_ = on; }

    // Runs at most `budget` instructions.
    StopReason Run(uint64_t budget);

    // Instructions executed since power-on.
    uint64_t Instructions() const { return instructions_; }
    // The machine's clock: instructions executed plus the instruction times
    // spent halted (HLT waiting for an interrupt).  Devices keep time by it.
    uint64_t Clock() const { return instructions_ + idle_; }
    void Idle(uint64_t instruction_times) { idle_ += instruction_times; }

    // Linear ranges in which the trap instruction is honoured (the ROM and
    // the resident DOS code).
    void AddTrapRegion(uint32_t first, uint32_t last);
    const std::string& FaultText() const { return fault_text_; }

    // True when the instruction just executed delays interrupts by one
    // instruction (STI, MOV SS, POP SS).
    bool InInterruptShadow() const;

    // The longest run of consecutive instructions executed with IF clear,
    // and the linear addresses of its first and last instruction.  Kept
    // only while watching (the flags are read before every instruction,
    // which slows the emulator down); WatchInterruptsOff starts afresh.
    struct InterruptsOffStretch {
        uint64_t instructions = 0;
        uint32_t first = 0;
        uint32_t last = 0;
    };
    void WatchInterruptsOff(bool on);
    const InterruptsOffStretch& LongestInterruptsOff() const { return longest_off_; }

    // Instructions executed in the linear range [first, last] since
    // WatchRange (a routine whose cost is wanted), with the instruction
    // numbers (Instructions()) of the first and the last of them; 0 when
    // none ran.  One range at a time; an empty range (first > last) stops
    // the watch.
    struct RangeCount {
        uint64_t executed = 0;
        uint64_t first = 0;
        uint64_t last = 0;
    };
    void WatchRange(uint32_t first, uint32_t last);
    const RangeCount& RangeExecuted() const { return range_count_; }

private:
    // The longest block the library translates: it stops short of a page's
    // worth of bytes, and the last instruction may reach 15 bytes further.
    static constexpr uint32_t kLongestBlock = 4096 + 16;
    // Each new instruction the library cannot translate passes the library
    // every exit again; a program that fills memory with them would make
    // that quadratic, and none but a hostile one has more than a few.  Past
    // this many the run ends with a fault.
    static constexpr size_t kMostIntercepted = 4096;

    static void OnCode(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void OnInterrupt(uc_struct* uc, uint32_t number, void* self);
    static uint32_t OnIn(uc_struct* uc, uint32_t port, int size, void* self);
    static void OnWrite(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    static void OnOut(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
    static void OnChained(uc_struct* uc, uc_tb* block, uc_tb* previous, void* self);
    static void OnGuestWrite(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    bool HandleInvalidOpcode();
    bool AtIntercepted(StopReason& reason);
    bool WriteCr0(uint32_t at, uint16_t ip, StopReason& reason);
    void MoveDebugRegister(uint32_t at, uint16_t ip);
    uint32_t Cr0() const;
    void SetCr0(uint32_t value);
    uint32_t EffectiveAddress(const uint8_t* modrm_at, bool address32, uint32_t& length, int& segment) const;
    void CountInstruction(uint32_t address);
    void CountInterruptsOff(uint32_t address);
    void MarkWritten(uint32_t first, uint32_t last);
    void MarkCode(uint32_t first, uint32_t last);
    void CountTranslated(uint32_t address, uint32_t size);
    bool Ran(uint32_t address) const { return (ran_[address / 64] >> (address % 64)) & 1; }
    void ForgetRan(uint32_t first, uint32_t last);
    void Recheck(uint32_t first, uint32_t last, const uint8_t* new_bytes);
    void PassExits();
    void FlushWrittenCode();
    void EmptyCodeCache();

    struct FreeMemory { void operator()(uint8_t* memory) const { std::free(memory); } };
    // A page more than the machine has, so that decoding an instruction at
    // the very top never reads past the buffer.
    std::unique_ptr<uint8_t[], FreeMemory> memory_{static_cast<uint8_t*>(std::aligned_alloc(4096, kMemorySize + 4096))};
    uc_struct* uc_ = nullptr;
    uint64_t instructions_ = 0;
    // Lines of memory written by the host since the emulator last ran: the
    // translated code that overlaps them is dropped before it runs again.
    static constexpr uint32_t kLineShift = 6;  // 64-byte lines
    static constexpr uint32_t kLines = kMemorySize >> kLineShift;
    std::vector<uint64_t> dirty_lines_ = std::vector<uint64_t>((kLines + 63) / 64);
    uint32_t dirty_first_word_ = 0, dirty_last_word_ = 0;  // of dirty_lines_, while any_dirty_
    bool any_dirty_ = false;
    // Lines that may hold translated code; see MarkCode.
    std::vector<uint64_t> code_lines_ = std::vector<uint64_t>((kLines + 63) / 64);
    // A generous estimate of the space the emulator's translated code has
    // taken since its cache was last emptied, and the bytes of code run
    // since they were last translated; see CountTranslated.
    uint64_t translated_bytes_ = 0;
    std::vector<uint64_t> ran_ = std::vector<uint64_t>((kMemorySize + 63) / 64);
    bool cache_full_ = false;
    // The instructions in memory that pcsim keeps from the library, and
    // whether its exits lag behind them; see intercepted_code.h.
    InterceptedCode intercepted_;
    std::vector<uint64_t> exits_;
    bool exits_stale_ = false;
    std::vector<std::pair<uint32_t, uint32_t>> writes_to_recheck_;  // too wide to decide in the hook
    // DR0-DR7 as the program sees them (DR6 and DR7 at their reset values).
    uint32_t debug_registers_[8] = {0, 0, 0, 0, 0, 0, 0xFFFF0FF0, 0x00000400};
    bool running_ = false;         // inside the library's emulation loop
    // The run stopped for the machine's own upkeep (the cache, the exits),
    // not for the caller: Run() goes on.
    bool stopped_for_upkeep_ = false;
    uint64_t idle_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> trap_regions_;
    uint64_t budget_end_ = 0;
    uint32_t stop_address_ = 0;    // linear address of the next instruction after a stop from OnCode
    bool stopped_in_code_ = false;
    uint32_t previous_address_ = 0;
    uint32_t current_address_ = 0;
    bool attention_ = false;
    bool in_port_handler_ = false;
    bool stop_requested_ = false;
    bool watch_off_ = false;
    bool off_now_ = false;             // the last instruction ran with IF clear
    InterruptsOffStretch current_off_;
    InterruptsOffStretch longest_off_;
    uint32_t range_first_ = 1, range_last_ = 0;
    RangeCount range_count_;
    StopReason hook_reason_ = StopReason::Budget;
    AttentionCheck attention_check_;
    std::vector<PortRead> port_read_;
    std::vector<PortWrite> port_write_;
    std::vector<TrapHandler> traps_;
    PortObserver port_observer_;
    struct Watch { uint32_t first, last; WriteWatcher watcher; };
    std::vector<Watch> watches_;
    std::string fault_text_;
};

}  // namespace pcsim
