// The benchmark's DOS side: DOS calls without a name between marks on the
// probe port E0h, then the memory blocks of programs resident below.
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/resident/kernel_services.h"
#include "tests/support/dos/dos_test.h"
#include "tests/support/dos/marks.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    // Function 19h (blank description) and 30h (a fixed text).
    Mark(1);
    asm volatile("int $0x21" : : "a"(0x1900) : "memory", "cc");
    Mark(2);
    Mark(3);
    asm volatile("int $0x21" : : "a"(0x3000) : "bx", "cx", "memory", "cc");
    Mark(4);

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
