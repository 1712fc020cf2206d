// NumToStrZero: decimal digits with zeros in front.
#include "runtime/core/numbers.h"
#include "runtime/core/string_space.h"

using namespace string_space;

StringDescriptor& NumToStrZero(uint32_t value, uint16_t digits)
{
    char text[10];
    uint16_t count = 0;
    do {
        text[sizeof text - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (digits > sizeof text) digits = sizeof text;
    while (count < digits) text[sizeof text - 1 - count++] = '0';
    StringDescriptor& result = NewResult(count);
    char* to = StrText(result);
    for (uint16_t i = 0; i < result.length; ++i) to[i] = text[sizeof text - count + i];
    return result;
}
