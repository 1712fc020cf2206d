// POPCTX.COM: the scheduler seen from a program that needs no keys, so that
// it runs in DOSBox as well as in pcsim.  It installs the pop-up hooks and
// counts itself as resident (the switch runs the routine only then), files
// its pop-ups with PopUpRequest, and at the end gives every vector back.
//   - DOS's character functions and the BIOS keyboard service return the
//     flags they returned, with the hooks in place as without them;
//   - no pop-up starts while DOS's critical-error flag is raised, even with
//     InDOS at 0 (as inside a critical-error handler);
//   - DOS calls inside the pop-up never reach the interrupted program's
//     Ctrl-C or critical-error handler: not with a Ctrl-Break left pending,
//     not when a write raises a critical error; the program's handlers are
//     back after the pop-up.
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/resident_flag.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/resident/popup.h"
#include "tests/support/guest/dos_test.h"

DEFINE_STRING_SPACE(128);
const uint16_t MainModuleFrameSize = 0;

// The program's own Ctrl-C and critical-error handlers count their calls
// (dos_context_handlers.S); the critical-error one answers Fail (3).
extern "C" volatile uint16_t ProgramBreakCalls;
extern "C" volatile uint16_t ProgramCriticalCalls;
extern "C" void ProgramBreakHandler();
extern "C" void ProgramCriticalHandler();

namespace {

const uint16_t kHotKey = 0x082E;
const uint16_t kLongWait = 60;  // ticks a request may wait
constexpr uint16_t kCarry = 0x0001, kZero = 0x0040, kSign = 0x0080, kOverflow = 0x0800;
constexpr uint16_t kArithmetic = kCarry | kZero | kSign | kOverflow | 0x0004 | 0x0010;

StringDescriptor g_identifier;
uint16_t g_request_flag;
const uint16_t g_request_ticks = kLongWait;

enum Task : uint16_t { kTaskNothing, kTaskWrites };
volatile uint16_t g_task;
volatile uint16_t g_popups;
// What the routine saw.
volatile int16_t g_console_result;   // 0, or the DOS error of the console write
volatile int16_t g_printer_result;   // the same for the printer write
volatile int16_t g_printer_error;    // the error word after the printer write
volatile uint16_t g_break_calls_inside, g_critical_calls_inside;

uint16_t BiosTick() { return FarRead16(0x40, 0x6C); }

void WaitTicks(uint16_t ticks)
{
    uint16_t start = BiosTick();
    while (static_cast<uint16_t>(BiosTick() - start) < ticks) {
    }
}

// A call of a character service (int 21h or 16h) with the flags given,
// and the flags it returned.
uint16_t FlagsAfter(uint8_t interrupt, uint16_t ax, uint16_t dx, uint16_t flags_in)
{
    uint16_t flags_out;
    uint16_t flags = static_cast<uint16_t>(flags_in | 0x0200);
    if (interrupt == 0x21) {
        asm volatile("pushw %[in]\n\tpopfw\n\tint $0x21\n\tpushfw\n\tpopw %[out]"
                     : [out] "=r"(flags_out), "+a"(ax) : [in] "r"(flags), "d"(dx) : "memory", "cc");
    } else {
        asm volatile("pushw %[in]\n\tpopfw\n\tint $0x16\n\tpushfw\n\tpopw %[out]"
                     : [out] "=r"(flags_out), "+a"(ax) : [in] "r"(flags), "d"(dx) : "memory", "cc");
    }
    return static_cast<uint16_t>(flags_out & kArithmetic);
}

// The BIOS stores a key (function 05h), for the wait of function 00h.
void StoreKey()
{
    asm volatile("int $0x16" : : "a"(0x0500), "c"(0x1E61) : "memory", "cc");
}

struct FlagCase {
    const char* name;
    uint8_t interrupt;
    uint16_t ax, dx;
    bool key_first;  // a key stored before the call
};
// DOS: 06h with DL=FFh reads a key and sets ZF itself; output (DL other
// than FFh) leaves the flags as they came.  The BIOS: 01h sets ZF itself.
const FlagCase kFlagCases[] = {
    {"int 21h 02h", 0x21, 0x0200, ' ', false},
    {"int 21h 06h out", 0x21, 0x0600, ' ', false},
    {"int 21h 0Bh", 0x21, 0x0B00, 0, false},
    {"int 21h 06h in", 0x21, 0x0600, 0xFF, false},
    {"int 16h 01h", 0x16, 0x0100, 0, false},
    {"int 16h 02h", 0x16, 0x0200, 0, false},
    {"int 16h 00h", 0x16, 0x0000, 0, true},
};
const uint16_t kFlagInputs[] = {kZero, kCarry, kCarry | kZero | kSign | kOverflow, 0};
constexpr uint16_t kCaseCount = sizeof kFlagCases / sizeof kFlagCases[0];
constexpr uint16_t kInputCount = sizeof kFlagInputs / sizeof kFlagInputs[0];

void MeasureFlags(uint16_t (&out)[kCaseCount][kInputCount])
{
    for (uint16_t i = 0; i < kCaseCount; ++i)
        for (uint16_t j = 0; j < kInputCount; ++j) {
            const FlagCase& c = kFlagCases[i];
            if (c.key_first) StoreKey();
            out[i][j] = FlagsAfter(c.interrupt, c.ax, c.dx, kFlagInputs[j]);
        }
}

int16_t DosWrite(uint16_t handle, const char* text, uint16_t count)
{
    uint16_t ax = 0x4000;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %1"
                 : "+a"(ax), "=q"(failed) : "b"(handle), "c"(count), "d"(NearOffset(text))
                 : "memory", "cc");
    return failed ? static_cast<int16_t>(ax) : 0;
}

uint16_t OpenPrinter()
{
    static const char kName[] = "PRN";
    uint16_t ax = 0x3D01;
    asm volatile("int $0x21" : "+a"(ax) : "d"(NearOffset(kName)) : "memory", "cc");
    return ax;
}

void CloseHandle(uint16_t handle)
{
    asm volatile("int $0x21" : : "a"(0x3E00), "b"(handle) : "memory", "cc");
}

void Routine()
{
    ++g_popups;
    if (g_task == kTaskWrites) {
        // A Ctrl-Break seen before the pop-up is still pending in DOS: the
        // console write finds it.
        g_console_result = DosWrite(1, "\r\n", 2);
        // The printer: with none attached DOS asks int 24h.
        uint16_t printer = OpenPrinter();
        Runtime.error_word = 0;
        g_printer_result = DosWrite(printer, "p", 1);
        g_printer_error = ErrorNumber();
        CloseHandle(printer);
        g_break_calls_inside = ProgramBreakCalls;
        g_critical_calls_inside = ProgramCriticalCalls;
    }
    PopUpReturn();
}

bool PopUpNow(Task task)
{
    g_task = task;
    uint16_t before = g_popups;
    CHECK_EQ(-1, PopUpRequest(g_request_flag, g_request_ticks));
    uint16_t start = BiosTick();
    while (g_popups == before && static_cast<uint16_t>(BiosTick() - start) < 5) {
    }
    return g_popups != before;
}

// DOS's critical-error flag: the byte before InDOS from DOS 3 on; under
// DOS 2.x where the start-up found it.
uint16_t CriticalFlagSegment()
{
    return (Runtime.dos_version & 0xFF) == 2 ? Runtime.critical_error_segment
                                             : PopUpCodeState.indos.segment;
}
uint16_t CriticalFlagOffset()
{
    return (Runtime.dos_version & 0xFF) == 2 ? Runtime.critical_error_offset
                                             : static_cast<uint16_t>(PopUpCodeState.indos.offset - 1);
}

void CheckNoPopUpInCriticalError()
{
    uint16_t segment = CriticalFlagSegment(), offset = CriticalFlagOffset();
    if ((Runtime.dos_version & 0xFF) == 2 && offset == 0) return;  // not found: nothing to test
    uint16_t before = g_popups;
    g_task = kTaskNothing;
    FarWrite8(segment, offset, 1);
    CHECK_EQ(-1, PopUpRequest(g_request_flag, g_request_ticks));
    WaitTicks(5);
    uint16_t during = g_popups;
    FarWrite8(segment, offset, 0);
    WaitTicks(3);
    CHECK_EQ(before, during);          // none while the flag was up
    CHECK_EQ(before + 1, g_popups);    // the request was still waiting
}

VectorAddress Vector(uint8_t number)
{
    return VectorAddress{FarRead16(0, number * 4), FarRead16(0, static_cast<uint16_t>(number * 4 + 2))};
}

void SetVector(uint8_t number, uint16_t offset, uint16_t segment)
{
    asm volatile("cli" ::: "memory");
    FarWrite16(0, number * 4, offset);
    FarWrite16(0, static_cast<uint16_t>(number * 4 + 2), segment);
    asm volatile("sti" ::: "memory");
}

uint16_t Offset(void (*function)())
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(function));
}

}  // namespace

void MainModule()
{
    StrAssign(StrLiteral("Pop-up context test"), g_identifier);
    uint16_t plain[kCaseCount][kInputCount];
    MeasureFlags(plain);

    VectorAddress before23 = Vector(0x23), before24 = Vector(0x24);
    SetVector(0x23, Offset(ProgramBreakHandler), DataSegment());
    SetVector(0x24, Offset(ProgramCriticalHandler), DataSegment());

    CHECK_EQ(0, PopUpHere(kHotKey, g_identifier, Routine));
    ResidentFlag = 1;

    // The flags of the character functions, through the hooks.
    uint16_t hooked[kCaseCount][kInputCount];
    MeasureFlags(hooked);
    for (uint16_t i = 0; i < kCaseCount; ++i)
        for (uint16_t j = 0; j < kInputCount; ++j) {
            if (plain[i][j] == hooked[i][j]) {
                CHECK(true);
                continue;
            }
            dostest::Write(kFlagCases[i].name);
            dostest::Write(" with flags ");
            dostest::WriteHex(kFlagInputs[j], 4);
            dostest::WriteLine(":");
            CHECK_EQ(plain[i][j], hooked[i][j]);
        }

    CHECK(PopUpNow(kTaskNothing));
    CheckNoPopUpInCriticalError();

    // A Ctrl-Break pressed while the program ran (DOS's int 1Bh has taken
    // note of it), then a pop-up that writes to the console and the printer.
    asm volatile("int $0x1B" ::: "memory");
    CHECK(PopUpNow(kTaskWrites));
    CHECK_EQ(0, g_break_calls_inside);
    CHECK_EQ(0, g_critical_calls_inside);
    CHECK_EQ(0, g_console_result);
    // A printer write either went out or failed as a device not there.
    if (g_printer_result != 0) CHECK_EQ(68, g_printer_error);
    // The program's own handlers again.
    CHECK_EQ(Offset(ProgramBreakHandler), Vector(0x23).offset);
    CHECK_EQ(Offset(ProgramCriticalHandler), Vector(0x24).offset);

    // The same with BREAK ON, where DOS looks for Ctrl-C on nearly every
    // call (FreeDOS's default): the pop-up's very first DOS call finds it,
    // and the pop-up's own handler must be in place by then.
    asm volatile("int $0x21" : : "a"(0x3301), "d"(1) : "memory", "cc");
    asm volatile("int $0x1B" ::: "memory");
    CHECK(PopUpNow(kTaskWrites));
    asm volatile("int $0x21" : : "a"(0x3301), "d"(0) : "memory", "cc");
    CHECK_EQ(0, ProgramBreakCalls);
    CHECK_EQ(0, g_break_calls_inside);
    CHECK_EQ(0, g_console_result);
    CHECK_EQ(Offset(ProgramBreakHandler), Vector(0x23).offset);

    // Every vector back as it was, and nothing resident.
    asm volatile("cli" ::: "memory");
    for (uint8_t i = 0; i < kHookCount; ++i)
        SetVector(kHookVectors[i], KernelCodeState.hook_table[i].offset, KernelCodeState.hook_table[i].segment);
    ResidentFlag = 0;
    dostest::TestSummary();
    SetVector(0x23, before23.offset, before23.segment);
    SetVector(0x24, before24.offset, before24.segment);
}
