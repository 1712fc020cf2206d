// Runs after OSTRUM.COM has gone resident: in the 40-column text modes the
// service line stays on row 1, cut at the row's end; row 2 keeps what it
// held.  Mode 3 again at the end.
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

void SetMode(uint8_t mode)
{
    asm volatile("int $0x10" : : "a"(mode) : "bx", "cx", "dx", "memory", "cc");
}

const char kLine[] = "Service: 30 Get DOS version";

void CheckNarrowMode(uint8_t mode)
{
    SetMode(mode);
    uint16_t columns = FarRead16(0x40, 0x4A);
    CHECK_EQ(40, columns);
    // Rows 1 and 2 filled with a pattern no service line has.
    for (uint16_t cell = 0; cell < 2 * columns; ++cell) FarWrite16(0xB800, cell * 2, 0x4E23);
    asm volatile("int $0x21" : : "a"(0x3000) : "bx", "cx", "memory", "cc");
    char row1[41], row2[41];
    uint16_t wrong_attribute = 0;
    for (uint16_t column = 0; column < columns; ++column) {
        row1[column] = static_cast<char>(FarRead8(0xB800, column * 2));
        row2[column] = static_cast<char>(FarRead8(0xB800, (columns + column) * 2));
        if (FarRead8(0xB800, column * 2 + 1) != 0x09) ++wrong_attribute;
        if (FarRead8(0xB800, (columns + column) * 2 + 1) != 0x4E) ++wrong_attribute;
    }
    SetMode(3);
    dostest::Write("mode ");
    dostest::WriteNumber(mode);
    dostest::WriteLine("");
    char expected[41];
    uint16_t n = 0;
    for (const char* p = kLine; *p; ++p) expected[n++] = *p;
    while (n < 40) expected[n++] = ' ';
    expected[n] = 0;
    CHECK_TEXT(expected, row1, 40);
    CHECK_TEXT("########################################", row2, 40);
    CHECK_EQ(0, wrong_attribute);
}

}  // namespace

void MainModule()
{
    CheckNarrowMode(1);
    CheckNarrowMode(0);
    dostest::TestSummary();
}
