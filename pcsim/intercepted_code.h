// The instructions pcsim keeps from the CPU emulator library, and where in
// memory they could start.
//
// Unicorn 2.0 aborts the host process ("tcg fatal error") when it
// translates any of these, each of which a 386 refuses with an
// invalid-opcode fault (interrupt 6):
//   - a far JMP or CALL through a register: FF /3 or FF /5 with mod 3;
//   - LOCK before an instruction that cannot be locked: CMP with a memory
//     operand (38, 39; 80-83 /7), CMPSB and CMPSW (A6, A7), and BT, BTS,
//     BTR and BTC with a register operand (0F A3, AB, B3, BB; 0F BA /4-/7).
// Its code generator reads a temporary it never set.  They were found by
// running every one- and two-byte opcode with every ModRM byte, behind
// prefixes and with different bytes after it, through the library
// (tests/pcsim/machine/host/opcode_sweep_tests.cpp).
//
// And pcsim is a real-mode PC: the library, left to switch to protected
// mode, loops on faults without end, and it dies of the hardware
// breakpoints a write to DR7 turns on.  So the instructions that write CR0
// (LMSW, 0F 01 /6, and MOV CR0, 0F 22 /0) are carried out by pcsim itself,
// which ends the run when one would set PE; and so are the moves to and
// from the debug registers (0F 21, 0F 23), which keep their values but set
// no breakpoints.
//
// Translation runs ahead of execution, a whole block at a time, so these
// must be kept from the translator altogether, not caught when they run.
// The library's exits are the means: the translator ends a block before an
// exit address without decoding what is there, and emulation stops when it
// gets to it.  This record keeps every linear address at which one could
// start, prefixes included, so that the processor (cpu.cpp) can hand them
// to the library as exits and deal with the instruction itself when
// execution reaches one.  Real code runs them seldom, and as data their
// bytes are rare, so the record stays small.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace pcsim {

enum class Intercept {
    None,
    InvalidOpcode,  // refused with interrupt 6
    WriteCr0,       // LMSW or MOV CR0, carried out by pcsim
    DebugRegister,  // MOV to or from DR0-DR7, carried out by pcsim
};

// What the bytes at `bytes` (`count` of them readable) decode as: legacy
// prefixes, then the opcode and its ModRM byte, in at most 15 bytes, the
// longest instruction a 386 takes.
Intercept InterceptAt(const uint8_t* bytes, size_t count);

// Whether writing `bytes` (`count` of them) just after the byte `before`
// can make one of them: each of its bytes is a prefix, an opcode byte, or
// the ModRM byte after one.  A cheap test ahead of the full one, which
// most writes fail.
bool MayMakeIntercepted(uint8_t before, const uint8_t* bytes, size_t count);

class InterceptedCode {
public:
    // How far apart two bytes of one instruction can be: 15 bytes at most.
    static constexpr uint32_t kReach = 14;

    // Decides anew every start whose instruction can take in a byte of
    // [first, last] (linear), from `window`: memory as it is (or is about
    // to be) from linear `window_base`, covering at least
    // [first - kReach, last + kReach] where memory exists.  Returns whether
    // a start was added.
    bool Update(uint32_t window_base, const uint8_t* window, uint32_t window_size, uint32_t first, uint32_t last);

    // Whether a recorded start could take in a byte of [first, last].
    bool AnyReaching(uint32_t first, uint32_t last) const { return !starts_.empty() && AnyReachingSlow(first, last); }

    void Erase(uint32_t address) { starts_.erase(address); }
    size_t Size() const { return starts_.size(); }

    // The recorded starts, in the form the library takes its exits.
    std::vector<uint64_t> Exits() const { return {starts_.begin(), starts_.end()}; }

private:
    bool AnyReachingSlow(uint32_t first, uint32_t last) const;

    std::set<uint32_t> starts_;
};

}  // namespace pcsim
