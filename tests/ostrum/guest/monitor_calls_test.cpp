// Runs after OSTRUM.COM has gone resident: each call is followed by a look
// at row 1, taken before anything else can call DOS.
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/dos_call.h"
#include "tests/support/guest/screen_row.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

uint16_t Ticks()
{
    return FarRead16(0x0040, 0x006C);
}

// Returns just after a tick, so that a short stretch of work falls within
// one tick period.
uint16_t TickEdge()
{
    uint16_t start = Ticks();
    while (Ticks() == start) {
    }
    return Ticks();
}

struct Observed {
    ScreenRow row;
    uint16_t ticks;   // whole ticks the call took
    DosRegisters registers;
};

// One record for every call: the stack is only 1024 bytes.
Observed seen;

void Call(DosRegisters request)
{
    FillRowOne();
    seen.registers = request;
    uint16_t before = TickEdge();
    DosCall(&seen.registers);
    uint16_t after = Ticks();
    ReadRowOne(seen.row);
    seen.ticks = static_cast<uint16_t>(after - before);
}

DosRegisters WithName(uint16_t ax, const char* name, uint16_t cx = 0)
{
    return DosRequest(ax, 0, cx, NearOffset(name));
}

// 60 characters, the NUL only after them.
const char kSixty[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx0123456789";
// 48 characters: more than the 46 and the 37 that fit.
const char kLongPath[] = "\\NOSUCH\\DIRECTORY\\WITH\\A\\LONG\\NAME\\THAT\\IS\\CUT.X";

// text followed by the first count characters of name.
const char* Joined(const char* text, const char* name, uint16_t count)
{
    static char joined[80];
    uint16_t n = 0;
    while (*text) joined[n++] = *text++;
    for (uint16_t i = 0; i < count; ++i) joined[n++] = name[i];
    joined[n] = 0;
    return joined;
}

}  // namespace

void MainModule()
{
    static_assert(sizeof(kSixty) == 61 && sizeof(kLongPath) == 49, "name lengths");

    Call(DosRequest(0x0E00, 0, 0, 0x7700));  // DL = 0: drive A
    CHECK_SERVICE_LINE(seen.row, "E", "Set disk drive to A");
    CHECK_EQ(0, seen.ticks);
    Call(DosRequest(0x0E00, 0, 0, 0x0002));  // back to C:

    Call(WithName(0x4E00, "A?.COM", 0));
    CHECK_SERVICE_LINE(seen.row, "4E", "Find first file that matches A?.COM");
    CHECK_EQ(8, seen.ticks);

    // Handle 5 may be inherited (a redirection of the shell): the call is
    // made with that handle entry free, so DOS refuses it harmlessly.
    uint8_t inherited = FarRead8(DataSegment(), 0x18 + 5);
    FarWrite8(DataSegment(), 0x18 + 5, 0xFF);
    Call(DosRequest(0x3E00, 5));
    FarWrite8(DataSegment(), 0x18 + 5, inherited);
    CHECK_SERVICE_LINE(seen.row, "3E", "Close handle 5");
    CHECK_EQ(0, seen.ticks);

    Call(DosRequest(0x1900));
    CHECK_SERVICE_LINE(seen.row, "19", "");
    CHECK_EQ(0, seen.ticks);

    Call(DosRequest(0x8000));
    CHECK_SERVICE_LINE(seen.row, "80", "");
    Call(DosRequest(0xFE12));
    CHECK_SERVICE_LINE(seen.row, "FE", "");

    Call(WithName(0x3D00, kSixty));
    CHECK_SERVICE_LINE(seen.row, "3D", Joined("Open file ", kSixty, 50));
    CHECK_EQ(8, seen.ticks);
    CHECK_EQ(1, seen.registers.flags_out & 1);  // DOS still saw the call: no such file

    Call(WithName(0x3B00, kLongPath));
    CHECK_SERVICE_LINE(seen.row, "3B", Joined("Change directory to ", kLongPath, 46));
    CHECK_EQ(8, seen.ticks);

    Call(WithName(0x4E00, kLongPath));
    CHECK_SERVICE_LINE(seen.row, "4E", Joined("Find first file that matches ", kLongPath, 37));
    CHECK_EQ(8, seen.ticks);

    Call(DosRequest(0x3000));
    CHECK_SERVICE_LINE(seen.row, "30", "Get DOS version");
    Call(DosRequest(0x2C00));
    CHECK_SERVICE_LINE(seen.row, "2C", "Get the DOS time");
    Call(DosRequest(0x4000, 0x1234, 0));  // nothing written: BX is not a handle
    CHECK_SERVICE_LINE(seen.row, "40", "Write to handle 4660");
    Call(DosRequest(0x3F00, 0xFFFF, 0));
    CHECK_SERVICE_LINE(seen.row, "3F", "Read from handle -1");
    CHECK_EQ(0, seen.ticks);

    dostest::TestSummary();
}
