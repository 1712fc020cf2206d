// The pop-up fixture: installs the hot key Alt-C with a routine that records
// what it sees (PopUpLog), writes a mark into video memory and returns, and
// stays resident.  A second start finds the resident copy: PopUpHere refuses
// with 111 without hooking anything, and the copy removes the resident one.
#include <stddef.h>
#include "runtime/core/error_word.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/resident/break_trap.h"
#include "runtime/resident/kernel_services.h"
#include "runtime/resident/popup.h"
#include "runtime/resident/resident.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/marks.h"
#include "tests/runtime/resident/guest/popup_log.h"

DEFINE_STRING_SPACE(256);
const uint16_t MainModuleFrameSize = 4;

// Only the signature is given; the rest starts at 0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PopUpLog g_log = {{'P', 'O', 'P', 'U', 'P', 'L', 'O', 'G'}};
#pragma GCC diagnostic pop

namespace {

const uint16_t kHotKey = 0x082E;  // Alt-C
// Ticks the main module waits between PopUpHere and StayResident: a hot key
// in that time is consumed without a pop-up.
constexpr uint16_t kHookedWait = 6;

StringDescriptor g_identifier;
uint16_t g_request_flag;
uint8_t g_popup_dta[128];
const uint16_t kRequestTicks = 5;

VectorAddress Vector(uint8_t number)
{
    return VectorAddress{FarRead16(0, number * 4), FarRead16(0, static_cast<uint16_t>(number * 4 + 2))};
}

void RecordVectors(uint16_t* out)
{
    VectorAddress keyboard = Vector(0x09), brk = Vector(0x1B);
    out[0] = keyboard.offset;
    out[1] = keyboard.segment;
    out[2] = brk.offset;
    out[3] = brk.segment;
}

uint16_t FunctionOffset(void (*function)())
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(function));
}

uint16_t BiosTick() { return FarRead16(0x40, 0x6C); }

uint16_t WaitKey()
{
    uint16_t key;
    asm volatile("int $0x16" : "=a"(key) : "a"(0x0000) : "memory", "cc");
    return key;
}

void ReadKeysWithTrap()
{
    RecordVectors(g_log.vectors_before);
    BreakTrapOn();
    BreakTrapOn();  // changes nothing
    RecordVectors(g_log.vectors_on);
    g_log.key_count = 0;
    for (uint16_t n = 0; n < 32; ++n) {
        uint16_t key = WaitKey();
        if (g_log.key_count < 8) g_log.keys[g_log.key_count++] = key;
        if ((key & 0xFF) == 'q') break;
    }
    g_log.break_count = BreakCount();
    BreakTrapOff();
    BreakTrapOff();  // changes nothing
    RecordVectors(g_log.vectors_after);
}

int16_t DosCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t& result)
{
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %1"
                 : "+a"(ax), "=q"(failed) : "b"(bx), "c"(cx), "d"(dx) : "memory", "cc");
    result = ax;
    return failed ? static_cast<int16_t>(ax) : 0;
}

int16_t WriteFile()
{
    static const char kName[] = "POPUP.TXT";
    static const char kLine[] = "written by the pop-up\r\n";
    uint16_t handle, written, ignored;
    if (int16_t e = DosCall(0x3C00, 0, 0, NearOffset(kName), handle)) return e;
    if (int16_t e = DosCall(0x4000, handle, sizeof kLine - 1, NearOffset(kLine), written)) return e;
    if (int16_t e = DosCall(0x3E00, handle, 0, 0, ignored)) return e;
    return written == sizeof kLine - 1 ? 0 : -1;
}

// Interrupt 60h: a routine of the program that takes its time (CX ticks,
// interrupts enabled) on the program's stack; a pop-up may come meanwhile.
RegisterRecord g_record60;
uint16_t g_options60;
VectorAddress g_original60;  // before the fixture took interrupt 60h

void Body60(RegisterRecord& record)
{
    volatile uint16_t canary = static_cast<uint16_t>(record.ax ^ 0xC0DE);
    uint16_t sp;
    asm volatile("mov %%sp, %0" : "=r"(sp));
    g_log.routine_sp = sp;
    uint16_t start = BiosTick();
    while (static_cast<uint16_t>(BiosTick() - start) < record.cx) {
    }
    g_log.routine_canary = static_cast<uint16_t>(canary ^ 0xC0DE);
    record.ax = 0x600D;
}

HOOK_ROUTINE(Entry60, g_record60, g_options60, 0, Body60);

// The owner of interrupt 60h below the routine, which carries the call out
// with the routine's registers: nothing to do.
extern "C" __attribute__((naked, used)) void FixtureIret() { asm volatile("iret"); }

// Interrupt 60h with SS one paragraph above DS (the same memory, as DOS's
// own stacks are someone else's): the program's routine must not move onto
// the program's stack, which the pop-up holds.  It declines, and the owner
// below it leaves AX as it was.
uint16_t CallRoutineOnForeignStack()
{
    uint16_t ax = 0x1234;
    asm volatile("mov %%ss, %%bx\n\t"
                 "inc %%bx\n\t"
                 "mov %%sp, %%dx\n\t"
                 "cli\n\t"
                 "mov %%bx, %%ss\n\t"
                 "sub $16, %%sp\n\t"
                 "sti\n\t"
                 "int $0x60\n\t"
                 "cli\n\t"
                 "mov %%ds, %%bx\n\t"
                 "mov %%bx, %%ss\n\t"
                 "mov %%dx, %%sp\n\t"
                 "sti"
                 : "+a"(ax) : "c"(0) : "bx", "dx", "memory", "cc");
    return ax;
}

void FixtureRoutine()
{
    Mark(kMarkPopUp);
    g_log.bios_tick = BiosTick();
    g_log.request_flag = g_request_flag;
    ++g_log.popups;
    // The mark on the screen: the pop-up's number at the top right.
    FarWrite16(0xB800, 79 * 2, static_cast<uint16_t>(0x7000 | ('0' + g_log.popups % 10)));

    uint16_t ss, sp, ds, es, flags;
    asm volatile("mov %%ss, %0\n\tmov %%sp, %1\n\tmov %%ds, %2\n\tmov %%es, %3\n\tpushfw\n\tpopw %4"
                 : "=r"(ss), "=r"(sp), "=r"(ds), "=r"(es), "=r"(flags));
    g_log.ss = ss;
    g_log.sp = sp;
    g_log.ds = ds;
    g_log.es = es;
    g_log.flags = flags;
    g_log.indos = FarRead8(PopUpCodeState.indos.segment, PopUpCodeState.indos.offset);
    g_log.psp_inside = GetCurrentPsp();
    g_log.interrupted_psp = PopUpCodeState.saved_psp;
    uint16_t dta_offset, dta_segment;
    DosFarPointer(0x2F00, dta_offset, dta_segment);
    g_log.dta_offset = dta_offset;
    g_log.dta_segment = dta_segment;
    g_log.frame_ss = PopUpCodeState.saved_ss;
    g_log.frame_sp = PopUpCodeState.saved_sp;
    for (uint16_t i = 0; i < 25; ++i)
        g_log.frame[i] = FarRead16(g_log.frame_ss, static_cast<uint16_t>(g_log.frame_sp + 2 * i));
    uint16_t back = g_log.frame[offsetof(InterruptedFrame, handler_return) / 2];
    g_log.path = back == NearOffset(PopUpTimerResume) ? 0x08 : back == NearOffset(PopUpIdleResume) ? 0x28 : 0;
    // A DTA of its own: the kernel gives the interrupted program its own back.
    asm volatile("int $0x21" : : "a"(0x1A00), "d"(NearOffset(g_popup_dta)) : "memory", "cc");

    if (g_log.mode == kModeKeys) ReadKeysWithTrap();
    if (g_log.mode == kModeFile) g_log.file_result = WriteFile();
    if (g_log.mode == kModeForeignStack) g_log.foreign_ax = CallRoutineOnForeignStack();
    if (g_log.mode == kModeTrapLeftOn) BreakTrapOn();
    if (g_log.requests_left != 0) {
        --g_log.requests_left;
        g_log.request_results[0] = PopUpRequest(g_request_flag, kRequestTicks);
        g_log.request_results[1] = PopUpRequest(g_request_flag, kRequestTicks);
    }
    PopUpReturn();
}



void CheckVector(uint8_t number, VectorAddress expected)
{
    VectorAddress now = Vector(number);
    CHECK_EQ(expected.offset, now.offset);
    CHECK_EQ(expected.segment, now.segment);
}

}  // namespace

void MainModule()
{
    StrAssign(StrLiteral("Pop-up fixture 1"), g_identifier);
    g_log.own_psp = Runtime.psp_segment;
    g_log.popup_stack = Runtime.popup_stack;
    g_log.state_offset = NearOffset(const_cast<PopUpState*>(&PopUpCodeState));
    g_log.trap_handlers[0] = FunctionOffset(BreakTrapKeyboard);
    g_log.trap_handlers[1] = FunctionOffset(BreakTrapBreak);

    VectorAddress before[kHookCount];
    for (uint8_t i = 0; i < kHookCount; ++i) before[i] = Vector(kHookVectors[i]);

    int16_t result = PopUpHere(kHotKey, g_identifier, FixtureRoutine);
    if (result == 111) {
        dostest::WriteLine("resident copy found");
        CHECK_EQ(111, ErrorNumber());
        for (uint8_t i = 0; i < kHookCount; ++i) CheckVector(kHookVectors[i], before[i]);
        CHECK_EQ(kNotHooked, KernelCodeState.hook_table[kHook21].segment);
        // The resident copy's handlers go with it: every vector gets back
        // the owner that copy kept.
        uint16_t copy = FindInstalled(g_identifier);
        CHECK(copy != 0);
        VectorAddress previous[kHookCount];
        for (uint8_t i = 0; i < kHookCount; ++i) {
            uint16_t entry = NearOffset(&KernelCodeState.hook_table[i]);
            previous[i] = VectorAddress{FarRead16(copy, entry), FarRead16(copy, static_cast<uint16_t>(entry + 2))};
        }
        // Interrupt 60h, which removal does not know, goes back by hand.
        uint16_t original60 = NearOffset(&g_original60);
        uint16_t previous60_offset = FarRead16(copy, original60);
        uint16_t previous60_segment = FarRead16(copy, static_cast<uint16_t>(original60 + 2));
        CHECK_EQ(copy, Vector(0x60).segment);
        CHECK_EQ(-1, RemoveInstalled(copy, g_identifier));
        asm volatile("cli" ::: "memory");
        FarWrite16(0, 0x60 * 4, previous60_offset);
        FarWrite16(0, 0x60 * 4 + 2, previous60_segment);
        asm volatile("sti" ::: "memory");
        for (uint8_t i = 0; i < kHookCount; ++i) CheckVector(kHookVectors[i], previous[i]);
        CHECK_EQ(0, FindInstalled(g_identifier));
        dostest::WriteLine("removed");
        dostest::TestSummary();
        return;
    }
    dostest::WriteLine("installed");
    CHECK_EQ(0, result);
    CHECK_EQ(0, ErrorNumber());
    uint16_t own = DataSegment();
    for (uint8_t i = 0; i < kHookCount; ++i) {
        // The previous owners in the table, in its storage order.
        CHECK_EQ(before[i].offset, KernelCodeState.hook_table[i].offset);
        CHECK_EQ(before[i].segment, KernelCodeState.hook_table[i].segment);
        CheckVector(kHookVectors[i], VectorAddress{KernelCodeState.handler[i], own});
    }
    CHECK_EQ(own, CodeSegmentLink);

    // A second call changes nothing, and an error left behind is replaced.
    CHECK_EQ(112, PopUpHere(kHotKey, g_identifier, FixtureRoutine));
    CHECK_EQ(112, ErrorNumber());
    for (uint8_t i = 0; i < kHookCount; ++i) {
        CHECK_EQ(before[i].offset, KernelCodeState.hook_table[i].offset);
        CheckVector(kHookVectors[i], VectorAddress{KernelCodeState.handler[i], own});
    }

    g_original60 = Vector(0x60);
    asm volatile("int $0x21" : : "a"(0x2560), "d"(FunctionOffset(FixtureIret)) : "memory", "cc");
    g_record60.interrupt_number = 0x60;
    HookInterrupt(g_record60, Entry60);

    // Hooked, not resident yet.
    uint16_t start = BiosTick();
    while (static_cast<uint16_t>(BiosTick() - start) < kHookedWait) {
    }
    CHECK_EQ(0, g_log.popups);
    dostest::TestSummary();
    StayResident(g_identifier);
}
