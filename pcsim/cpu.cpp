#include "pcsim/cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace pcsim {
namespace {

int UnicornRegister(Reg reg)
{
    switch (reg) {
    case Reg::AX: return UC_X86_REG_AX;
    case Reg::BX: return UC_X86_REG_BX;
    case Reg::CX: return UC_X86_REG_CX;
    case Reg::DX: return UC_X86_REG_DX;
    case Reg::SI: return UC_X86_REG_SI;
    case Reg::DI: return UC_X86_REG_DI;
    case Reg::BP: return UC_X86_REG_BP;
    case Reg::SP: return UC_X86_REG_SP;
    case Reg::CS: return UC_X86_REG_CS;
    case Reg::DS: return UC_X86_REG_DS;
    case Reg::ES: return UC_X86_REG_ES;
    case Reg::SS: return UC_X86_REG_SS;
    case Reg::FS: return UC_X86_REG_FS;
    case Reg::GS: return UC_X86_REG_GS;
    case Reg::IP: return UC_X86_REG_IP;
    case Reg::FLAGS: return UC_X86_REG_FLAGS;
    }
    return UC_X86_REG_INVALID;
}

int UnicornRegister32(Reg reg)
{
    switch (reg) {
    case Reg::AX: return UC_X86_REG_EAX;
    case Reg::BX: return UC_X86_REG_EBX;
    case Reg::CX: return UC_X86_REG_ECX;
    case Reg::DX: return UC_X86_REG_EDX;
    case Reg::SI: return UC_X86_REG_ESI;
    case Reg::DI: return UC_X86_REG_EDI;
    case Reg::BP: return UC_X86_REG_EBP;
    case Reg::SP: return UC_X86_REG_ESP;
    case Reg::IP: return UC_X86_REG_EIP;
    case Reg::FLAGS: return UC_X86_REG_EFLAGS;
    default: return UnicornRegister(reg);
    }
}

}  // namespace

Cpu::Cpu() : port_read_(0x10000), port_write_(0x10000), traps_(0x10000)
{
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK)
        throw std::runtime_error("pcsim: the CPU emulator could not be started");
    // The memory is the host's own buffer, so that the firmware's C++ side
    // reads it directly rather than through a library call per byte.
    std::memset(memory_.get(), 0, kMemorySize + 4096);
    uc_mem_map_ptr(uc_, 0, kMemorySize, UC_PROT_ALL, memory_.get());

    uc_hook hook;
    uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Cpu::OnCode), this, 1, 0);
    uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Cpu::OnInterrupt), this, 1, 0);
    uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::OnIn), this, 1, 0, UC_X86_INS_IN);
    uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Cpu::OnOut), this, 1, 0, UC_X86_INS_OUT);
    uc_hook_add(uc_, &hook, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(&Cpu::OnChained), this, 1, 0);
    // Every write of the program's, for the instructions pcsim keeps from
    // the library that it may write (intercepted_code.h); the exits keep
    // the library's translator off them.
    uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Cpu::OnGuestWrite), this, 1, 0);
    uc_ctl_exits_enable(uc_);

    // The reset state of real mode, less the jump to the reset vector: the
    // machine sets CS:IP once its firmware is in place.
    Set32(Reg::FLAGS, 0x0002);
}

Cpu::~Cpu()
{
    if (uc_) uc_close(uc_);
}

uint8_t Cpu::Read8(uint32_t address) const
{
    return memory_[address % kMemorySize];
}

uint16_t Cpu::Read16(uint32_t address) const
{
    return static_cast<uint16_t>(Read8(address) | (Read8(address + 1) << 8));
}

uint32_t Cpu::Read32(uint32_t address) const
{
    return Read16(address) | (static_cast<uint32_t>(Read16(address + 2)) << 16);
}

void Cpu::Write8(uint32_t address, uint8_t value)
{
    address %= kMemorySize;
    memory_[address] = value;  // the library's memory is this buffer
    MarkWritten(address, address);
}

// The emulator keeps translated code and does not see the host's writes;
// code written by the host (a program loaded, a patch) must be translated
// anew before it runs.  Only the blocks that overlap the written lines are
// dropped: the kernel's code shares its page with the vector table and its
// own data, which the host writes on every call.  And only lines that may
// hold translated code are dropped at all: the host writes the program's
// stack, the BIOS data area and the screen on nearly every call, and asking
// the library to drop code there costs more than the call itself.
void Cpu::MarkWritten(uint32_t first, uint32_t last)
{
    for (uint32_t line = first >> kLineShift; line <= (last >> kLineShift) && line < kLines; ++line)
        dirty_lines_[line / 64] |= uint64_t{1} << (line % 64);
    uint32_t first_word = (first >> kLineShift) / 64, last_word = std::min(last >> kLineShift, kLines - 1) / 64;
    if (!any_dirty_ || first_word < dirty_first_word_) dirty_first_word_ = first_word;
    if (!any_dirty_ || last_word > dirty_last_word_) dirty_last_word_ = last_word;
    any_dirty_ = true;
    Recheck(first, last, nullptr);
}

// Translated code lies only where code ran: a block is translated when
// execution reaches its start and runs on to its end unless something
// stops it in the middle (a stop of the code hook's, a processor
// exception).  So the lines of each instruction that runs for the first
// time since it was translated are marked, and where a block is left in
// the middle, the longest block from there (the library ends a block
// within a page of its start).  The marks stay until the cache is emptied.
void Cpu::MarkCode(uint32_t first, uint32_t last)
{
    last = std::min(last, kMemorySize - 1);
    for (uint32_t line = first >> kLineShift; line <= (last >> kLineShift); ++line)
        code_lines_[line / 64] |= uint64_t{1} << (line % 64);
}

// Decides anew the instructions the library cannot translate that can take
// in a byte of [first, last], from memory as it is, or with `new_bytes` in
// place of [first, last] when the write is still to come (the program's
// writes of at most 8 bytes, which the library reports before it stores
// them).  The library must know of a new one before it next translates
// code, so it gets the exits at once: it reads them only when it
// translates, and it translates anew the code that takes in a byte the
// program writes before that code runs again (the host's writes wait for
// FlushWrittenCode, and until then the old code runs).  The run is not
// stopped: a stop asked for from a memory hook leaves the library's IP
// behind (at the writing instruction when its block ends there, so that
// it runs twice; a linear address in the middle of a block), and data
// that happens to look like one of these instructions must never change
// how the code runs.
void Cpu::Recheck(uint32_t first, uint32_t last, const uint8_t* new_bytes)
{
    const uint8_t* bytes = new_bytes ? new_bytes : memory_.get() + first;
    if (!MayMakeIntercepted(first > 0 ? memory_[first - 1] : 0, bytes, last - first + 1) &&
        !intercepted_.AnyReaching(first, last))
        return;  // most writes
    uint32_t base = first >= InterceptedCode::kReach ? first - InterceptedCode::kReach : 0;
    uint32_t end = std::min(kMemorySize, last + 1 + InterceptedCode::kReach);
    const uint8_t* window = memory_.get() + base;
    uint8_t written[8 + 2 * InterceptedCode::kReach];
    if (new_bytes) {  // memory as it will be
        std::memcpy(written, window, end - base);
        std::memcpy(written + (first - base), new_bytes, last - first + 1);
        window = written;
    }
    if (intercepted_.Update(base, window, end - base, first, last)) PassExits();
}

void Cpu::OnGuestWrite(uc_struct*, int, uint64_t address, int size, int64_t value, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    if (size <= 0 || address >= kMemorySize) return;
    uint32_t first = static_cast<uint32_t>(address);
    uint32_t last = std::min(kMemorySize - 1, first + static_cast<uint32_t>(size) - 1);
    if (self->Ran(first) || self->Ran(last)) self->ForgetRan(first, last);  // code rewritten: translated anew
    if (last - first < 8) {
        uint8_t bytes[8];
        for (uint32_t i = 0; i <= last - first; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
        self->Recheck(first, last, bytes);
    } else {
        // Wider than the value the library reports (none of the 386's
        // stores is): what it writes is known only once it is done.  Until
        // then every start it could make is an exit, and the code hook
        // stops the run before the next instruction, where Run() decides
        // them from memory.
        self->writes_to_recheck_.emplace_back(first, last);
        self->exits_stale_ = true;
        std::vector<uint64_t> exits = self->intercepted_.Exits();
        for (uint32_t at = first >= InterceptedCode::kReach ? first - InterceptedCode::kReach : 0; at <= last; ++at)
            exits.push_back(at);
        uc_ctl_set_exits(self->uc_, exits.data(), exits.size());
    }
}

// Hands the library the starts as they now are.  The blocks it translated
// with an exit that is gone stop at the old place; Run() finds that start
// no longer there and empties the cache.
void Cpu::PassExits()
{
    exits_stale_ = false;
    exits_ = intercepted_.Exits();
    uc_ctl_set_exits(uc_, exits_.data(), exits_.size());
}

void Cpu::FlushWrittenCode()
{
    if (!any_dirty_) return;
    any_dirty_ = false;
    for (uint32_t word = dirty_first_word_; word <= dirty_last_word_; ++word) {
        uint64_t code = dirty_lines_[word] & code_lines_[word];
        dirty_lines_[word] = 0;
        while (code) {
            // Each run of lines with code in them, in one request.
            uint32_t low = static_cast<uint32_t>(__builtin_ctzll(code));
            uint64_t run = code >> low;
            uint32_t length = ~run == 0 ? 64 - low : static_cast<uint32_t>(__builtin_ctzll(~run));
            uint32_t first = word * 64 + low, end = first + length;
            uc_ctl_remove_cache(uc_, static_cast<uint64_t>(first) << kLineShift, static_cast<uint64_t>(end) << kLineShift);
            ForgetRan(first << kLineShift, (end << kLineShift) - 1);
            code = length == 64 ? 0 : code & ~(((uint64_t{1} << length) - 1) << low);
        }
    }
}

// The emulator keeps its translated code in one buffer (1 GB in Unicorn
// 2.0).  When the buffer fills up in the middle of a run, the library
// empties it and then chains the block it ran last -- gone with the rest --
// to the new one, writing through a stale pointer: the host dies with
// SIGSEGV (or the translator aborts).  So the buffer is never allowed to
// fill.  Translations are counted two ways, each at a size well above what
// one takes, and the estimate is their sum:
//   - an instruction runs from translated code the first time after it was
//     translated: the code hook counts it then, in a bitmap of the bytes
//     run since the code there was last translated (cleared where the
//     host's or the program's writes make the library translate anew);
//   - the library reports each block it chains to another when it
//     translates it, which counts the blocks a program's writes just ahead
//     of itself make the library translate again and again.
// Either alone misses some: blocks that are never chained, blocks the
// library translates anew for a write into code that has not run yet.
// Once the estimate passes kTranslationAllowance the run stops before its
// next instruction and Run() empties the whole cache, a safe place, before
// it goes on.  Code that is translated again and again (a program that
// rewrites its own code, the host patching code between runs) gets there;
// ordinary programs translate their code once.
namespace {
constexpr uint64_t kBytesPerTranslatedInstruction = 512;  // measured: 100-350 with our hooks
// The longest block the library translates: it stops short of a page's
// worth of bytes, and the last instruction may reach 15 bytes further.
constexpr uint32_t kLongestBlock = 4096 + 16;
constexpr uint64_t kTranslationAllowance = uint64_t{128} << 20;

// Each new instruction the library cannot translate passes the library
// every exit again; a program that fills memory with them would make that
// quadratic, and none but a hostile one has more than
// a few.  Past this many the run ends with a fault.
constexpr size_t kMostIntercepted = 4096;
}  // namespace

void Cpu::OnChained(uc_struct*, uc_tb* block, uc_tb*, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    self->translated_bytes_ += (1 + uint64_t{block->icount}) * kBytesPerTranslatedInstruction;
    if (self->translated_bytes_ >= kTranslationAllowance) self->cache_full_ = true;
}

void Cpu::CountTranslated(uint32_t address, uint32_t size)
{
    if (address >= kMemorySize || Ran(address)) return;
    for (uint32_t at = address; at < address + size && at < kMemorySize; ++at) ran_[at / 64] |= uint64_t{1} << (at % 64);
    MarkCode(address, address + size - 1);
    translated_bytes_ += kBytesPerTranslatedInstruction;
    if (translated_bytes_ >= kTranslationAllowance) cache_full_ = true;
}

// The library translates anew the blocks that take in a byte of
// [first, last]; a block reaches further than that, and the code around is
// counted again too.
void Cpu::ForgetRan(uint32_t first, uint32_t last)
{
    constexpr uint32_t kBlockReach = 128;
    first = first >= kBlockReach ? first - kBlockReach : 0;
    last = std::min(last + kBlockReach, kMemorySize - 1);
    for (uint32_t word = first / 64; word <= last / 64; ++word) ran_[word] = 0;
}

void Cpu::EmptyCodeCache()
{
    uc_ctl_flush_tlb(uc_);  // in Unicorn 2.0 this control empties the translation cache
    translated_bytes_ = 0;
    cache_full_ = false;
    std::fill(ran_.begin(), ran_.end(), 0);
    any_dirty_ = false;
    std::fill(dirty_lines_.begin(), dirty_lines_.end(), 0);
    std::fill(code_lines_.begin(), code_lines_.end(), 0);
}

void Cpu::Write16(uint32_t address, uint16_t value)
{
    Write8(address, static_cast<uint8_t>(value));
    Write8(address + 1, static_cast<uint8_t>(value >> 8));
}

void Cpu::Write32(uint32_t address, uint32_t value)
{
    Write16(address, static_cast<uint16_t>(value));
    Write16(address + 2, static_cast<uint16_t>(value >> 16));
}

void Cpu::ReadBlock(uint32_t address, void* out, uint32_t count) const
{
    if (address + count <= kMemorySize) {
        std::memcpy(out, memory_.get() + address, count);
        return;
    }
    auto* bytes = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = Read8(address + i);
}

void Cpu::WriteBlock(uint32_t address, const void* data, uint32_t count)
{
    if (count == 0) return;
    if (address + count <= kMemorySize) {
        std::memcpy(memory_.get() + address, data, count);
        MarkWritten(address, address + count - 1);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i) Write8(address + i, bytes[i]);
}

std::string Cpu::ReadAsciiz(uint32_t address, uint32_t max_length) const
{
    std::string text;
    for (uint32_t i = 0; i < max_length; ++i) {
        char c = static_cast<char>(Read8(address + i));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

uint16_t Cpu::Get(Reg reg) const
{
    if (reg == Reg::IP || reg == Reg::FLAGS) return static_cast<uint16_t>(Get32(reg));
    uint16_t value = 0;
    uc_reg_read(uc_, UnicornRegister(reg), &value);
    return value;
}

void Cpu::Set(Reg reg, uint16_t value)
{
    if (reg == Reg::IP || reg == Reg::FLAGS) {
        Set32(reg, (Get32(reg) & 0xFFFF0000u) | value);
        return;
    }
    uc_reg_write(uc_, UnicornRegister(reg), &value);
}

uint32_t Cpu::Get32(Reg reg) const
{
    uint32_t value = 0;
    uc_reg_read(uc_, UnicornRegister32(reg), &value);
    if (reg == Reg::IP) {
        if (in_port_handler_) {
            // During IN and OUT the emulator's EIP is not kept up to date
            // (stale after IN, linear after OUT): the instruction's own
            // address is the one the code hook saw last.
            value = (previous_address_ - (static_cast<uint32_t>(Get(Reg::CS)) << 4)) & 0xFFFF;
        } else if (value > 0xFFFF) {
            // Inside other hooks the emulator may report the linear address.
            value -= static_cast<uint32_t>(Get(Reg::CS)) << 4;
        }
    }
    return value;
}

void Cpu::Set32(Reg reg, uint32_t value)
{
    uc_reg_write(uc_, UnicornRegister32(reg), &value);
}

// The library passes the control registers as its own word, 64 bits.
uint32_t Cpu::Cr0() const
{
    uint64_t value = 0;
    uc_reg_read(uc_, UC_X86_REG_CR0, &value);
    return static_cast<uint32_t>(value);
}

void Cpu::SetCr0(uint32_t value)
{
    uint64_t wide = value;
    uc_reg_write(uc_, UC_X86_REG_CR0, &wide);
}

void Cpu::SetFlag(uint16_t mask, bool on)
{
    uint16_t flags = Get(Reg::FLAGS);
    Set(Reg::FLAGS, static_cast<uint16_t>(on ? flags | mask : flags & ~mask));
}

void Cpu::Push16(uint16_t value)
{
    uint16_t sp = static_cast<uint16_t>(Get(Reg::SP) - 2);
    Set(Reg::SP, sp);
    Write16(Linear(Get(Reg::SS), sp), value);
}

uint16_t Cpu::Pop16()
{
    uint16_t sp = Get(Reg::SP);
    uint16_t value = Read16(Linear(Get(Reg::SS), sp));
    Set(Reg::SP, static_cast<uint16_t>(sp + 2));
    return value;
}

void Cpu::EnterInterrupt(uint8_t vector)
{
    uint16_t flags = Get(Reg::FLAGS);
    Push16(flags);
    Push16(Get(Reg::CS));
    Push16(Get(Reg::IP));
    Set(Reg::FLAGS, static_cast<uint16_t>(flags & ~(flag::IF | flag::TF)));
    Set(Reg::CS, Read16(vector * 4u + 2));
    Set32(Reg::IP, Read16(vector * 4u));
}

void Cpu::ReturnFromInterrupt()
{
    uint16_t ip = Pop16();
    uint16_t cs = Pop16();
    uint16_t flags = Pop16();
    Set(Reg::CS, cs);
    Set32(Reg::IP, ip);
    Set(Reg::FLAGS, flags);
}

void Cpu::MapPort(uint16_t port, PortRead read, PortWrite write)
{
    port_read_[port] = std::move(read);
    port_write_[port] = std::move(write);
}

void Cpu::MapPorts(uint16_t first, uint16_t last, PortRead read, PortWrite write)
{
    for (uint32_t port = first; port <= last; ++port) MapPort(static_cast<uint16_t>(port), read, write);
}

void Cpu::WatchWrites(uint32_t first, uint32_t last, WriteWatcher watcher)
{
    watches_.push_back({first, last, std::move(watcher)});
    uc_hook hook;
    uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Cpu::OnWrite), this, first, last);
}

void Cpu::OnWrite(uc_struct*, int, uint64_t address, int size, int64_t value, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    for (auto& watch : self->watches_) {
        if (address >= watch.first && address <= watch.last)
            watch.watcher(static_cast<uint32_t>(address), size, static_cast<uint32_t>(value));
    }
}

void Cpu::SetTrap(uint16_t number, TrapHandler handler)
{
    traps_[number] = std::move(handler);
}

void Cpu::AddTrapRegion(uint32_t first, uint32_t last)
{
    trap_regions_.emplace_back(first, last);
}

bool Cpu::InInterruptShadow() const
{
    uint8_t opcode = Read8(previous_address_);
    if (opcode == 0xFB || opcode == 0x17) return true;           // STI, POP SS
    if (opcode == 0x8E) return ((Read8(previous_address_ + 1) >> 3) & 7) == 2;  // MOV SS, r/m
    return false;
}

void Cpu::OnCode(uc_struct* uc, uint64_t address, uint32_t size, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    // The library reports a size it never filled in (F1F1F1F1h) for the
    // instruction at an exit and some others that end a block.
    self->CountTranslated(static_cast<uint32_t>(address), size <= 15 ? size : 1);
    if (self->stopped_in_code_) return;
    auto stop = [&](StopReason reason) {
        self->MarkCode(static_cast<uint32_t>(address), static_cast<uint32_t>(address) + kLongestBlock);
        self->stopped_in_code_ = true;
        self->stop_address_ = static_cast<uint32_t>(address);
        self->hook_reason_ = reason;
        uc_emu_stop(uc);
    };
    if (self->cache_full_ || self->exits_stale_ || self->intercepted_.Size() > kMostIntercepted) {
        // Not a stop of the caller's: Run() does its upkeep and goes on.
        stop(StopReason::Budget);
        self->stopped_for_upkeep_ = true;
        return;
    }
    if (self->stop_requested_) {
        // A device (a port write, say) asked for the stop.
        stop(StopReason::Stopped);
        return;
    }
    if (self->Clock() >= self->budget_end_) {
        stop(StopReason::Budget);
        return;
    }
    if (self->attention_ && self->attention_check_ && !self->InInterruptShadow() && self->attention_check_()) {
        stop(StopReason::Event);
        return;
    }
    self->CountInstruction(static_cast<uint32_t>(address));
}

void Cpu::CountInstruction(uint32_t address)
{
    previous_address_ = address;
    ++instructions_;
    if (watch_off_) CountInterruptsOff(address);
    if (address >= range_first_ && address <= range_last_) {
        if (range_count_.executed++ == 0) range_count_.first = instructions_;
        range_count_.last = instructions_;
    }
}

void Cpu::WatchRange(uint32_t first, uint32_t last)
{
    range_first_ = first;
    range_last_ = last;
    range_count_ = RangeCount();
}

void Cpu::WatchInterruptsOff(bool on)
{
    watch_off_ = on;
    off_now_ = false;
    current_off_ = longest_off_ = InterruptsOffStretch();
}

void Cpu::CountInterruptsOff(uint32_t address)
{
    if (Flag(flag::IF)) {
        off_now_ = false;
        return;
    }
    if (!off_now_) {
        off_now_ = true;
        current_off_ = InterruptsOffStretch{0, address, address};
    }
    ++current_off_.instructions;
    current_off_.last = address;
    if (current_off_.instructions > longest_off_.instructions) longest_off_ = current_off_;
}

void Cpu::OnInterrupt(uc_struct*, uint32_t number, void* opaque)
{
    // Software interrupts and processor exceptions alike go through the
    // vector table; IP is already past INT n, and at the faulting
    // instruction for a fault, as a 386 has it.  A fault leaves its block
    // in the middle.
    auto* self = static_cast<Cpu*>(opaque);
    self->MarkCode(self->previous_address_, self->previous_address_ + kLongestBlock);
    self->EnterInterrupt(static_cast<uint8_t>(number));
}

uint32_t Cpu::OnIn(uc_struct*, uint32_t port, int size, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    uint32_t value = 0;
    self->in_port_handler_ = true;
    for (int i = 0; i < size; ++i) {
        uint16_t p = static_cast<uint16_t>(port + i);
        uint8_t byte = self->port_read_[p] ? self->port_read_[p](p) : 0xFF;
        if (self->port_observer_) self->port_observer_(p, byte, false);
        value |= static_cast<uint32_t>(byte) << (8 * i);
    }
    self->in_port_handler_ = false;
    return value;
}

void Cpu::OnOut(uc_struct*, uint32_t port, int size, uint32_t value, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    self->in_port_handler_ = true;
    for (int i = 0; i < size; ++i) {
        uint16_t p = static_cast<uint16_t>(port + i);
        uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
        if (self->port_write_[p]) self->port_write_[p](p, byte);
        if (self->port_observer_) self->port_observer_(p, byte, true);
    }
    self->in_port_handler_ = false;
}

bool Cpu::HandleInvalidOpcode()
{
    uint16_t cs = Get(Reg::CS);
    uint16_t ip = Get(Reg::IP);
    uint32_t at = Linear(cs, ip);
    bool in_region = false;
    for (auto& [first, last] : trap_regions_) in_region = in_region || (at >= first && at <= last);
    if (in_region && Read8(at) == kTrapOpcode0 && Read8(at + 1) == kTrapOpcode1) {
        uint16_t number = Read16(at + 2);
        if (!traps_[number]) {
            fault_text_ = "no handler for firmware trap " + std::to_string(number);
            return false;
        }
        Set32(Reg::IP, static_cast<uint16_t>(ip + kTrapLength));
        traps_[number]();
        return true;
    }
    EnterInterrupt(6);
    return true;
}

// The emulation stopped at an exit: an instruction pcsim keeps from the
// library starts here, and nothing of it has run.  An interrupt that is
// due comes first, as before any instruction.  When the bytes here have
// changed since the exits were last passed on (the record dropped this
// one, but the library still stops here), the run goes on with the exit
// gone and the cache emptied of the block that stops here.
bool Cpu::AtIntercepted(StopReason& reason)
{
    uint16_t ip = Get(Reg::IP);
    uint32_t at = Linear(Get(Reg::CS), ip);
    if (!std::binary_search(exits_.begin(), exits_.end(), uint64_t{at})) return false;
    Intercept what = InterceptAt(memory_.get() + at, kMemorySize - at);
    if (what == Intercept::None) {
        intercepted_.Erase(at);
        PassExits();
        EmptyCodeCache();
        return true;
    }
    if (attention_ && attention_check_ && !InInterruptShadow() && attention_check_()) {
        reason = StopReason::Event;
        return false;
    }
    CountInstruction(at);
    if (what == Intercept::InvalidOpcode) {
        EnterInterrupt(6);
        return true;
    }
    if (what == Intercept::DebugRegister) {
        MoveDebugRegister(at, ip);
        return true;
    }
    return WriteCr0(at, ip, reason);
}

namespace {

// The instruction at `code` after its prefixes: where the opcode is, the
// operand and address sizes, and the segment override.
struct Decoded {
    uint32_t opcode = 0;  // offset of the opcode from the start
    bool operand32 = false, address32 = false;
    int segment = -1;     // an override: 0 ES, 1 CS, 2 SS, 3 DS, 4 FS, 5 GS
};

// The general registers in the order an instruction's register fields
// number them.
constexpr Reg kRegisterByNumber[] = {Reg::AX, Reg::CX, Reg::DX, Reg::BX, Reg::SP, Reg::BP, Reg::SI, Reg::DI};

Decoded DecodePrefixes(const uint8_t* code)
{
    Decoded d;
    for (;; ++d.opcode) {
        switch (code[d.opcode]) {
        case 0x26: d.segment = 0; continue;
        case 0x2E: d.segment = 1; continue;
        case 0x36: d.segment = 2; continue;
        case 0x3E: d.segment = 3; continue;
        case 0x64: d.segment = 4; continue;
        case 0x65: d.segment = 5; continue;
        case 0x66: d.operand32 = true; continue;
        case 0x67: d.address32 = true; continue;
        case 0xF0: case 0xF2: case 0xF3: continue;
        default: return d;
        }
    }
}

}  // namespace

// LMSW and MOV CR0, carried out here (see intercepted_code.h): a value
// that sets PE ends the run, as pcsim does not model protected mode; PG
// without PE is a general-protection fault (interrupt 13), as on a 386.
// LMSW loads the low four bits and cannot clear PE.
bool Cpu::WriteCr0(uint32_t at, uint16_t ip, StopReason& reason)
{
    const uint8_t* code = memory_.get() + at;
    Decoded d = DecodePrefixes(code);
    uint8_t modrm = code[d.opcode + 2];
    uint32_t length = d.opcode + 3;
    uint32_t cr0 = Cr0();
    uint32_t value;
    if (code[d.opcode + 1] == 0x22) {
        value = Get32(kRegisterByNumber[modrm & 7]);  // MOV CR0 takes a register whatever the mod bits
    } else {
        uint16_t word;
        if (modrm >> 6 == 3) {
            word = Get(kRegisterByNumber[modrm & 7]);
        } else {
            uint32_t offset = EffectiveAddress(code + d.opcode + 2, d.address32, length, d.segment);
            static constexpr Reg kSegments[] = {Reg::ES, Reg::CS, Reg::SS, Reg::DS, Reg::FS, Reg::GS};
            uint16_t segment = Get(kSegments[d.segment]);
            word = Read16(Linear(segment, 0) + offset);
        }
        value = (cr0 & ~0xFu) | (word & 0xFu) | (cr0 & 1u);
    }
    if (value & 1u) {
        char where[32];
        std::snprintf(where, sizeof where, " at %04X:%04X", Get(Reg::CS), ip);
        fault_text_ = std::string("the program switched to protected mode, which pcsim does not model") + where;
        reason = StopReason::Fault;
        return false;
    }
    if (value & 0x80000000u) {
        EnterInterrupt(13);
        return true;
    }
    SetCr0(value);
    Set32(Reg::IP, static_cast<uint16_t>(ip + length));
    return true;
}

// MOV to or from a debug register, carried out here (see
// intercepted_code.h): the registers keep what is written to them, DR4 and
// DR5 standing for DR6 and DR7 as on a 386, but no breakpoint is set.
void Cpu::MoveDebugRegister(uint32_t at, uint16_t ip)
{
    const uint8_t* code = memory_.get() + at;
    Decoded d = DecodePrefixes(code);
    uint8_t modrm = code[d.opcode + 2];
    uint8_t number = (modrm >> 3) & 7;
    if (number == 4 || number == 5) number += 2;
    Reg reg = kRegisterByNumber[modrm & 7];
    if (code[d.opcode + 1] == 0x21)
        Set32(reg, debug_registers_[number]);
    else
        debug_registers_[number] = Get32(reg);
    Set32(Reg::IP, static_cast<uint16_t>(ip + d.opcode + 3));
}

// The offset a ModRM byte (at `modrm`, with what follows it) addresses,
// in 16- or 32-bit addressing; `length` grows by the SIB byte and the
// displacement, and `segment` becomes the default one unless overridden.
uint32_t Cpu::EffectiveAddress(const uint8_t* modrm_at, bool address32, uint32_t& length, int& segment) const
{
    uint8_t modrm = modrm_at[0];
    uint8_t mod = modrm >> 6, rm = modrm & 7;
    auto disp = [&](const uint8_t* p, int size) -> int32_t {
        length += size;
        if (size == 1) return static_cast<int8_t>(p[0]);
        if (size == 2) return static_cast<int16_t>(p[0] | p[1] << 8);
        return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    };
    int default_segment = 3;  // DS
    uint32_t offset;
    if (!address32) {
        static constexpr Reg kBase[] = {Reg::BX, Reg::BX, Reg::BP, Reg::BP, Reg::SI, Reg::DI, Reg::BP, Reg::BX};
        static constexpr Reg kIndex[] = {Reg::SI, Reg::DI, Reg::SI, Reg::DI};
        if (mod == 0 && rm == 6) {
            offset = static_cast<uint32_t>(disp(modrm_at + 1, 2));
        } else {
            offset = Get(kBase[rm]) + (rm < 4 ? Get(kIndex[rm]) : 0);
            if (rm == 2 || rm == 3 || rm == 6) default_segment = 2;  // SS with BP
            if (mod == 1) offset += static_cast<uint32_t>(disp(modrm_at + 1, 1));
            if (mod == 2) offset += static_cast<uint32_t>(disp(modrm_at + 1, 2));
        }
        offset &= 0xFFFF;
    } else {
        const uint8_t* after = modrm_at + 1;
        if (rm == 4) {  // SIB
            uint8_t sib = *after++;
            ++length;
            uint8_t scale = sib >> 6, index = (sib >> 3) & 7, base = sib & 7;
            offset = index == 4 ? 0 : Get32(kRegisterByNumber[index]) << scale;
            if (base == 5 && mod == 0) {
                offset += static_cast<uint32_t>(disp(after, 4));
                after += 4;
            } else {
                offset += Get32(kRegisterByNumber[base]);
                if (base == 4 || base == 5) default_segment = 2;
            }
        } else if (mod == 0 && rm == 5) {
            offset = static_cast<uint32_t>(disp(after, 4));
            after += 4;
        } else {
            offset = Get32(kRegisterByNumber[rm]);
            if (rm == 5) default_segment = 2;
        }
        if (mod == 1) offset += static_cast<uint32_t>(disp(after, 1));
        if (mod == 2) offset += static_cast<uint32_t>(disp(after, 4));
    }
    if (segment < 0) segment = default_segment;
    return offset;
}

StopReason Cpu::Run(uint64_t budget)
{
    budget_end_ = Clock() + budget;
    for (;;) {
        if (Clock() >= budget_end_) return StopReason::Budget;
        stopped_in_code_ = false;
        if (cache_full_) EmptyCodeCache();
        FlushWrittenCode();
        if (!writes_to_recheck_.empty()) {
            // The blocks translated since such a write may end at exits
            // that are not: they go with the rest.
            for (auto [first, last] : writes_to_recheck_) Recheck(first, last, nullptr);
            writes_to_recheck_.clear();
            EmptyCodeCache();
            exits_stale_ = true;
        }
        if (intercepted_.Size() > kMostIntercepted) {
            fault_text_ = "more than " + std::to_string(kMostIntercepted) +
                           " instructions in memory that pcsim must keep from the emulator library (invalid opcodes, writes to CR0)";
            return StopReason::Fault;
        }
        if (exits_stale_) PassExits();
        uint16_t cs = Get(Reg::CS);
        uint32_t begin = Linear(cs, Get(Reg::IP));
        running_ = true;
        uc_err err = uc_emu_start(uc_, begin, 0, 0, 0);  // the end is an exit's business
        running_ = false;
        if (stopped_in_code_) {
            Set32(Reg::IP, stop_address_ - (static_cast<uint32_t>(Get(Reg::CS)) << 4));
            if (stopped_for_upkeep_) {
                stopped_for_upkeep_ = false;
                continue;
            }
            if (hook_reason_ == StopReason::Stopped) stop_requested_ = false;
            return hook_reason_;
        }
        if (err == UC_ERR_INSN_INVALID) {
            if (!HandleInvalidOpcode()) return StopReason::Fault;
            if (stop_requested_) {
                stop_requested_ = false;
                return StopReason::Stopped;
            }
            continue;
        }
        if (err == UC_ERR_OK) {
            StopReason reason = StopReason::Budget;
            if (AtIntercepted(reason)) continue;
            if (reason != StopReason::Budget) return reason;
            uint32_t ip = Get32(Reg::IP);
            if (Read8(Linear(Get(Reg::CS), static_cast<uint16_t>(ip - 1))) == 0xF4) return StopReason::Halted;
            continue;
        }
        char where[32];
        std::snprintf(where, sizeof where, " at %04X:%04X", Get(Reg::CS), Get(Reg::IP));
        fault_text_ = std::string(uc_strerror(err)) + where;
        return StopReason::Fault;
    }
}

}  // namespace pcsim
