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
