// Ostrum: the DOS-call monitor.  Started from the prompt it shows its
// banner, takes over interrupt 21h and stays resident; from then on every
// DOS call is described on the top line of the screen before DOS carries it
// out unchanged.
//
// The line is composed straight into a buffer of its own, with the cells
// the string operations would give (the description cut or padded to its
// 66 characters), so a DOS call pays for the bytes moved and nothing else.
// The monitor keeps no string space: nothing of it makes strings.
#include "runtime/core/cursor.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/memory_access.h"
#include "runtime/core/port_io.h"
#include "runtime/core/screen.h"
#include "runtime/core/startup.h"
#include "runtime/core/string_descriptor.h"
#include "runtime/core/timer_ticks.h"
#include "runtime/resident/resident.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

constexpr uint16_t kDescriptionLength = 66;
constexpr uint16_t kNameLength = 50;
constexpr int16_t kNamePause = 8;  // ticks

// "Service: ", one or two hexadecimal digits and a space.
constexpr uint16_t kHeadLength = 9;
constexpr uint16_t kLongestLine = kHeadLength + 2 + 1 + kDescriptionLength;

// The identifier is the banner itself, in the image: the same offset in
// every copy, marked in place by StayResident.
char g_banner[] = "Ostrum Ver. 1.02";
StringDescriptor g_identifier;
RegisterRecord g_dos_record;
uint16_t g_options;
uint16_t g_copy_count;
int16_t g_display_row;        // the row, and the column too
int16_t g_display_attribute;
char g_name[kNameLength];
int16_t g_pause;
uint16_t g_service;
// The service line is composed here, the description field at its end, and
// written from here: no string operation runs inside a DOS call.
char g_line[kLongestLine];
StringDescriptor g_line_view;

// The description field being filled: text beyond its end is cut, and what
// stays free is padded with spaces at the end.
struct Field {
    char* at;
    char* end;
};

void Append(Field& field, const char* text, uint16_t length)
{
    uint16_t room = static_cast<uint16_t>(field.end - field.at);
    uint16_t count = length < room ? length : room;
    asm volatile("rep movsb" : "+D"(field.at), "+S"(text), "+c"(count) : : "memory");
}

// Spaces from `at` up to `end`.
void Pad(char* at, const char* end)
{
    uint16_t count = static_cast<uint16_t>(end - at);
    asm volatile("rep stosb" : "+D"(at), "+c"(count) : "a"(' ') : "memory");
}

template <uint16_t N>
void Append(Field& field, const char (&text)[N])
{
    Append(field, text, N - 1);
}

void AppendDecimal(Field& field, int16_t value)
{
    char digits[6];
    uint16_t at = sizeof digits;
    uint16_t magnitude = static_cast<uint16_t>(value < 0 ? -value : value);
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude = static_cast<uint16_t>(magnitude / 10);
    } while (magnitude != 0);
    if (value < 0) digits[--at] = '-';
    Append(field, digits + at, static_cast<uint16_t>(sizeof digits - at));
}

// The caller's file name at DS:DX, up to its NUL within 50 bytes, into the
// name buffer padded with spaces; a name held means a pause.
void FetchName(const RegisterRecord& caller)
{
    CopyMemory(caller.ds, caller.dx, DataSegment(), NearOffset(g_name), g_copy_count);
    char* after = g_name;
    uint16_t left = kNameLength;
    bool found;
    asm("repne scasb" : "+D"(after), "+c"(left), "=@ccz"(found) : "a"(0), "m"(g_name));
    // The NUL and everything after it become spaces.
    if (found) Pad(after - 1, g_name + kNameLength);
    g_pause = kNamePause;
}

template <uint16_t N>
void WithName(Field& field, const RegisterRecord& caller, const char (&text)[N])
{
    FetchName(caller);
    Append(field, text);
    Append(field, g_name, kNameLength);
}

template <uint16_t N>
void WithHandle(Field& field, const RegisterRecord& caller, const char (&text)[N])
{
    Append(field, text);
    AppendDecimal(field, static_cast<int16_t>(caller.bx));
}

void Describe(Field& field, const RegisterRecord& caller)
{
    switch (g_service) {
    case 0x0E: {
        Append(field, "Set disk drive to ");
        char drive = static_cast<char>(caller.dx + 0x41);
        Append(field, &drive, 1);
        return;
    }
    case 0x2C: return Append(field, "Get the DOS time");
    case 0x30: return Append(field, "Get DOS version");
    case 0x36: return Append(field, "Get disk free space");
    case 0x3B: return WithName(field, caller, "Change directory to ");
    case 0x3C: return WithName(field, caller, "Create file ");
    case 0x3D: return WithName(field, caller, "Open file ");
    case 0x3E: return WithHandle(field, caller, "Close handle ");
    case 0x3F: return WithHandle(field, caller, "Read from handle ");
    case 0x40: return WithHandle(field, caller, "Write to handle ");
    case 0x41: return WithName(field, caller, "Delete file ");
    case 0x47: return Append(field, "Get current directory");
    case 0x4B: return WithName(field, caller, "Exec program ");
    case 0x4E: return WithName(field, caller, "Find first file that matches ");
    case 0x4F: return Append(field, "Find next matching file");
    default: return;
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
// itself: DOS calls made while it runs go straight to DOS.  The line is
// "Service: ", the service number in hexadecimal without leading zeros, a
// space and the 66-character description field.
void DescribeCall(RegisterRecord& caller)
{
    g_pause = 0;
    g_service = static_cast<uint16_t>(caller.ax >> 8);

    char* at = g_line + kHeadLength;
    if (g_service >= 0x10) *at++ = "0123456789ABCDEF"[g_service >> 4];
    *at++ = "0123456789ABCDEF"[g_service & 15];
    *at++ = ' ';
    Field field{at, at + kDescriptionLength};
    Describe(field, caller);
    Pad(field.at, field.end);

    // No more than row 1 holds (40 columns in modes 0 and 1).
    uint16_t length = static_cast<uint16_t>(field.end - g_line);
    uint16_t columns = FarRead16(0x40, 0x4A);
    g_line_view.length = length < columns ? length : columns;
    WriteAt(g_line_view, g_display_row, g_display_row, g_display_attribute);

    if (g_pause != 0 && PauseCanEnd(caller)) Delay(g_pause);
}

}  // namespace

HOOK_ROUTINE(OstrumDosEntry, g_dos_record, g_options, 0, DescribeCall);

void MainModule()
{
    g_identifier.length = sizeof g_banner - 1;
    g_identifier.offset = NearOffset(g_banner);
    WriteAt(g_identifier, CursorRow(), CursorColumn(), 0x07);

    const char head[] = "Service: ";
    for (uint16_t i = 0; i < kHeadLength; ++i) g_line[i] = head[i];
    g_line_view.offset = NearOffset(g_line);
    g_copy_count = kNameLength;
    g_display_row = 1;
    g_display_attribute = 0x09;
    g_dos_record.interrupt_number = 0x21;

    HookInterrupt(g_dos_record, OstrumDosEntry);
    StayResident(g_identifier);
}
