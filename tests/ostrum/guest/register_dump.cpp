// Makes a fixed series of DOS calls and prints every register and flag that
// DOS hands back, high halves included.  Run once alone and once after the
// monitor: the two outputs must be the same (run_dos.sh --same-alone).  Segment
// values equal to the program's own segment print as "own", since the
// program loads higher when the monitor is resident.
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/dos_call.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

using dostest::Write;
using dostest::WriteHex;

void Segment(const char* name, uint16_t value)
{
    Write(name);
    if (value == DataSegment()) Write("own ");
    else {
        WriteHex(value, 4);
        Write(" ");
    }
}

// The one record of every call (the stack has room for few of them).
DosRegisters r;

// High halves that no DOS call produces by chance.
DosRegisters& Pattern(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t flags)
{
    r = DosRequest(ax, bx, cx, dx);
    r.eax |= 0x1A2B0000u;
    r.ebx |= 0x2B3C0000u;
    r.ecx |= 0x3C4D0000u;
    r.edx |= 0x4D5E0000u;
    r.esi = 0x5E6F0000u | 0x0100;
    r.edi = 0x6F700000u | 0x0140;
    r.ebp = 0x70810000u | 0x7777;
    r.flags_in = static_cast<uint16_t>(0x0202 | flags);
    return r;
}

// A general register: its low half shows as "own" when it holds the
// program's segment.
void General(const char* name, uint32_t value)
{
    Write(name);
    WriteHex(value >> 16, 4);
    if ((value & 0xFFFF) == DataSegment()) Write("own ");
    else {
        WriteHex(value & 0xFFFF, 4);
        Write(" ");
    }
}

void Show(const char* label, DosRegisters&)
{
    DosCall(&r);
    Write(label);
    Write(" ");
    General("EAX=", r.eax);
    General("EBX=", r.ebx);
    General("ECX=", r.ecx);
    General("EDX=", r.edx);
    General("ESI=", r.esi);
    General("EDI=", r.edi);
    General("EBP=", r.ebp);
    Segment("DS=", r.ds);
    Segment("ES=", r.es);
    Segment("SS=", r.ss_out);
    Write("SP+"); WriteHex(static_cast<uint16_t>(r.sp_change), 4);
    // Flags: CF PF AF ZF SF TF IF DF OF.
    Write(" F="); WriteHex(r.flags_out & 0x0FD5, 4);
    Write("\r\n");
}

char g_directory[80];
const char kTemporary[] = "REGTMP.TMP";
const char kMissing[] = "NOSUCH.FIL";
const char kPattern[] = "*.NOP";
const char kParse[] = "  b:name.ext rest";
char g_fcb[40];

}  // namespace

void MainModule()
{
    uint16_t own = DataSegment();
    Show("3C create       ", Pattern(0x3C00, 0, 0, NearOffset(kTemporary), 0));
    Show("30 version      ", Pattern(0x3000, 0, 0, 0, 0x0400));
    Show("19 drive        ", Pattern(0x1900, 0, 0, 0, 0x0001));
    Show("0E select C     ", Pattern(0x0E00, 0, 0, 0x0002, 0x0040));
    Show("2F get DTA      ", Pattern(0x2F00, 0, 0, 0, 0));
    Show("1A set DTA      ", Pattern(0x1A00, 0, 0, 0x0080, 0x0080));
    Show("35 vector 10h   ", Pattern(0x3510, 0, 0, 0, 0));
    Show("36 free space   ", Pattern(0x3600, 0, 0, 0, 0x0400));
    Pattern(0x4700, 0, 0, 0, 0).esi = NearOffset(g_directory);
    Show("47 directory    ", r);
    Show("3D missing      ", Pattern(0x3D00, 0, 0, NearOffset(kMissing), 0x0400));
    Show("3E close 99     ", Pattern(0x3E00, 99, 0, 0, 0x0001));
    Show("3D open         ", Pattern(0x3D02, 0, 0, NearOffset(kTemporary), 0));
    Show("40 write        ", Pattern(0x4000, 5, 4, NearOffset(kTemporary), 0x0400));
    Show("42 seek end     ", Pattern(0x4202, 5, 0, 0, 0));
    Show("3F read at end  ", Pattern(0x3F00, 5, 4, NearOffset(g_directory), 0));
    Show("3E close 5      ", Pattern(0x3E00, 5, 0, 0, 0x0001));
    Show("41 delete       ", Pattern(0x4100, 0, 0, NearOffset(kTemporary), 0x0400));
    Show("41 delete again ", Pattern(0x4100, 0, 0, NearOffset(kTemporary), 0));
    Show("59 last error   ", Pattern(0x5900, 0, 0, 0, 0));
    Show("4E find first   ", Pattern(0x4E00, 0, 0x0027, NearOffset(kPattern), 0));
    Show("4F find next    ", Pattern(0x4F00, 0, 0, 0, 0x0400));
    Pattern(0x2901, 0, 0, 0, 0);
    r.esi = NearOffset(kParse);
    r.edi = NearOffset(g_fcb);
    r.es = own;
    Show("29 parse name   ", r);
    Show("44 device info  ", Pattern(0x4400, 1, 0, 0, 0));
    Show("33 break flag   ", Pattern(0x3300, 0, 0, 0, 0x0400));
    Show("54 verify flag  ", Pattern(0x5400, 0, 0, 0, 0));
    Show("2A date         ", Pattern(0x2A00, 0, 0, 0, 0));
    Show("62 PSP          ", Pattern(0x6200, 0, 0, 0, 0x0001));
}
