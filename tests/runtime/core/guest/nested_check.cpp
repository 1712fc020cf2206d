// Runs after NESTFIX.COM went resident (nested_fixture.cpp): one interrupt
// 60h, whose routine switches to the fixture's stack and issues 61h from
// there.
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/dos_call.h"

const uint16_t MainModuleFrameSize = 0;

namespace {
DosRegisters g_call;
}

void MainModule()
{
    for (int round = 0; round < 2; ++round) {
        g_call = DosRequest(0x1234);
        g_call.esi = 0xABCD0000u;
        g_call.edi = 0x12340000u;
        g_call.ebp = 0x56780000u;
        Int60Call(&g_call);
        CHECK_EQ(0x60, g_call.ebx & 0xFFFF);     // the outer routine holds the stack
        CHECK_EQ(0x60, g_call.ecx & 0xFFFF);     // the inner one found it held
        CHECK_EQ(1, g_call.edx & 0xFFFF);        // and stayed on it
        CHECK_EQ(1, g_call.esi & 0xFFFF);
        CHECK_EQ(0x60, g_call.edi & 0xFFFF);     // leaving did not give it back
        CHECK_EQ(1, g_call.ebp & 0xFFFF);
        // The caller's stack and high halves come back as they were.
        CHECK_EQ(0, g_call.sp_change);
        CHECK_EQ(DataSegment(), g_call.ss_out);
        CHECK_EQ(0xABCD, g_call.esi >> 16);
        CHECK_EQ(0x1234, g_call.edi >> 16);
        CHECK_EQ(0x5678, g_call.ebp >> 16);
        CHECK_EQ(0x1234, g_call.eax & 0xFFFF);
    }
    dostest::TestSummary();
}
