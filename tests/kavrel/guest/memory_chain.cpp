// CHAIN.COM: prints the DOS memory chain, one block a line (segment of the
// control block, owner, size in paragraphs, the name field), and then the
// interrupt vectors that resident programs take, so that two listings made
// at different moments can be compared line by line.  Under DOS 5 the
// upper memory blocks are linked into the chain for the walk (and the link
// put back), so that a program loaded high shows too.
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

const uint8_t kVectors[] = {0x08, 0x09, 0x0C, 0x10, 0x13, 0x14, 0x16, 0x17, 0x1B, 0x21, 0x25, 0x26, 0x28};

void Hex(uint16_t value)
{
    dostest::WriteHex(value, 4);
    dostest::Write(" ");
}

}  // namespace

void MainModule()
{
    uint16_t offset, segment;
    DosFarPointer(0x5200, offset, segment);
    uint16_t block = FarRead16(segment, static_cast<uint16_t>(offset - 2));
    bool linked_here = (DosGetVersion() & 0xFF) >= 5 && DosUpperMemoryLink() == 0 && !DosSetUpperMemoryLink(1);
    for (uint16_t n = 0; n < 200; ++n) {
        uint8_t kind = FarRead8(block, 0);
        uint16_t owner = FarRead16(block, 1), size = FarRead16(block, 3);
        dostest::Write("block ");
        Hex(block);
        Hex(owner);
        Hex(size);
        // The name field ends at its first NUL when the name is shorter
        // than 8: what follows is whatever the memory held before (FreeDOS
        // leaves it), not part of the name.
        char name[9];
        uint16_t length = 0;
        for (; length < 8; ++length) {
            char c = static_cast<char>(FarRead8(block, static_cast<uint16_t>(8 + length)));
            if (c == 0) break;
            name[length] = c >= ' ' && c < 127 ? c : '.';
        }
        name[length] = 0;
        dostest::WriteLine(owner != 0 ? name : "");
        if (kind != 'M') break;
        block = static_cast<uint16_t>(block + size + 1);
    }
    if (linked_here) DosSetUpperMemoryLink(0);
    for (uint8_t v : kVectors) {
        dostest::Write("vector ");
        dostest::WriteHex(v, 2);
        dostest::Write(" ");
        Hex(FarRead16(0, static_cast<uint16_t>(v * 4 + 2)));
        dostest::WriteHex(FarRead16(0, static_cast<uint16_t>(v * 4)), 4);
        dostest::WriteLine("");
    }
}
