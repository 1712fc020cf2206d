// The benchmark's DOS side: DOS calls between marks on the probe port E0h
// (each call between two marks of its function number), then the memory
// blocks of programs resident below.
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/resident/kernel_services.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/marks.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

// One DOS call between two marks of its function number.
void MarkedCall(uint16_t ax, uint16_t bx, uint16_t dx)
{
    uint8_t function = static_cast<uint8_t>(ax >> 8);
    Mark(function);
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+d"(dx) : : "cx", "si", "di", "memory", "cc");
    Mark(function);
}

const char kMissingName[] = "NOFILE.DAT";

}  // namespace

void MainModule()
{
    // Calls without a name: 19h (a blank description), 30h (a fixed text),
    // 0Eh (a text and a character: drive C: again), 3Eh (a text and a
    // number: a handle that is not open).  Sixteen of each, since the
    // string space's compaction makes single calls differ.
    for (int i = 0; i < 16; ++i) MarkedCall(0x1900, 0, 0);
    for (int i = 0; i < 16; ++i) MarkedCall(0x3000, 0, 0);
    for (int i = 0; i < 16; ++i) MarkedCall(0x0E00, 0, 2);
    for (int i = 0; i < 16; ++i) MarkedCall(0x3E00, 19, 0);
    // A call with a name (an open that fails: no file is left open).
    MarkedCall(0x3D00, 0, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kMissingName)));

    // A program's own block starts right after its control block and is
    // owned by the PSP that begins it; the shell (the parent) is not one of
    // the resident programs.
    uint16_t shell = FarRead16(Runtime.psp_segment, 0x16);
    for (uint16_t block = FirstBlock(); block != 0; block = NextBlock()) {
        uint16_t owner = FarRead16(block, kBlockOwnerOffset);
        if (owner != block + 1 || owner == Runtime.psp_segment || owner == shell) continue;
        dostest::Write("resident program block: ");
        dostest::WriteNumber(static_cast<int32_t>(FarRead16(block, kBlockSizeOffset)) * 16);
        dostest::Write(" bytes\r\n");
    }
}
