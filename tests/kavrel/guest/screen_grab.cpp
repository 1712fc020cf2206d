// GRAB.COM: copies of the text screen for tests on a PC whose screen the
// host cannot read.  The first start takes over interrupt 09h and stays
// resident; from then on each F12 copies the active page and the cursor
// (grab_keyboard.S).  Installed before a program that hooks the keyboard
// after it and passes other keys down, it sees F12 behind that program.
// A later start finds the resident copy, writes its copies to GRABS.DAT in
// the current directory, prints "copies: N" and empties it; it stays
// resident for further copies.
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/resident/resident.h"
#include "tests/support/guest/dos_test.h"
#include "tests/kavrel/guest/screen_grab.h"

DEFINE_STRING_SPACE(64);
const uint16_t MainModuleFrameSize = 0;

// Shared with grab_keyboard.S.
extern "C" {
ScreenGrab GrabCopies[kScreenGrabs];
uint16_t GrabCount;
uint16_t GrabPreviousKeyboard[2];  // offset, segment
void GrabKeyboard();
}

namespace {

StringDescriptor g_identifier;

// Function 3Ch, 40h or 3Eh: AX on success, -1 on a failure.
int16_t Dos(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t ds)
{
    bool failed;
    asm volatile("pushw %%ds\n\t"
                 "mov %5, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "=@ccc"(failed), "+a"(ax)
                 : "b"(bx), "c"(cx), "d"(dx), "r"(ds)
                 : "memory");
    return failed ? -1 : static_cast<int16_t>(ax);
}

// The resident copy's copies, straight from its segment, into GRABS.DAT.
void WriteCopies(uint16_t segment)
{
    uint16_t count = FarRead16(segment, NearOffset(&GrabCount));
    int16_t handle = Dos(0x3C00, 0, 0, NearOffset("GRABS.DAT"), DataSegment());
    if (handle < 0) {
        dostest::WriteLine("GRABS.DAT not created");
        return;
    }
    uint16_t bytes = static_cast<uint16_t>(count * sizeof(ScreenGrab));
    if (Dos(0x4000, static_cast<uint16_t>(handle), bytes, NearOffset(&GrabCopies[0]), segment) != bytes)
        dostest::WriteLine("GRABS.DAT not written");
    Dos(0x3E00, static_cast<uint16_t>(handle), 0, 0, DataSegment());
    FarWrite16(segment, NearOffset(&GrabCount), 0);
    dostest::Write("copies: ");
    dostest::WriteNumber(count);
    dostest::WriteLine("");
}

}  // namespace

void MainModule()
{
    StrAssign(StrLiteral("GRAB screen copies"), g_identifier);
    uint16_t installed = FindInstalled(g_identifier);
    if (installed != 0) {
        WriteCopies(installed);
        return;
    }
    GetDosVector(0x09, GrabPreviousKeyboard[0], GrabPreviousKeyboard[1]);
    asm volatile("cli");
    SetDosVector(0x09, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&GrabKeyboard)));
    asm volatile("sti");
    StayResident(g_identifier);
}
