// The control- and debug-register moves pcsim carries out itself (LMSW,
// MOV CR0, MOV to and from DR0-DR7; see intercepted_code.h), with the
// decoding of their prefixes and ModRM operands that needs.  The library
// cannot be let run them: a write that sets PE would send it looping in a
// protected mode pcsim does not model, and DR7 arms breakpoints that kill
// it.  A small decoder of its own, beside the processor, rather than in it.
#include "pcsim/cpu.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <string>

namespace pcsim {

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

}  // namespace pcsim
