#include "pcsim/untranslatable_code.h"

#include <algorithm>
#include <iterator>

namespace pcsim {
namespace {

bool IsLegacyPrefix(uint8_t byte)
{
    switch (byte) {
    case 0x26: case 0x2E: case 0x36: case 0x3E:  // ES: CS: SS: DS:
    case 0x64: case 0x65:                        // FS: GS:
    case 0x66: case 0x67:                        // operand and address size
    case 0xF0: case 0xF2: case 0xF3:             // LOCK, REPNE, REP
        return true;
    default:
        return false;
    }
}

bool IsFarThroughRegisterModRm(uint8_t modrm)
{
    uint8_t reg = (modrm >> 3) & 7;
    return (modrm >> 6) == 3 && (reg == 3 || reg == 5);
}

constexpr size_t kLongestInstruction = 15;

}  // namespace

bool IsFarBranchThroughRegister(const uint8_t* bytes, size_t count)
{
    count = std::min(count, kLongestInstruction);
    size_t i = 0;
    while (i < count && IsLegacyPrefix(bytes[i])) ++i;
    return i + 1 < count && bytes[i] == 0xFF && IsFarThroughRegisterModRm(bytes[i + 1]);
}

bool MayTakePartInFarBranchThroughRegister(uint8_t byte)
{
    return byte == 0xFF || IsFarThroughRegisterModRm(byte) || IsLegacyPrefix(byte);
}

bool MayFormFarBranchThroughRegister(uint8_t before, const uint8_t* bytes, size_t count, uint8_t after)
{
    for (size_t i = 0; i < count; ++i) {
        uint8_t previous = i > 0 ? bytes[i - 1] : before;
        uint8_t next = i + 1 < count ? bytes[i + 1] : after;
        if (bytes[i] == 0xFF && IsFarThroughRegisterModRm(next)) return true;
        if (previous == 0xFF && IsFarThroughRegisterModRm(bytes[i])) return true;
    }
    return count > 0 && IsLegacyPrefix(bytes[count - 1]) && (after == 0xFF || IsLegacyPrefix(after));
}

bool UntranslatableCode::Update(uint32_t window_base, const uint8_t* window, uint32_t window_size, uint32_t first, uint32_t last)
{
    uint32_t window_end = window_base + window_size;
    uint32_t from = std::max(window_base, first >= kReachBack ? first - kReachBack : 0);
    uint32_t to = std::min(last, window_end - 1);
    auto forms = [&](uint32_t at) { return IsFarBranchThroughRegister(window + (at - window_base), window_end - at); };
    // Those that no longer form one go; most writes meet none at all.
    for (auto it = starts_.lower_bound(from); it != starts_.end() && *it <= to;)
        it = forms(*it) ? std::next(it) : starts_.erase(it);
    bool added = false;
    for (uint32_t at = from; at <= to; ++at)
        if (forms(at)) added = starts_.insert(at).second || added;
    return added;
}

bool UntranslatableCode::AnyReaching(uint32_t first, uint32_t last) const
{
    auto next = starts_.lower_bound(first >= kReachBack ? first - kReachBack : 0);
    return next != starts_.end() && *next <= last;
}

}  // namespace pcsim
