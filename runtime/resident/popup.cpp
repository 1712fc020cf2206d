// PopUpHere, PopUpRequest, and the C++ half of the foreground switch.
#include "runtime/resident/popup.h"
#include <stddef.h>
#include "runtime/core/error_word.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/runtime_state.h"
#include "runtime/resident/kernel_services.h"
#include "runtime/resident/resident.h"
#include "runtime/resident/vector_table.h"
#include "runtime/core/startup_only.h"

extern "C" {
volatile PopUpState PopUpCodeState;

// The handlers (popup_handlers.S).
void PopUpTimer();
void PopUpKeyboard();
void PopUpVideo();
void PopUpDisk();
void PopUpSerial();
void PopUpKeyService();
void PopUpPrinter();
void PopUpDos();
void PopUpDiskRead();
void PopUpDiskWrite();
void PopUpIdle();

void PopUpBreakGuard();
void PopUpCriticalGuard();

[[noreturn]] void PopUpEnterRoutine();
void PopUpRestoreDosContext();
void PopUpNoteShiftState();  // popup_handlers.S
}

namespace {

constexpr uint16_t kHotKeyCountdown = POPUP_HOT_KEY_COUNTDOWN;
// Stands for DOS 2.x's critical-error flag when the start-up did not find it.
const uint8_t kNoCriticalFlag = 0;

uint16_t Offset(void (*handler)())
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
}

struct Hook {
    HookTableIndex index;
    void (*handler)();
};

// The keyboard goes last: no hot key is taken before everything else is in
// place.  Read by PopUpHere alone.
START_UP_TEXT(kHookOrder) constexpr Hook kHookOrder[kHookCount] = {
    {kHook08, PopUpTimer},     {kHook10, PopUpVideo},    {kHook13, PopUpDisk},
    {kHook14, PopUpSerial},    {kHook16, PopUpKeyService}, {kHook17, PopUpPrinter},
    {kHook21, PopUpDos},       {kHook25, PopUpDiskRead}, {kHook26, PopUpDiskWrite},
    {kHook28, PopUpIdle},      {kHook09, PopUpKeyboard}};

int16_t SetErrorWord(int16_t value)
{
    SetError(value);
    return value;
}

constexpr uint16_t kVector23 = 0x23 * 4;
constexpr uint16_t kVector24 = 0x24 * 4;

bool DosHasFail()
{
    uint8_t major = static_cast<uint8_t>(Runtime.dos_version);
    uint8_t minor = static_cast<uint8_t>(Runtime.dos_version >> 8);
    return major > 3 || (major == 3 && minor >= 10);
}

}  // namespace

START_UP_ONLY(PopUpHere) int16_t PopUpHere(const uint16_t& hot_key, StringDescriptor& identifier, PopUpRoutine routine)
{
    if (KernelCodeState.hook_table[kHook21].segment != kNotHooked) return SetErrorWord(ERROR_ALREADY_CALLED);
    if (FindInstalled(identifier) != 0) return SetErrorWord(ERROR_ALREADY_INSTALLED);

    uint16_t code_segment;
    asm("mov %%cs, %0" : "=r"(code_segment));
    CodeSegmentLink = code_segment;
    PopUpCodeState.hot_scan = static_cast<uint8_t>(hot_key);
    PopUpCodeState.hot_shift = static_cast<uint8_t>(hot_key >> 8);
    PopUpCodeState.entry.offset = Offset(routine);
    PopUpCodeState.entry.segment = code_segment;

    uint16_t indos_offset, indos_segment;
    DosFarPointer(0x3400, indos_offset, indos_segment);
    PopUpCodeState.indos.offset = indos_offset;
    PopUpCodeState.indos.segment = indos_segment;
    if ((Runtime.dos_version & 0xFF) >= 3) {
        PopUpCodeState.critical.offset = static_cast<uint16_t>(indos_offset - 1);
        PopUpCodeState.critical.segment = indos_segment;
    } else if (Runtime.critical_error_offset != 0) {
        PopUpCodeState.critical.offset = Runtime.critical_error_offset;
        PopUpCodeState.critical.segment = Runtime.critical_error_segment;
    } else {
        PopUpCodeState.critical.offset = NearOffset(&kNoCriticalFlag);
        PopUpCodeState.critical.segment = code_segment;
    }

    PopUpCodeState.critical_answer = DosHasFail() ? 3 : 0;

    for (const Hook& hook : kHookOrder) HookTableInstall(hook.index, Offset(hook.handler));
    return SetErrorWord(0);
}

int16_t PopUpRequest(uint16_t& flag, const uint16_t& countdown)
{
    if (PopUpCodeState.countdown != 0) return 0;
    flag = 0;
    asm volatile("cli" ::: "memory");
    PopUpCodeState.request_flag = NearOffset(&flag);
    PopUpCodeState.countdown = countdown;
    asm volatile("sti" ::: "memory");
    return -1;
}

// Entered from the switch on the program's stack: DOS's context, the
// request's flag, the routine.
extern "C" [[noreturn]] void PopUpEnterRoutine()
{
    if (PopUpCodeState.saved_psp == 0) {
        // The guards before any DOS call: with BREAK ON, DOS looks for a
        // pending Ctrl-C on the first call, and the interrupted program's
        // handler must not get it.  Both go in at once: DOS never sees one
        // without the other.
        TableThroughFs();
        PopUpCodeState.interrupted23 = ReadVector<kVector23>();
        PopUpCodeState.interrupted24 = ReadVector<kVector24>();
        WriteVectors<kVector23, kVector24>(InThisSegment(PopUpBreakGuard), InThisSegment(PopUpCriticalGuard));
        uint16_t dta_offset, dta_segment;
        DosFarPointer(0x2F00, dta_offset, dta_segment);
        PopUpCodeState.saved_dta.offset = dta_offset;
        PopUpCodeState.saved_dta.segment = dta_segment;
        PopUpCodeState.saved_psp = GetCurrentPsp();
        SetCurrentPsp(Runtime.psp_segment);
    }
    PopUpNoteShiftState();
    uint16_t flag = PopUpCodeState.request_flag;
    if (flag != 0) *reinterpret_cast<volatile uint16_t*>(static_cast<uintptr_t>(flag)) = 0xFFFF;

    reinterpret_cast<PopUpRoutine>(static_cast<uintptr_t>(PopUpCodeState.entry.offset))();
    PopUpReturn();
}

// The break trap's, when the program has it (break_trap.h); the weak
// reference pulls nothing in by itself.
void BreakTrapOff() __attribute__((weak));

// Called by PopUpReturn: the break keys, the interrupted program's PSP and
// DTA again.  A routine that left the trap on gets it switched off here, so
// that Ctrl+C works again in the interrupted program; one that switched it
// off itself sees nothing happen.
extern "C" void PopUpRestoreDosContext()
{
    if (BreakTrapOff) BreakTrapOff();
    uint16_t psp = PopUpCodeState.saved_psp;
    if (psp == 0) return;
    // The DOS calls while the guards stand, the program's vectors last.
    SetCurrentPsp(psp);
    PopUpCodeState.saved_psp = 0;
    DosSetDtaFar(PopUpCodeState.saved_dta.offset, PopUpCodeState.saved_dta.segment);
    uint32_t interrupted23 = PopUpCodeState.interrupted23;
    uint32_t interrupted24 = PopUpCodeState.interrupted24;
    TableThroughFs();
    WriteVectors<kVector23, kVector24>(interrupted23, interrupted24);
}

// popup_handlers.S reaches the hook table as KernelCodeState+4*entry.
static_assert(offsetof(KernelState, hook_table) == 0, "popup_handlers.S: the hook table starts the kernel state");
