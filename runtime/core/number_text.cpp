// Numbers as text: decimal and hexadecimal to text, and text to a number.
#include "runtime/core/numbers.h"
#include "runtime/core/string_space.h"

using namespace string_space;

namespace {

StringDescriptor& FromDigits(const char* digits, uint16_t count)
{
    StringDescriptor& result = NewResult(count);
    char* to = StrText(result);
    for (uint16_t i = 0; i < result.length; ++i) to[i] = digits[i];
    return result;
}

}  // namespace

StringDescriptor& NumToStr(int32_t value)
{
    char digits[11];
    uint16_t at = sizeof digits;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--at] = '-';
    return FromDigits(digits + at, static_cast<uint16_t>(sizeof digits - at));
}

StringDescriptor& NumToHex(uint32_t value)
{
    char digits[8];
    uint16_t at = sizeof digits;
    do {
        digits[--at] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    return FromDigits(digits + at, static_cast<uint16_t>(sizeof digits - at));
}

int32_t StrToNum(const StringDescriptor& text)
{
    const char* chars = StrText(text);
    uint16_t length = text.length;
    uint16_t at = 0;
    while (at < length && chars[at] == ' ') ++at;
    uint32_t sum = 0;
    bool negative = false;
    if (at < length && chars[at] == '&') {
        // "&" and the letter after it (any character is taken), then the
        // hexadecimal digits up to the first other character.
        for (at += 2; at < length; ++at) {
            char c = chars[at];
            uint32_t digit;
            if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
            else break;
            sum = (sum << 4) + digit;
        }
    } else {
        if (at < length && chars[at] == '-') {
            negative = true;
            ++at;
        }
        for (; at < length && chars[at] >= '0' && chars[at] <= '9'; ++at) {
            sum = sum * 10 + static_cast<uint32_t>(chars[at] - '0');
        }
    }
    StrConsume(text);
    return static_cast<int32_t>(negative ? 0u - sum : sum);
}
