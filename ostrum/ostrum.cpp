// Ostrum: the DOS-call monitor.  Started from the prompt it shows its
// banner, takes over interrupt 21h and stays resident; from then on every
// DOS call is described on the top line of the screen before DOS carries it
// out unchanged.
#include "runtime/core/cursor.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/memory_access.h"
#include "runtime/core/numbers.h"
#include "runtime/core/port_io.h"
#include "runtime/core/screen.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/core/timer_ticks.h"
#include "runtime/resident/resident.h"

DEFINE_STRING_SPACE(512);
const uint16_t MainModuleFrameSize = 0;

namespace {

constexpr uint16_t kDescriptionLength = 66;
constexpr uint16_t kNameLength = 50;
constexpr int16_t kNamePause = 8;  // ticks

StringDescriptor g_identifier;
RegisterRecord g_dos_record;
uint16_t g_options;
StringDescriptor g_nul;
uint16_t g_copy_count;
int16_t g_display_row;        // the row, and the column too
int16_t g_display_attribute;
char g_description[kDescriptionLength];
char g_name[kNameLength];
int16_t g_pause;
uint16_t g_service;
StringDescriptor g_line;

FixedField Field(char* bytes, uint16_t length)
{
    return FixedField{DataSegment(), NearOffset(bytes), length};
}

StringDescriptor& Bytes(const char* bytes, uint16_t length)
{
    return StrFromMemory(DataSegment(), NearOffset(bytes), length);
}

// The caller's file name at DS:DX, up to its NUL within 50 bytes, into the
// name buffer padded with spaces; a name held means a pause.
void FetchName(const RegisterRecord& caller)
{
    CopyMemory(caller.ds, caller.dx, DataSegment(), NearOffset(g_name), g_copy_count);
    uint16_t nul_position = StrFind(Bytes(g_name, kNameLength), g_nul);
    StrAssignFixed(StrLeft(Bytes(g_name, kNameLength), static_cast<uint16_t>(nul_position - 1)),
                   Field(g_name, kNameLength));
    g_pause = kNamePause;
}

// The description of a call that names a file.
StringDescriptor& WithName(const RegisterRecord& caller, const char* text)
{
    FetchName(caller);
    return StrConcat(StrLiteral(text), Bytes(g_name, kNameLength));
}

StringDescriptor& WithHandle(const RegisterRecord& caller, const char* text)
{
    return StrConcat(StrLiteral(text), NumToStr(static_cast<int16_t>(caller.bx)));
}

StringDescriptor& Description(const RegisterRecord& caller)
{
    switch (g_service) {
    case 0x0E:
        return StrConcat(StrLiteral("Set disk drive to "),
                         StrChar(static_cast<int16_t>((caller.dx + 0x41) & 0xFF)));
    case 0x2C: return StrLiteral("Get the DOS time");
    case 0x30: return StrLiteral("Get DOS version");
    case 0x36: return StrLiteral("Get disk free space");
    case 0x3B: return WithName(caller, "Change directory to ");
    case 0x3C: return WithName(caller, "Create file ");
    case 0x3D: return WithName(caller, "Open file ");
    case 0x3E: return WithHandle(caller, "Close handle ");
    case 0x3F: return WithHandle(caller, "Read from handle ");
    case 0x40: return WithHandle(caller, "Write to handle ");
    case 0x41: return WithName(caller, "Delete file ");
    case 0x47: return StrLiteral("Get current directory");
    case 0x4B: return WithName(caller, "Exec program ");
    case 0x4E: return WithName(caller, "Find first file that matches ");
    case 0x4F: return StrLiteral("Find next matching file");
    default: return StrLiteral("", 0);
    }
}

// The pause after a name waits for timer ticks, which come only when the
// caller had interrupts enabled (the pause would enable them behind its
// back otherwise) and the timer's request can reach the processor: IRQ 0
// neither masked nor in service (a call made from the tick's own handler,
// int 1Ch, waits for an end of interrupt that comes only after it).
bool PauseCanEnd(const RegisterRecord& caller)
{
    constexpr uint16_t kInterruptsEnabled = 0x0200;
    constexpr uint8_t kTimerLine = 0x01;
    if ((caller.flags & kInterruptsEnabled) == 0) return false;
    asm volatile("cli" ::: "memory");
    uint8_t masked = InByte(0x21);
    OutByte(0x20, 0x0B);  // the next read of port 20h gives the in-service register
    uint8_t in_service = InByte(0x20);
    OutByte(0x20, 0x0A);  // back to the request register
    asm volatile("sti" ::: "memory");
    return ((masked | in_service) & kTimerLine) == 0;
}

// Runs for every DOS call once the monitor is resident, and never inside
// itself: DOS calls made while it runs go straight to DOS.
void DescribeCall(RegisterRecord& caller)
{
    g_pause = 0;
    g_service = static_cast<uint16_t>(caller.ax >> 8);
    StrAssignFixed(Description(caller), Field(g_description, kDescriptionLength));

    StrAssign(StrConcat(StrConcat(StrConcat(StrLiteral("Service: "), NumToHex(g_service)),
                                  StrLiteral(" ")),
                        Bytes(g_description, kDescriptionLength)),
              g_line);
    // No more than row 1 holds (40 columns in modes 0 and 1).
    StringDescriptor shown = g_line;
    uint16_t columns = FarRead16(0x40, 0x4A);
    if (shown.length > columns) shown.length = columns;
    WriteAt(shown, g_display_row, g_display_row, g_display_attribute);
    StrRelease(g_line);

    if (g_pause != 0 && PauseCanEnd(caller)) Delay(g_pause);
}

}  // namespace

HOOK_ROUTINE(OstrumDosEntry, g_dos_record, g_options, 0, DescribeCall);

void MainModule()
{
    StrAssign(StrLiteral("Ostrum Ver. 1.02"), g_identifier);
    WriteAt(g_identifier, CursorRow(), CursorColumn(), 0x07);

    StrAssign(StrChar(0), g_nul);
    g_copy_count = kNameLength;
    g_display_row = 1;
    g_display_attribute = 0x09;
    g_dos_record.interrupt_number = 0x21;

    HookInterrupt(g_dos_record, OstrumDosEntry);
    StayResident(g_identifier);
}
