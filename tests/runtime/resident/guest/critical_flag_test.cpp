// The current-PSP services raise DOS 2.x's critical-error flag around their
// DOS call, and only there; a routine hooked on interrupt 21h (running
// before residency) reads the flag as DOS receives each call.
#include "runtime/core/far_memory.h"
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/resident/kernel_services.h"
#include "tests/support/guest/dos_test.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

RegisterRecord g_dos;
uint16_t g_options;
uint16_t g_seen_51;  // the flag as function 51h reached DOS, FFFFh before
uint16_t g_seen_50;
uint16_t g_seen_30;

bool FlagKnown()
{
    return (Runtime.dos_version & 0xFF) == 2 && Runtime.critical_error_offset != 0;
}

uint8_t Flag()
{
    return FarRead8(Runtime.critical_error_segment, Runtime.critical_error_offset);
}

void Watch(RegisterRecord& caller)
{
    if (!FlagKnown()) return;
    switch (caller.ax >> 8) {
    case 0x51: g_seen_51 = Flag(); break;
    case 0x50: g_seen_50 = Flag(); break;
    case 0x30: g_seen_30 = Flag(); break;
    }
}

}  // namespace

HOOK_ROUTINE(WatchEntry, g_dos, g_options, RunBeforeResident, Watch);

void MainModule()
{
    bool dos2 = (Runtime.dos_version & 0xFF) == 2;
    if (dos2) CHECK(Runtime.critical_error_offset != 0);
    g_seen_51 = g_seen_50 = g_seen_30 = 0xFFFF;
    g_dos.interrupt_number = 0x21;
    uint16_t previous_offset = FarRead16(0, 0x84), previous_segment = FarRead16(0, 0x86);
    HookInterrupt(g_dos, WatchEntry);

    uint8_t before = dos2 ? Flag() : 0;
    uint16_t psp = GetCurrentPsp();
    SetCurrentPsp(psp);
    asm volatile("int $0x21" : : "a"(0x3000) : "bx", "cx", "memory", "cc");
    uint8_t after = dos2 ? Flag() : 0;

    asm volatile("cli");
    FarWrite16(0, 0x84, previous_offset);
    FarWrite16(0, 0x86, previous_segment);
    asm volatile("sti");

    CHECK_EQ(Runtime.psp_segment, psp);
    if (dos2) {
        CHECK_EQ(before + 1, g_seen_51);
        CHECK_EQ(before + 1, g_seen_50);
        CHECK_EQ(before, g_seen_30);  // other calls are made plainly
        CHECK_EQ(before, after);
    } else {
        // No flag under DOS 3 and later: nothing was looked for.
        CHECK_EQ(0, Runtime.critical_error_offset);
        CHECK_EQ(0xFFFF, g_seen_51);
    }
    dostest::TestSummary();
}
