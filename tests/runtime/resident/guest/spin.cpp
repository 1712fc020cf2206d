// The interrupted program: sets a DTA of its own, then spins with
// distinctive values in every register (spin_loop.S) until the host releases
// it, then checks that DOS's current PSP and its DTA are its own again.
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"

const uint16_t MainModuleFrameSize = 0;

extern "C" void SpinWithRegisters();
extern "C" char SpinLoop[];

// Found by the host by its signature: the loop's offset and the release
// byte.
struct __attribute__((packed)) SpinLog {
    char signature[8];
    uint16_t loop;
    uint16_t release;  // offset of SpinRelease
    uint16_t dta;      // offset of the program's own DTA
};
extern "C" volatile uint8_t SpinRelease;
volatile uint8_t SpinRelease;
SpinLog g_spin = {{'S', 'P', 'I', 'N', 'L', 'O', 'G', '!'}, 0, 0, 0};

namespace {
uint8_t g_dta[128];
}

void MainModule()
{
    g_spin.loop = NearOffset(SpinLoop);
    g_spin.release = NearOffset(const_cast<uint8_t*>(&SpinRelease));
    g_spin.dta = NearOffset(g_dta);
    asm volatile("int $0x21" : : "a"(0x1A00), "d"(NearOffset(g_dta)) : "memory", "cc");

    SpinWithRegisters();

    uint16_t psp;
    asm volatile("int $0x21" : "=b"(psp) : "a"(0x5100) : "memory", "cc");
    CHECK_EQ(Runtime.psp_segment, psp);
    uint16_t dta_offset, dta_segment;
    DosFarPointer(0x2F00, dta_offset, dta_segment);
    CHECK_EQ(NearOffset(g_dta), dta_offset);
    CHECK_EQ(DataSegment(), dta_segment);
    dostest::TestSummary();
}
