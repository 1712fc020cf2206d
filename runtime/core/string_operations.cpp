// The string operations that make and compare texts.  Results are
// made first and the arguments read afterwards: making room may compact the
// space, which moves the arguments' texts (their descriptors follow).
#include "runtime/core/string_space.h"

using namespace string_space;

namespace {

uint16_t Smaller(uint16_t a, uint16_t b) { return a < b ? a : b; }

bool IsBlankOrNul(char c) { return c == ' ' || c == '\0'; }

// A temporary holding count characters of text starting skip characters in.
StringDescriptor& Part(const StringDescriptor& text, uint16_t skip, uint16_t count)
{
    StringDescriptor& result = NewResult(count, &text);
    CopyBytes(result.offset, static_cast<uint16_t>(text.offset + skip), result.length);
    StrConsume(text);
    return result;
}

}  // namespace

StringDescriptor& StrConcat(const StringDescriptor& left, const StringDescriptor& right)
{
    // A sum past 16 bits could never fit: the largest length asks as much.
    uint16_t wanted;
    if (__builtin_add_overflow(left.length, right.length, &wanted)) wanted = 0xFFFF;
    StringDescriptor& result = NewResult(wanted, &left, &right);
    uint16_t from_left = Smaller(left.length, result.length);
    CopyBytes(result.offset, left.offset, from_left);
    CopyBytes(static_cast<uint16_t>(result.offset + from_left), right.offset,
              static_cast<uint16_t>(result.length - from_left));
    StrConsume(left);
    StrConsume(right);
    return result;
}

int16_t StrCompare(const StringDescriptor& left, const StringDescriptor& right)
{
    const uint8_t* a = reinterpret_cast<const uint8_t*>(StrText(left));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(StrText(right));
    uint16_t common = Smaller(left.length, right.length);
    int16_t order = 0;
    for (uint16_t i = 0; i < common && order == 0; ++i) {
        if (a[i] != b[i]) order = a[i] < b[i] ? -1 : 1;
    }
    if (order == 0 && left.length != right.length) order = left.length < right.length ? -1 : 1;
    StrConsume(left);
    StrConsume(right);
    return order;
}

uint16_t StrLength(const StringDescriptor& text)
{
    uint16_t length = text.length;
    StrConsume(text);
    return length;
}

int16_t StrCode(const StringDescriptor& text)
{
    if (text.length == 0) return -1;
    int16_t code = static_cast<uint8_t>(StrText(text)[0]);
    StrConsume(text);
    return code;
}

StringDescriptor& StrRepeat(uint16_t count, int16_t code)
{
    StringDescriptor& result = NewResult(count);
    FillBytes(result.offset, static_cast<uint8_t>(code), result.length);
    return result;
}

StringDescriptor& StrChar(int16_t code) { return StrRepeat(1, code); }

StringDescriptor& StrSpaces(uint16_t count) { return StrRepeat(count, ' '); }

StringDescriptor& StrLeft(const StringDescriptor& text, uint16_t count)
{
    return Part(text, 0, Smaller(count, text.length));
}

StringDescriptor& StrRight(const StringDescriptor& text, uint16_t count)
{
    uint16_t taken = Smaller(count, text.length);
    return Part(text, static_cast<uint16_t>(text.length - taken), taken);
}

StringDescriptor& StrMid(const StringDescriptor& text, uint16_t start, uint16_t count)
{
    if (start == 0 || start > text.length) return Part(text, 0, 0);
    uint16_t rest = static_cast<uint16_t>(text.length - start + 1);
    return Part(text, static_cast<uint16_t>(start - 1), Smaller(count, rest));
}

StringDescriptor& StrUpper(const StringDescriptor& text)
{
    StringDescriptor& result = Part(text, 0, text.length);
    char* c = StrText(result);
    for (uint16_t i = result.length; i != 0; --i, ++c) {
        if (static_cast<uint8_t>(*c - 'a') <= 'z' - 'a') *c = static_cast<char>(*c - ('a' - 'A'));
    }
    return result;
}

StringDescriptor& StrTrimLeft(const StringDescriptor& text)
{
    const char* chars = StrText(text);
    uint16_t skip = 0;
    while (skip < text.length && IsBlankOrNul(chars[skip])) ++skip;
    return Part(text, skip, static_cast<uint16_t>(text.length - skip));
}

StringDescriptor& StrTrimRight(const StringDescriptor& text)
{
    const char* chars = StrText(text);
    uint16_t keep = text.length;
    while (keep > 0 && IsBlankOrNul(chars[keep - 1])) --keep;
    return Part(text, 0, keep);
}
