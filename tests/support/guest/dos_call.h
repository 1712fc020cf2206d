// A DOS call with every register given and every register seen afterwards,
// for tests that compare what DOS hands back.
#pragma once
#include <stdint.h>
#include "runtime/core/stack_arguments.h"

struct DosRegisters {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;  // 0-24: loaded whole, stored whole
    uint16_t ds, es;                             // 28, 30
    uint16_t flags_in;                           // 32: loaded just before the INT
    uint16_t flags_out;                          // 34
    int16_t sp_change;                           // 36: SP after the INT less SP before
    uint16_t ss_out;                             // 38
};

// int 21h with the registers of the record; the results overwrite it.
// FS and GS are the caller's across the call.
extern "C" STACK_ARGUMENTS void DosCall(DosRegisters* registers);
// The same through the spare interrupts 60h, 61h and 62h.
extern "C" STACK_ARGUMENTS void Int60Call(DosRegisters* registers);
extern "C" STACK_ARGUMENTS void Int61Call(DosRegisters* registers);
extern "C" STACK_ARGUMENTS void Int62Call(DosRegisters* registers);

// The registers for a call of function ah (AL, BX, CX, DX as given), DS and
// ES the program's own, the flags with only IF set.
DosRegisters DosRequest(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);
