// A resident program with two hooked routines, on spare interrupts 60h and
// 61h: the routine of 60h issues 61h from its body, so the routine of 61h
// enters while the first holds the program's stack.  The routine of 60h
// reports what both saw in the caller's registers:
//   BX  the stack marker in the 60h body
//   CX  the stack marker in the 61h body
//   DX  1 when the 61h body ran on the same stack segment as the 60h body
//   SI  1 when the 61h body's stack lay below the 60h body's (nested on it)
//   DI  the stack marker after the 61h routine had left
//   BP  1 when the 60h body ran on this program's stack at the pop-up stack
//       position or below
#include "runtime/core/far_memory.h"
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/resident/resident.h"

DEFINE_STRING_SPACE(64);
const uint16_t MainModuleFrameSize = 0;

extern "C" void ReturnAtOnce();
asm(".code16gcc\n"
    ".section .text.ReturnAtOnce,\"ax\",@progbits\n"
    ".globl ReturnAtOnce\n"
    "ReturnAtOnce: iretw\n"
    ".previous\n");

namespace {

StringDescriptor g_identifier;
RegisterRecord g_outer;  // 60h
RegisterRecord g_inner;  // 61h
uint16_t g_options;
uint16_t g_inner_marker;
uint16_t g_inner_ss;
uint16_t g_inner_sp;

uint16_t StackSegment()
{
    uint16_t ss;
    asm volatile("mov %%ss, %0" : "=r"(ss));
    return ss;
}

uint16_t StackPointer()
{
    uint16_t sp;
    asm volatile("mov %%sp, %0" : "=r"(sp));
    return sp;
}

void InnerBody(RegisterRecord&)
{
    g_inner_marker = RoutineStackMarker;
    g_inner_ss = StackSegment();
    g_inner_sp = StackPointer();
}

void OuterBody(RegisterRecord& caller)
{
    uint16_t marker = RoutineStackMarker;
    uint16_t ss = StackSegment();
    uint16_t sp = StackPointer();
    RegisterRecord issued = {};
    uint16_t number = 0x61;
    g_inner_marker = 0xFFFF;
    IssueInterrupt(number, issued);
    caller.bx = marker;
    caller.cx = g_inner_marker;
    caller.dx = g_inner_ss == ss ? 1 : 0;
    caller.si = g_inner_sp < sp ? 1 : 0;
    caller.di = RoutineStackMarker;
    caller.bp = (ss == DataSegment() && sp <= Runtime.popup_stack) ? 1 : 0;
}

}  // namespace

HOOK_ROUTINE(OuterEntry, g_outer, g_options, 0, OuterBody);
HOOK_ROUTINE(InnerEntry, g_inner, g_options, 0, InnerBody);

void MainModule()
{
    StrAssign(StrLiteral("Nested routines fixture"), g_identifier);
    for (uint8_t number = 0x60; number <= 0x61; ++number) {
        uint16_t function = static_cast<uint16_t>(0x2500 | number);
        asm volatile("int $0x21"
                     : "+a"(function) : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(ReturnAtOnce)))
                     : "memory", "cc");
    }
    g_outer.interrupt_number = 0x60;
    HookInterrupt(g_outer, OuterEntry);
    g_inner.interrupt_number = 0x61;
    HookInterrupt(g_inner, InnerEntry);
    StayResident(g_identifier);
}
