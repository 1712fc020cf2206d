// Every opcode the processor decodes in one byte, or in two after 0Fh,
// with every ModRM byte, alone and behind prefixes, with different bytes
// after it (its displacement and immediate) and random values in the
// general registers, runs in the emulated processor and comes back: the
// emulator library aborts or crashes the host process on some encodings
// (far jumps through a register, LOCK before an instruction that cannot be
// locked, some only for some operand bytes; MOV DR7 for some values), and
// any it meets that pcsim does not keep from it ends the test program
// here.  The invalid ones pcsim keeps from it raise interrupt 6 at the
// instruction, as on a 386.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "pcsim/cpu.h"
#include "pcsim/intercepted_code.h"

namespace pcsim {
namespace {

constexpr uint16_t kCode = 0x1000;          // the instruction at 1000:0000
constexpr uint16_t kHandlers = 0xF000;      // every vector: HLT at F000:0000
constexpr uint16_t kInvalidOpcode = 0x0010; // interrupt 6: HLT at F000:0010
constexpr uint16_t kStackTop = 0x8000;

struct Prefixes {
    const char* name;
    std::vector<uint8_t> bytes;
};

void PrintTo(const Prefixes& prefixes, std::ostream* out) { *out << prefixes.name; }

uint32_t NextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

class OpcodeSweep : public ::testing::TestWithParam<std::tuple<Prefixes, uint8_t>> {};

TEST_P(OpcodeSweep, EveryEncodingRunsAndComesBack)
{
    Cpu cpu;
    std::vector<uint8_t> vectors(1024);
    for (int v = 0; v < 256; ++v) {
        uint16_t offset = v == 6 ? kInvalidOpcode : 0;
        vectors[4 * v] = static_cast<uint8_t>(offset);
        vectors[4 * v + 2] = static_cast<uint8_t>(kHandlers);
        vectors[4 * v + 3] = static_cast<uint8_t>(kHandlers >> 8);
    }
    cpu.WriteBlock(0, vectors.data(), 1024);
    cpu.Write8(Linear(kHandlers, 0), 0xF4);
    cpu.Write8(Linear(kHandlers, kInvalidOpcode), 0xF4);

    const Prefixes& prefixes = std::get<0>(GetParam());
    const uint8_t operand_byte = std::get<1>(GetParam());
    int refused = 0;
    uint64_t random = operand_byte;  // the same values on every run
    for (int two_byte = 0; two_byte < 2; ++two_byte) {
        for (int first = 0; first < 256; ++first) {
            for (int second = 0; second < 256; ++second) {
                std::vector<uint8_t> code = prefixes.bytes;
                if (two_byte) code.push_back(0x0F);
                code.push_back(static_cast<uint8_t>(first));
                code.push_back(static_cast<uint8_t>(second));
                bool invalid = InterceptAt(code.data(), code.size()) == Intercept::InvalidOpcode;
                code.insert(code.end(), 10, operand_byte);  // ModRM's SIB, displacement, immediate
                code.resize(24, 0xF4);  // HLT then keeps the block short
                cpu.WriteBlock(Linear(kCode, 0), code.data(), static_cast<uint32_t>(code.size()));
                std::vector<uint8_t> now(1024);
                cpu.ReadBlock(0, now.data(), 1024);
                if (now != vectors) cpu.WriteBlock(0, vectors.data(), 1024);
                for (Reg r : {Reg::AX, Reg::BX, Reg::CX, Reg::DX, Reg::SI, Reg::DI, Reg::BP}) cpu.Set32(r, NextRandom(random));
                for (Reg r : {Reg::CS, Reg::DS, Reg::ES, Reg::SS, Reg::FS, Reg::GS}) cpu.Set(r, kCode);
                cpu.Set32(Reg::SP, kStackTop);
                cpu.Set32(Reg::IP, 0);
                cpu.Set32(Reg::FLAGS, 0x0002);
                cpu.Run(3);
                if (!invalid) continue;
                ++refused;
                uint32_t top = Linear(cpu.Get(Reg::SS), cpu.Get(Reg::SP));
                bool at_handler = cpu.Get(Reg::CS) == kHandlers && cpu.Get(Reg::IP) - kInvalidOpcode <= 1;
                EXPECT_TRUE(at_handler && cpu.Read16(top) == 0 && cpu.Read16(top + 2) == kCode)
                    << "interrupt 6 not raised at the instruction: " << prefixes.name << (two_byte ? " 0F " : " ")
                    << std::hex << first << " " << second << " then " << int{operand_byte};
            }
        }
    }
    // The sweep meets the instructions pcsim keeps from the library.
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, OpcodeSweep,
    ::testing::Combine(::testing::Values(Prefixes{"none", {}}, Prefixes{"LOCK", {0xF0}}, Prefixes{"a32 REP", {0x67, 0xF3}},
                                         Prefixes{"ES LOCK o32", {0x26, 0xF0, 0x66}}),
                       ::testing::Values(uint8_t{0x00}, uint8_t{0xF4}, uint8_t{0x5A})),
    [](const ::testing::TestParamInfo<std::tuple<Prefixes, uint8_t>>& info) {
        std::string name;
        for (char c : std::string(std::get<0>(info.param).name)) name += c == ' ' ? '_' : c;
        char operand[8];
        std::snprintf(operand, sizeof operand, "_%02X", std::get<1>(info.param));
        return name + operand;
    });

}  // namespace
}  // namespace pcsim
