#include "tests/runtime/serial/guest/serial_collect.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/strings.h"
#include "runtime/serial/serial_port.h"

StringDescriptor Received;

namespace {

uint16_t Ticks() { return FarRead16(0x0040, 0x006C); }

}  // namespace

bool Collect(const char* until, uint16_t ticks)
{
    StrRelease(Received);
    uint16_t start = Ticks();
    while (static_cast<uint16_t>(Ticks() - start) < ticks) {
        if (ComInputCount() == 0) continue;
        StrAssign(StrConcat(Received, ComRead(1)), Received);
        if (StrFind(Received, StrLiteral(until)) != 0) return true;
    }
    return false;
}
