// The 32-bit integer operations.  The 386 does them in one instruction each;
// the division goes through the magnitudes so that no quotient traps.
#include "runtime/core/numbers.h"

int16_t LongCompare(int32_t a, int32_t b)
{
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

int32_t LongMultiply(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t LongDivide(int32_t dividend, int32_t divisor)
{
    if (divisor == 0) return 0;
    uint32_t a = dividend < 0 ? 0u - static_cast<uint32_t>(dividend) : static_cast<uint32_t>(dividend);
    uint32_t b = divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor);
    uint32_t quotient = a / b;
    return static_cast<int32_t>((dividend < 0) != (divisor < 0) ? 0u - quotient : quotient);
}
