// Instructions the CPU emulator library cannot translate, and where in
// memory they could start.
//
// Unicorn 2.0 aborts the host process ("tcg fatal error") when it
// translates a far JMP or far CALL through a register: FF /5 or FF /3 with
// mod 3.  A real 386 refuses them with an invalid-opcode fault (interrupt
// 6); the library's code generator instead reads a temporary it never set.
// Translation runs ahead of execution -- a whole block at a time -- so the
// instruction must be kept from the translator altogether, not caught when
// it runs.  The library's exits are the means: the translator ends a block
// before an exit address without decoding what is there, and emulation
// stops when it gets to it.  This record keeps every linear address at
// which such an instruction could start, legacy prefixes included, so that
// the processor (cpu.cpp) can hand them to the library as exits and raise
// interrupt 6 itself when execution reaches one.
//
// An address is recorded when its bytes, read from there, decode as the
// instruction.  Real code never runs one, and as data the two bytes come
// about once in 4,096 byte pairs, so the record stays small.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace pcsim {

// Whether the bytes at `bytes` (`count` of them readable) decode as a far
// JMP or CALL through a register: up to 13 legacy prefixes, FF, and a
// ModRM byte with mod 3 and reg 3 or 5 -- at most 15 bytes, the longest
// instruction a 386 takes.
bool IsFarBranchThroughRegister(const uint8_t* bytes, size_t count);

// Whether `byte` can be part of such an instruction at all (a prefix, FF,
// or a ModRM byte of the two forms): the cheapest test of a write.
bool MayTakePartInFarBranchThroughRegister(uint8_t byte);

// Whether writing `bytes` (`count` of them, at most 8) between the bytes
// `before` and `after` can complete such an instruction: an FF written
// before its ModRM byte or after it, or a prefix written last before one.
// A cheap test before the full one; most writes fail it.
bool MayFormFarBranchThroughRegister(uint8_t before, const uint8_t* bytes, size_t count, uint8_t after);

class UntranslatableCode {
public:
    // How far before a changed byte an instruction that takes it in can
    // start (its prefixes and opcode), and how far after the changed byte
    // such an instruction's bytes can reach.
    static constexpr uint32_t kReachBack = 14;
    static constexpr uint32_t kReachAhead = 14;

    // Decides anew every start whose instruction can take in a byte of
    // [first, last] (linear), from `window`: memory as it is (or is about
    // to be) from linear `window_base`, covering at least
    // [first - kReachBack, last + kReachAhead] where memory exists.
    // Returns whether a start was added (one the library does not know of
    // yet).
    bool Update(uint32_t window_base, const uint8_t* window, uint32_t window_size, uint32_t first, uint32_t last);

    // Whether a recorded start could take in a byte of [first, last].
    bool AnyReaching(uint32_t first, uint32_t last) const;

    bool Contains(uint32_t address) const { return starts_.count(address) != 0; }
    void Erase(uint32_t address) { starts_.erase(address); }
    size_t Size() const { return starts_.size(); }

    // The recorded starts, in the form the library takes its exits.
    std::vector<uint64_t> Exits() const { return {starts_.begin(), starts_.end()}; }

private:
    std::set<uint32_t> starts_;
};

}  // namespace pcsim
