#include "pcsim/intercepted_code.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace pcsim {
namespace {

constexpr uint8_t kLock = 0xF0;

// What a byte can be in one of the instructions.
enum : uint8_t {
    kPrefix = 1,         // a legacy prefix
    kOpcode = 2,         // FF or 0F, or after LOCK 38, 39, 80-83, A6, A7
    kSecondOpcode = 4,   // after 0F: 01, 21, 22, 23, A3, AB, B3, BB, BA
    kTakesModRm = 8,     // the next byte is a ModRM byte that decides
};

constexpr std::array<uint8_t, 256> kRoles = [] {
    std::array<uint8_t, 256> roles{};
    for (int b : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3}) roles[b] |= kPrefix;
    for (int b : {0xFF, 0x0F, 0x38, 0x39, 0x80, 0x81, 0x82, 0x83, 0xA6, 0xA7}) roles[b] |= kOpcode;
    for (int b : {0x01, 0x21, 0x22, 0x23, 0xA3, 0xAB, 0xB3, 0xBB, 0xBA}) roles[b] |= kSecondOpcode;
    for (int b : {0xFF, 0x38, 0x39, 0x80, 0x81, 0x82, 0x83, 0x01, 0x22, 0xA3, 0xAB, 0xB3, 0xBB, 0xBA})
        roles[b] |= kTakesModRm;
    return roles;
}();

bool IsLegacyPrefix(uint8_t byte) { return kRoles[byte] & kPrefix; }
uint8_t Mod(uint8_t modrm) { return modrm >> 6; }
uint8_t RegField(uint8_t modrm) { return (modrm >> 3) & 7; }

// After LOCK: whether the opcode at `op` (with `left` bytes readable from
// there) is one the library cannot translate locked.
bool UntranslatableLocked(const uint8_t* op, size_t left)
{
    if (op[0] == 0xA6 || op[0] == 0xA7) return true;  // CMPSB, CMPSW
    if (left < 2) return false;
    if (op[0] == 0x38 || op[0] == 0x39) return Mod(op[1]) != 3;  // CMP r/m,r
    if (op[0] >= 0x80 && op[0] <= 0x83) return Mod(op[1]) != 3 && RegField(op[1]) == 7;  // CMP r/m,imm
    if (op[0] != 0x0F || left < 3) return false;
    uint8_t modrm = op[2];
    switch (op[1]) {
    case 0xA3: case 0xAB: case 0xB3: case 0xBB:  // BT, BTS, BTR, BTC r/m,r
        return Mod(modrm) == 3;
    case 0xBA:                                   // the same with imm8
        return Mod(modrm) == 3 && RegField(modrm) >= 4;
    default:
        return false;
    }
}

bool WritesCr0(const uint8_t* op, size_t left)
{
    if (left < 3 || op[0] != 0x0F) return false;
    return (op[1] == 0x01 && RegField(op[2]) == 6) ||  // LMSW r/m16
           (op[1] == 0x22 && RegField(op[2]) == 0);    // MOV CR0, r32
}

bool MovesDebugRegister(const uint8_t* op, size_t left)
{
    return left >= 3 && op[0] == 0x0F && (op[1] == 0x21 || op[1] == 0x23);
}

constexpr size_t kLongestInstruction = 15;

}  // namespace

Intercept InterceptAt(const uint8_t* bytes, size_t count)
{
    if (!(kRoles[bytes[0]] & (kPrefix | kOpcode))) return Intercept::None;  // most bytes
    count = std::min(count, kLongestInstruction);
    size_t i = 0;
    bool locked = false;
    for (; i < count && IsLegacyPrefix(bytes[i]); ++i) locked = locked || bytes[i] == kLock;
    if (i >= count) return Intercept::None;  // too long: the processor faults before the opcode
    const uint8_t* op = bytes + i;
    size_t left = count - i;
    if (op[0] == 0xFF && left >= 2 && Mod(op[1]) == 3 && (RegField(op[1]) == 3 || RegField(op[1]) == 5))
        return Intercept::InvalidOpcode;  // JMP FAR, CALL FAR through a register
    bool cr0 = WritesCr0(op, left), debug = MovesDebugRegister(op, left);
    if (locked && (UntranslatableLocked(op, left) || cr0 || debug)) return Intercept::InvalidOpcode;
    if (cr0) return Intercept::WriteCr0;
    if (debug) return Intercept::DebugRegister;
    return Intercept::None;
}

bool MayMakeIntercepted(uint8_t before, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t previous = i > 0 ? bytes[i - 1] : before;
        if ((kRoles[bytes[i]] & (kPrefix | kOpcode | kSecondOpcode)) || (kRoles[previous] & kTakesModRm)) return true;
    }
    return false;
}

bool InterceptedCode::Update(uint32_t window_base, const uint8_t* window, uint32_t window_size, uint32_t first, uint32_t last)
{
    uint32_t window_end = window_base + window_size;
    uint32_t from = std::max(window_base, first >= kReach ? first - kReach : 0);
    uint32_t to = std::min(last, window_end - 1);
    auto intercepted = [&](uint32_t at) {
        return InterceptAt(window + (at - window_base), window_end - at) != Intercept::None;
    };
    // Those that no longer are go; most writes meet none at all.
    for (auto it = starts_.lower_bound(from); it != starts_.end() && *it <= to;)
        it = intercepted(*it) ? std::next(it) : starts_.erase(it);
    bool added = false;
    for (uint32_t at = from; at <= to; ++at)
        if (intercepted(at)) added = starts_.insert(at).second || added;
    return added;
}

bool InterceptedCode::AnyReachingSlow(uint32_t first, uint32_t last) const
{
    auto next = starts_.lower_bound(first >= kReach ? first - kReach : 0);
    return next != starts_.end() && *next <= last;
}

}  // namespace pcsim
