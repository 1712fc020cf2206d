// The interrupt-hook services before residency, on spare vectors 60h-62h
// whose previous owner is a stand-in handler (hook_test_handlers.S), and
// IssueInterrupt.
#include "runtime/core/far_memory.h"
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/dos_call.h"

const uint16_t MainModuleFrameSize = 0;

struct Seen {
    uint16_t ax, bx, cx, dx, bp, si, di, flags, ds, es;
};
extern "C" Seen SeenByPrevious;
extern "C" uint16_t PreviousCount;
extern "C" void PreviousHandler();
Seen SeenByPrevious;
uint16_t PreviousCount;

namespace {

// The flags that a handler can tell apart: CF PF AF ZF SF DF OF.
constexpr uint16_t kArithmeticFlags = 0x0CD5;

RegisterRecord g_run_record;      // 60h: runs before residency
RegisterRecord g_returns_record;  // 61h: declines, straight back
RegisterRecord g_passes_record;   // 62h: declines, on to the previous owner
uint16_t g_run_options;
uint16_t g_returns_options;
uint16_t g_passes_options;

uint16_t g_body_runs;
RegisterRecord g_captured;
uint16_t g_marker_in_body;
uint16_t g_stack_segment_in_body;
uint16_t g_inner_previous_count;
RegisterRecord g_inner;
uint16_t g_declined_body_runs;

void RunBody(RegisterRecord& record)
{
    ++g_body_runs;
    g_captured = record;
    g_marker_in_body = RoutineStackMarker;
    asm volatile("mov %%ss, %0" : "=r"(g_stack_segment_in_body));
    if (record.ax == 0x1111) record.ax = 0x4242;
    if (record.ax == 0x2222) {
        // The routine's own interrupt is not shown to the routine.
        uint16_t number = 0x60;
        g_inner = RegisterRecord{};
        g_inner.ax = 0x3333;
        uint16_t before = PreviousCount;
        IssueInterrupt(number, g_inner);
        g_inner_previous_count = static_cast<uint16_t>(PreviousCount - before);
    }
}

void DeclinedBody(RegisterRecord&)
{
    ++g_declined_body_runs;
}

}  // namespace

HOOK_ROUTINE(RunEntry, g_run_record, g_run_options, RunBeforeResident, RunBody);
HOOK_ROUTINE(ReturnsEntry, g_returns_record, g_returns_options, DeclineReturns, DeclinedBody);
HOOK_ROUTINE(PassesEntry, g_passes_record, g_passes_options, 0, DeclinedBody);

namespace {

void SetVector(uint8_t number, uint16_t offset)
{
    uint16_t function = static_cast<uint16_t>(0x2500 | number);
    asm volatile("int $0x21" : "+a"(function) : "d"(offset) : "memory", "cc");
}

uint16_t Offset(void (*code)())
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(code));
}

// Registers a caller would hardly hand over by chance, high halves included.
DosRegisters Pattern(uint16_t ax, uint16_t flags)
{
    DosRegisters r = {};
    r.eax = 0xA1A10000u | ax;
    r.ebx = 0xB2B21234u;
    r.ecx = 0xC3C35678u;
    r.edx = 0xD4D49ABCu;
    r.esi = 0xE5E5DEF0u;
    r.edi = 0xF6F60FEDu;
    r.ebp = 0x17170BADu;
    r.ds = DataSegment();
    r.es = 0x0040;
    r.flags_in = static_cast<uint16_t>(0x0202 | flags);
    return r;
}

void CheckSeenByPrevious(const DosRegisters& sent, uint16_t ax)
{
    CHECK_EQ(ax, SeenByPrevious.ax);
    CHECK_EQ(sent.ebx & 0xFFFF, SeenByPrevious.bx);
    CHECK_EQ(sent.ecx & 0xFFFF, SeenByPrevious.cx);
    CHECK_EQ(sent.edx & 0xFFFF, SeenByPrevious.dx);
    CHECK_EQ(sent.ebp & 0xFFFF, SeenByPrevious.bp);
    CHECK_EQ(sent.esi & 0xFFFF, SeenByPrevious.si);
    CHECK_EQ(sent.edi & 0xFFFF, SeenByPrevious.di);
    CHECK_EQ(sent.ds, SeenByPrevious.ds);
    CHECK_EQ(sent.es, SeenByPrevious.es);
    // Entered as an INT enters: the caller's flags, interrupts off.
    CHECK_EQ(sent.flags_in & kArithmeticFlags, SeenByPrevious.flags & kArithmeticFlags);
    CHECK_EQ(0, SeenByPrevious.flags & 0x0200);
}

// What the caller gets back: the previous owner's AX + 1 and carry; every
// other register, the high halves and the stack as they were.
void CheckReturned(const DosRegisters& sent, const DosRegisters& got, uint32_t eax)
{
    CHECK_EQ(eax, got.eax);
    CHECK_EQ(sent.ebx, got.ebx);
    CHECK_EQ(sent.ecx, got.ecx);
    CHECK_EQ(sent.edx, got.edx);
    CHECK_EQ(sent.esi, got.esi);
    CHECK_EQ(sent.edi, got.edi);
    CHECK_EQ(sent.ebp, got.ebp);
    CHECK_EQ(sent.ds, got.ds);
    CHECK_EQ(sent.es, got.es);
    CHECK_EQ(0, got.sp_change);
    CHECK_EQ(DataSegment(), got.ss_out);
}

void RoutineRuns()
{
    DosRegisters sent = Pattern(0x1111, 0x0400 | 0x0040 | 0x0080);  // DF, ZF, SF
    DosRegisters got = sent;
    PreviousCount = 0;
    Int60Call(&got);
    CHECK_EQ(1, g_body_runs);
    // The record holds the caller's registers and the interrupt's flags.
    CHECK_EQ(0x1111, g_captured.ax);
    CHECK_EQ(sent.ebx & 0xFFFF, g_captured.bx);
    CHECK_EQ(sent.ecx & 0xFFFF, g_captured.cx);
    CHECK_EQ(sent.edx & 0xFFFF, g_captured.dx);
    CHECK_EQ(sent.ebp & 0xFFFF, g_captured.bp);
    CHECK_EQ(sent.esi & 0xFFFF, g_captured.si);
    CHECK_EQ(sent.edi & 0xFFFF, g_captured.di);
    CHECK_EQ(sent.ds, g_captured.ds);
    CHECK_EQ(sent.es, g_captured.es);
    CHECK_EQ(sent.flags_in & 0x0FD5, g_captured.flags & 0x0FD5);
    CHECK_EQ(0xFFFF, g_captured.busy);
    CHECK_EQ(0, g_run_record.busy);
    // Not resident: no stack switch, no marker.
    CHECK_EQ(0, g_marker_in_body);
    CHECK_EQ(DataSegment(), g_stack_segment_in_body);
    // The previous owner saw the changed AX and carried the call out.
    CHECK_EQ(1, PreviousCount);
    CheckSeenByPrevious(sent, 0x4242);
    CheckReturned(sent, got, 0xA1A14243u);
    CHECK_EQ(1, got.flags_out & 1);
    CHECK_EQ(sent.flags_in & 0x0400, got.flags_out & 0x0400);

    // A call from inside the routine goes straight to the previous owner.
    sent = Pattern(0x2222, 0);
    got = sent;
    PreviousCount = 0;
    Int60Call(&got);
    CHECK_EQ(2, g_body_runs);
    CHECK_EQ(1, g_inner_previous_count);
    CHECK_EQ(0x3334, g_inner.ax);
    CHECK_EQ(2, PreviousCount);
    CheckReturned(sent, got, 0xA1A12223u);
}

void DeclinedInterrupts()
{
    // DeclineReturns: straight back, every register and flag as it was.
    DosRegisters sent = Pattern(0x5555, 0x0400 | 0x0001 | 0x0800 | 0x0004);  // DF CF OF PF
    DosRegisters got = sent;
    PreviousCount = 0;
    Int61Call(&got);
    CHECK_EQ(0, PreviousCount);
    CheckReturned(sent, got, sent.eax);
    CHECK_EQ(sent.flags_in & 0x0FD5, got.flags_out & 0x0FD5);

    // Without it the previous owner runs as if called directly.
    sent = Pattern(0x6666, 0x0400 | 0x0010);  // DF AF
    got = sent;
    Int62Call(&got);
    CHECK_EQ(1, PreviousCount);
    CheckSeenByPrevious(sent, 0x6666);
    CheckReturned(sent, got, 0xA1A16667u);
    CHECK_EQ(1, got.flags_out & 1);

    CHECK_EQ(0, g_declined_body_runs);
    CHECK_EQ(0, g_returns_record.busy);
}

void Issue()
{
    // Words 0-6 go in, words 0-7 come back; DS and ES are the caller's.
    RegisterRecord record = {};
    record.ax = 0x7000; record.bx = 0x0B0B; record.cx = 0x0C0C; record.dx = 0x0D0D;
    record.bp = 0x0BB0; record.si = 0x5151; record.di = 0xD1D1; record.flags = 0;
    record.ds = 0x1234; record.es = 0x4321;  // not loaded
    uint16_t number = 0xFF60;  // the low byte is the interrupt
    PreviousCount = 0;
    SetVector(0x60, Offset(PreviousHandler));
    IssueInterrupt(number, record);
    CHECK_EQ(1, PreviousCount);
    CHECK_EQ(0x7001, record.ax);
    CHECK_EQ(0x0B0B, record.bx);
    CHECK_EQ(0x0BB0, record.bp);
    CHECK_EQ(0x5151, SeenByPrevious.si);
    CHECK_EQ(0xD1D1, SeenByPrevious.di);
    CHECK_EQ(0x0BB0, SeenByPrevious.bp);
    CHECK_EQ(DataSegment(), SeenByPrevious.ds);
    CHECK_EQ(DataSegment(), SeenByPrevious.es);
    CHECK_EQ(1, record.flags & 1);
    CHECK_EQ(0x1234, record.ds);

    // The video BIOS scroll: rows 1-24 up by one, row 24 blank in 07h,
    // row 25 untouched.
    uint16_t video = FarRead8(0x0040, 0x0049) == 7 ? 0xB000 : 0xB800;
    for (uint16_t row = 0; row < 25; ++row) {
        for (uint16_t column = 0; column < 80; ++column)
            FarWrite16(video, row * 160 + column * 2, static_cast<uint16_t>(0x1E00 | ('A' + row)));
    }
    RegisterRecord scroll = {};
    scroll.ax = 0x0601; scroll.bx = 0x0700; scroll.cx = 0x0000; scroll.dx = 0x174F;
    uint16_t video_interrupt = 0x10;
    IssueInterrupt(video_interrupt, scroll);
    uint16_t wrong = 0;
    for (uint16_t row = 0; row < 25; ++row) {
        uint16_t want = row < 23 ? static_cast<uint16_t>(0x1E00 | ('A' + row + 1))
                      : row == 23 ? 0x0720 : static_cast<uint16_t>(0x1E00 | ('A' + 24));
        for (uint16_t column = 0; column < 80; ++column)
            if (FarRead16(video, row * 160 + column * 2) != want) ++wrong;
    }
    CHECK_EQ(0, wrong);
}

}  // namespace

void MainModule()
{
    uint16_t saved[3][2];
    for (uint8_t i = 0; i < 3; ++i) {
        saved[i][0] = FarRead16(0, (0x60 + i) * 4);
        saved[i][1] = FarRead16(0, (0x60 + i) * 4 + 2);
        SetVector(static_cast<uint8_t>(0x60 + i), Offset(PreviousHandler));
    }

    g_run_record.interrupt_number = 0x60;
    HookInterrupt(g_run_record, RunEntry);
    CHECK_EQ(Offset(PreviousHandler), g_run_record.previous_offset);
    CHECK_EQ(DataSegment(), g_run_record.previous_segment);
    CHECK_EQ(Offset(RunEntry), g_run_record.entry_offset);
    CHECK_EQ(DataSegment(), g_run_record.entry_segment);
    CHECK_EQ(Offset(RunEntry), FarRead16(0, 0x60 * 4));
    g_returns_record.interrupt_number = 0x61;
    HookInterrupt(g_returns_record, ReturnsEntry);
    g_passes_record.interrupt_number = 0x62;
    HookInterrupt(g_passes_record, PassesEntry);

    RoutineRuns();
    DeclinedInterrupts();
    Issue();

    for (uint8_t i = 0; i < 3; ++i) {
        asm volatile("cli");
        FarWrite16(0, (0x60 + i) * 4, saved[i][0]);
        FarWrite16(0, (0x60 + i) * 4 + 2, saved[i][1]);
        asm volatile("sti");
    }
    dostest::TestSummary();
}
