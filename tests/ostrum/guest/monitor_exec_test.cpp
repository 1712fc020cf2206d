// Starts the monitor with EXEC from a test program, so that the screen
// right after its installation can be read before any other DOS call: the
// banner at the cursor, the first service line, the start-up calls that
// were not shown (a spy on interrupt 21h stands behind the monitor), a DOS
// call of a timer handler during the monitor's pause, a program ending with
// function 00h, and a second monitor.  Needs OSTRUM.COM and TERM00.COM in
// the current directory.  The test stays resident at
// the end: the spy is the monitors' previous handler.
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/dos_call.h"
#include "tests/support/guest/screen_row.h"
#include "runtime/core/stack_arguments.h"

const uint16_t MainModuleFrameSize = 0;

struct ExecBlock {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
};
struct SpyEntry {
    uint8_t function;
    char column1, column10, column11;
};

extern "C" {
STACK_ARGUMENTS uint16_t ExecProgram(const char* name, ExecBlock* block);
void Spy21();
void Tick08();
uint8_t SpyOn;
uint16_t SpyCount;
SpyEntry SpyLog[64];
uint16_t SpyPrevious[2];
uint8_t TickArmed;
uint8_t TickDosMajor;
uint16_t TickPrevious[2];
}

namespace {

const char kMonitor[] = "OSTRUM.COM";
const char kTerminate[] = "TERM00.COM";
const char kTail[] = "\0\r";
const char kMissing[] = "NOSUCH.FIL";
ExecBlock g_block;

void GetVector(uint8_t number, uint16_t saved[2])
{
    saved[0] = FarRead16(0, number * 4);
    saved[1] = FarRead16(0, number * 4 + 2);
}

void SetVector(uint8_t number, void (*handler)())
{
    uint16_t function = static_cast<uint16_t>(0x2500 | number);
    asm volatile("int $0x21"
                 : "+a"(function) : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler)))
                 : "memory", "cc");
}

void SetCursor(uint8_t row, uint8_t column)  // 0-based, BIOS
{
    asm volatile("int $0x10" : : "a"(0x0200), "b"(0), "d"((row << 8) | column) : "memory", "cc");
}

uint16_t Cursor()
{
    uint16_t position;
    asm volatile("int $0x10" : "=d"(position) : "a"(0x0300), "b"(0) : "cx", "memory", "cc");
    return position;
}

uint16_t Start(const char* program)
{
    g_block.environment = 0;
    g_block.tail_offset = NearOffset(kTail);
    g_block.tail_segment = DataSegment();
    g_block.fcb1_offset = 0x5C;
    g_block.fcb1_segment = DataSegment();
    g_block.fcb2_offset = 0x6C;
    g_block.fcb2_segment = DataSegment();
    return ExecProgram(program, &g_block);
}

uint16_t Ticks() { return FarRead16(0x0040, 0x006C); }

DosRegisters g_call;

// Whole ticks that one call of function ax with DX = name took.
uint16_t TimedCall(uint16_t ax, const char* name)
{
    g_call = DosRequest(ax, 0, 0, NearOffset(name));
    uint16_t start = Ticks();
    while (Ticks() == start) {
    }
    start = Ticks();
    DosCall(&g_call);
    return static_cast<uint16_t>(Ticks() - start);
}

ScreenRow g_row;

void FirstMonitor()
{
    uint16_t video = VideoSegment();
    SetCursor(11, 29);  // row 12, column 30
    FillRowOne();
    SpyCount = 0;
    SpyOn = 1;
    uint16_t result = Start(kMonitor);
    SpyOn = 0;
    ReadRowOne(g_row);  // before any DOS call
    uint16_t cursor = Cursor();

    CHECK_EQ(0, result);
    // The banner at the cursor in 07h, the cursor where it was.
    const char* banner = "Ostrum Ver. 1.02";
    uint16_t wrong = 0;
    for (uint16_t i = 0; i < 16; ++i) {
        if (FarRead16(video, 11 * 160 + (29 + i) * 2) != (0x0700 | static_cast<uint8_t>(banner[i]))) ++wrong;
    }
    CHECK_EQ(0, wrong);
    CHECK_EQ(0x0B1D, cursor);
    // The keep-process call is the first one shown.
    CHECK_SERVICE_LINE(g_row, "31", "");

    // The spy saw the monitor's start-up calls with row 1 untouched, then
    // the keep-process call with its line already shown.
    CHECK(SpyCount >= 4);
    uint16_t last = static_cast<uint16_t>(SpyCount - 1);
    CHECK_EQ(0x31, SpyLog[last].function);
    CHECK_EQ('S', SpyLog[last].column1);
    CHECK_EQ('3', SpyLog[last].column10);
    CHECK_EQ('1', SpyLog[last].column11);
    uint16_t shown_early = 0;
    bool version_asked = false;
    for (uint16_t i = 0; i < last; ++i) {
        if (SpyLog[i].column1 != '#') ++shown_early;
        if (SpyLog[i].function == 0x30) version_asked = true;
    }
    CHECK_EQ(0, shown_early);
    CHECK(version_asked);

    // The monitor now describes calls.
    FillRowOne();
    CHECK_EQ(0, TimedCall(0x1900, kMissing));
    ReadRowOne(g_row);
    CHECK_SERVICE_LINE(g_row, "19", "");

    // A timer handler's DOS call during the pause reaches DOS unseen.
    GetVector(0x08, TickPrevious);
    TickDosMajor = 0;
    TickArmed = 1;
    SetVector(0x08, Tick08);
    FillRowOne();
    SpyCount = 0;
    SpyOn = 1;
    CHECK_EQ(8, TimedCall(0x3D00, kMissing));
    ReadRowOne(g_row);
    SpyOn = 0;
    TickArmed = 0;
    asm volatile("cli");
    FarWrite16(0, 0x08 * 4, TickPrevious[0]);
    FarWrite16(0, 0x08 * 4 + 2, TickPrevious[1]);
    asm volatile("sti");
    CHECK_SERVICE_LINE(g_row, "3D", "Open file NOSUCH.FIL");
    CHECK_EQ(Runtime.dos_version & 0xFF, TickDosMajor);
    // The spy saw the timer's 30h while row 1 showed 3D, then the open.
    CHECK_EQ(2, SpyCount);
    CHECK_EQ(0x30, SpyLog[0].function);
    CHECK_EQ('D', SpyLog[0].column11);
    CHECK_EQ(0x3D, SpyLog[1].function);
}

// A program that ends with function 00h: the line for 00h is the last
// thing the monitor shows of it.
void FunctionZero()
{
    FillRowOne();
    uint16_t result = Start(kTerminate);
    ReadRowOne(g_row);
    CHECK_EQ(0, result);
    // 77 columns: the 78th still holds the end of the program's last
    // two-digit line.
    CHECK_SERVICE_LINE_ONLY(g_row, "0", "");
    CHECK_EQ(' ', g_row.text[77]);
}

void SecondMonitor()
{
    FillRowOne();
    uint16_t result = Start(kMonitor);
    ReadRowOne(g_row);
    CHECK_EQ(0, result);
    CHECK_SERVICE_LINE(g_row, "31", "");
    // Both describe each call: two pauses after a name, none otherwise.
    FillRowOne();
    uint16_t ticks = TimedCall(0x3D00, kMissing);
    ReadRowOne(g_row);
    CHECK_EQ(16, ticks);
    CHECK_SERVICE_LINE(g_row, "3D", "Open file NOSUCH.FIL");
    CHECK_EQ(0, TimedCall(0x3000, kMissing));
}

}  // namespace

void MainModule()
{
    GetVector(0x21, SpyPrevious);
    SetVector(0x21, Spy21);
    FirstMonitor();
    FunctionZero();
    SecondMonitor();
    dostest::TestSummary();
    asm volatile("int $0x21" : : "a"(0x3100), "d"(Runtime.resident_paragraphs) : "memory");
}
