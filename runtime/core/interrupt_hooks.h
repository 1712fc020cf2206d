// Taking over a software interrupt with a routine of the program, and
// issuing any software interrupt with registers from a record.
//
// A hooked routine is declared with HOOK_ROUTINE and pointed at by
// HookInterrupt.  Its entry runs, in this order:
//     HookEnter                 interrupted AX and DS kept, DS = the program's
//     options = value           the options word of the routine
//     HookCapture(record, options)
//                               declines (the interrupt goes on to the
//                               previous handler, or straight back to the
//                               interrupted program) or captures the
//                               registers into the record and moves onto
//                               the program's stack
//     body(record)              a C++ function; may change words 0-9
//     HookLeave(record)         the previous handler carries the interrupt
//                               out with the record's registers
//
// C++ runs only with SS = DS = ES, so the body runs only on the program's own
// stack.  An interrupt that arrives on someone else's stack once the program
// is resident switches to it at the pop-up stack position, and the routine
// that switched holds it (RoutineStackMarker) until its HookLeave.  An
// interrupt that arrives on the program's own stack (a routine of the
// program, its pop-up routine or its main module was interrupted) runs the
// body right there, below what is in use: a switch would write over it.  An
// interrupt on a foreign stack when no switch is possible (before the
// program is resident, or while a routine holds the program's stack) is
// declined like a busy one.
#pragma once
#include <stdint.h>
#include "runtime/core/layout_check.h"
#include "runtime/core/register_record_layout.h"
#include "runtime/core/resident_flag.h"
#include "runtime/core/stack_arguments.h"

// Eighteen words.  IssueInterrupt uses the first eight only, so an
// eight-word prefix serves it.
struct RegisterRecord {
    uint16_t ax;              // 0
    uint16_t bx;              // 1
    uint16_t cx;              // 2
    uint16_t dx;              // 3
    uint16_t bp;              // 4
    uint16_t si;              // 5
    uint16_t di;              // 6
    uint16_t flags;           // 7
    uint16_t ds;              // 8
    uint16_t es;              // 9
    uint16_t saved_ss;        // 10: the interrupted stack, while the routine
    uint16_t saved_sp;        // 11:   runs on the program's (at the return frame)
    uint16_t busy;            // 12: FFFFh while the routine runs
    uint16_t previous_offset;   // 13: the vector's previous owner
    uint16_t previous_segment;  // 14
    uint16_t entry_offset;    // 15: the routine's entry
    uint16_t entry_segment;   // 16
    uint16_t interrupt_number;  // 17: set by the program before HookInterrupt (low byte)
};
static_assert(sizeof(RegisterRecord) == RR_SIZE, "RegisterRecord is eighteen words");
// The assembly reaches the fields by these offsets.
CHECK_LAYOUT(RegisterRecord, ax, RR_AX);
CHECK_LAYOUT(RegisterRecord, bx, RR_BX);
CHECK_LAYOUT(RegisterRecord, cx, RR_CX);
CHECK_LAYOUT(RegisterRecord, dx, RR_DX);
CHECK_LAYOUT(RegisterRecord, bp, RR_BP);
CHECK_LAYOUT(RegisterRecord, si, RR_SI);
CHECK_LAYOUT(RegisterRecord, di, RR_DI);
CHECK_LAYOUT(RegisterRecord, flags, RR_FLAGS);
CHECK_LAYOUT(RegisterRecord, ds, RR_DS);
CHECK_LAYOUT(RegisterRecord, es, RR_ES);
CHECK_LAYOUT(RegisterRecord, saved_ss, RR_SAVED_SS);
CHECK_LAYOUT(RegisterRecord, saved_sp, RR_SAVED_SP);
CHECK_LAYOUT(RegisterRecord, busy, RR_BUSY);
CHECK_LAYOUT(RegisterRecord, previous_offset, RR_PREVIOUS_OFFSET);
CHECK_LAYOUT(RegisterRecord, previous_segment, RR_PREVIOUS_SEGMENT);
CHECK_LAYOUT(RegisterRecord, entry_offset, RR_ENTRY_OFFSET);
CHECK_LAYOUT(RegisterRecord, entry_segment, RR_ENTRY_SEGMENT);
CHECK_LAYOUT(RegisterRecord, interrupt_number, RR_INTERRUPT_NUMBER);

// Options word of HookCapture.
enum HookOptions : uint16_t {
    DeclineReturns = HOOK_DECLINE_RETURNS,
    RunBeforeResident = HOOK_RUN_BEFORE_RESIDENT,
};

// The interrupt number of the routine that holds the program's stack, 0 when
// none does; shared by every routine of the program.
extern "C" uint16_t RoutineStackMarker;

// The entry of a routine (see HOOK_ROUTINE).
using HookRoutineEntry = void (*)();

// Points vector record.interrupt_number (low byte) at the routine: the
// current vector (function 35h) goes into words 13-14, the routine's entry
// into words 15-16 and into the vector (function 25h).  Busy becomes 0.
void HookInterrupt(RegisterRecord& record, HookRoutineEntry entry);

// number's low byte is the interrupt.  AX, BX, CX, DX, BP, SI, DI come from
// words 0-6; DS and ES are the caller's; the flags are not loaded.  After
// the interrupt AX..DI and the flags are stored in words 0-7.
extern "C" STACK_ARGUMENTS void IssueInterrupt(const uint16_t& number, RegisterRecord& record);

// The three steps of a routine's entry.  They keep their own register
// contract, are reached with 16-bit near calls from the entry that
// HOOK_ROUTINE builds, and are never called from C++.
extern "C" void HookEnter();
extern "C" void HookCapture();
extern "C" void HookLeave();

// Defines Entry, a routine that hooks an interrupt through Record:
//     HOOK_ROUTINE(MonitorEntry, g_dos_record, g_options, 0, MonitorBody);
//     ...
//     HookInterrupt(g_dos_record, MonitorEntry);
// Record is a RegisterRecord and Options a uint16_t of the program's data;
// OptionsValue is stored into Options on every entry; Body is a
// void(RegisterRecord&) that runs for each interrupt the routine takes.
// The general registers' high halves and FS/GS are kept for the
// interrupted program around the body.
#define HOOK_ROUTINE(Entry, Record, Options, OptionsValue, Body)                \
    extern "C" __attribute__((naked, used)) void Entry()                       \
    {                                                                           \
        asm volatile("callw HookEnter\n\t"                                      \
                     "movw %[value], %c[options]\n\t"                          \
                     "pushw %[options]\n\t"                                     \
                     "pushw %[record]\n\t"                                      \
                     "callw HookCapture\n\t"                                    \
                     "pushw %%fs\n\t"                                           \
                     "pushw %%gs\n\t"                                           \
                     "pushal\n\t"                                               \
                     "movl %[record], %%eax\n\t"                                \
                     "calll %c[body]\n\t"                                       \
                     "popal\n\t"                                                \
                     "popw %%gs\n\t"                                            \
                     "popw %%fs\n\t"                                            \
                     "pushw %[record]\n\t"                                      \
                     "callw HookLeave"                                          \
                     :                                                          \
                     : [value] "i"(static_cast<uint16_t>(OptionsValue)),        \
                       [options] "i"(&(Options)), [record] "i"(&(Record)),      \
                       [body] "i"(static_cast<void (*)(RegisterRecord&)>(Body))); \
    }
