// Runs after OSTRUM.COM has gone resident: calls that name a file, made
// where the monitor's pause could never end.  Each one must come back with
// its line shown and DOS's own answer (every name here is missing, so DOS
// fails the call):
//   - from a handler on int 1Ch, while the timer interrupt is in service;
//   - with interrupts disabled by the caller (no pause, and no ticks let in
//     behind its back);
//   - with the timer's request line masked at the interrupt controller.
#include "runtime/core/far_memory.h"
#include "runtime/core/port_io.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/dos_call.h"
#include "tests/support/guest/screen_row.h"

const uint16_t MainModuleFrameSize = 0;

// The int 1Ch handler (monitor_timer_handlers.S): while TimerCallArmed is
// set it makes one DOS call with AX, BX and DX from TimerCall (DS = ES = the
// program's), then stores AX and the carry back and clears the byte.
struct TimerCallRecord {
    uint16_t ax, bx, dx;
    uint16_t carry;
};
extern "C" volatile TimerCallRecord TimerCall;
extern "C" volatile uint8_t TimerCallArmed;
extern "C" uint16_t TimerPrevious[2];
extern "C" void TimerCallHandler();

namespace {

const char kName[] = "NOSUCH\\X.X";
uint8_t g_exec_block[14];

struct NameCall {
    uint16_t ax;
    const char* hex;
    const char* text;
};
const NameCall kNameCalls[] = {
    {0x3B00, "3B", "Change directory to "},
    {0x3C00, "3C", "Create file "},
    {0x3D00, "3D", "Open file "},
    {0x4100, "41", "Delete file "},
    {0x4B00, "4B", "Exec program "},
    {0x4E00, "4E", "Find first file that matches "},
};

uint16_t Ticks() { return FarRead16(0x0040, 0x006C); }

// The description the monitor shows: the text and the 50-byte name field.
const char* Described(const char* text)
{
    static char joined[80];
    uint16_t n = 0;
    while (*text) joined[n++] = *text++;
    for (const char* p = kName; *p; ++p) joined[n++] = *p;
    joined[n] = 0;
    return joined;
}

ScreenRow g_row;

void FromTimerHandler(const NameCall& call)
{
    dostest::Write("timer handler: ");
    dostest::WriteLine(call.hex);
    FillRowOne();
    TimerCall.ax = call.ax;
    TimerCall.bx = NearOffset(g_exec_block);
    TimerCall.dx = NearOffset(kName);
    TimerCall.carry = 0;
    TimerCallArmed = 1;
    // A hang inside the handler never comes back here at all.
    uint16_t start = Ticks();
    while (TimerCallArmed != 0 && static_cast<uint16_t>(Ticks() - start) < 40) {
    }
    ReadRowOne(g_row);
    CHECK_EQ(0, TimerCallArmed);
    CHECK_EQ(1, TimerCall.carry);
    CHECK_SERVICE_LINE_ONLY(g_row, call.hex, Described(call.text));
}

// flags: the caller's flags word for the INT.  Returns the ticks the call
// took.
uint16_t Direct(const NameCall& call, uint16_t flags)
{
    FillRowOne();
    DosRegisters registers = DosRequest(call.ax, NearOffset(g_exec_block), 0, NearOffset(kName));
    registers.flags_in = flags;
    uint16_t before = Ticks();
    DosCall(&registers);
    asm volatile("sti" ::: "memory");
    uint16_t taken = static_cast<uint16_t>(Ticks() - before);
    ReadRowOne(g_row);
    CHECK_EQ(1, registers.flags_out & 1);
    CHECK_SERVICE_LINE_ONLY(g_row, call.hex, Described(call.text));
    return taken;
}

void SetVector1C(uint16_t offset, uint16_t segment)
{
    asm volatile("cli" ::: "memory");
    FarWrite16(0, 0x1C * 4, offset);
    FarWrite16(0, 0x1C * 4 + 2, segment);
    asm volatile("sti" ::: "memory");
}

}  // namespace

void MainModule()
{
    TimerPrevious[0] = FarRead16(0, 0x1C * 4);
    TimerPrevious[1] = FarRead16(0, 0x1C * 4 + 2);
    SetVector1C(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(TimerCallHandler)), DataSegment());
    for (const NameCall& call : kNameCalls) FromTimerHandler(call);
    SetVector1C(TimerPrevious[0], TimerPrevious[1]);

    for (const NameCall& call : kNameCalls) {
        dostest::Write("interrupts off: ");
        dostest::WriteLine(call.hex);
        CHECK(Direct(call, 0x0002) < 2);
    }

    dostest::WriteLine("timer masked: 3D");
    uint8_t mask = InByte(0x21);
    OutByte(0x21, static_cast<uint8_t>(mask | 0x01));
    Direct(kNameCalls[2], 0x0202);
    OutByte(0x21, mask);

    // An ordinary call still holds the caller for the name to be read.
    dostest::WriteLine("ordinary: 3D");
    CHECK(Direct(kNameCalls[2], 0x0202) >= 8);
    dostest::TestSummary();
}
