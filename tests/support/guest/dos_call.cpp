#include "tests/support/guest/dos_call.h"
#include "runtime/core/far_memory.h"

DosRegisters DosRequest(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    DosRegisters r = {};
    r.eax = ax;
    r.ebx = bx;
    r.ecx = cx;
    r.edx = dx;
    r.ds = DataSegment();
    r.es = DataSegment();
    r.flags_in = 0x0202;
    return r;
}
