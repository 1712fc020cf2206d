// Numbers: decimal and hexadecimal text, and the 32-bit integer operations.
// Integers are 16-bit signed and 32-bit signed (low word first in memory).
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

// Temporary: the decimal text, "-" first for a negative value, no leading
// blank ("0", "-5", "1200", "-2147483648").
StringDescriptor& NumToStr(int32_t value);
inline StringDescriptor& NumToStr(int16_t value) { return NumToStr(static_cast<int32_t>(value)); }

// Temporary: the value, unsigned, in decimal with zeros in front up to
// `digits` digits ("07", "0042"); a value that needs more digits gets them
// all ("123" for 123 in 2).  At most 10 digits.
StringDescriptor& NumToStrZero(uint32_t value, uint16_t digits);

// Temporary: the value, unsigned, in upper-case hexadecimal without leading
// zeros ("0", "FF", "1000").
StringDescriptor& NumToHex(uint32_t value);

// The number of a text: leading spaces skipped; "&" and any one character
// introduce hexadecimal digits (0-9, A-F, a-f, up to the first other
// character); otherwise an optional "-" and decimal digits up to the first
// non-digit.  Carries beyond 32 bits are dropped; 0 for text without digits.
// Consumes the string.
int32_t StrToNum(const StringDescriptor& text);

// -1, 0 or 1, signed.
int16_t LongCompare(int32_t a, int32_t b);

// The low 32 bits of a times b.
int32_t LongMultiply(int32_t a, int32_t b);

// The quotient truncated toward zero (the remainder is dropped).  A divisor
// of 0 gives 0 and records no error.
int32_t LongDivide(int32_t dividend, int32_t divisor);
