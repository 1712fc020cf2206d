// Ostrum: the DOS-call monitor.  Started from the prompt it shows its
// banner, takes over interrupt 21h and stays resident; from then on every
// DOS call is described on the top line of the screen before DOS carries it
// out unchanged.
//
// The line is kept as screen cells (character and attribute words), the
// description field at its end, and composed there with the cells the
// string operations would give (the description cut or padded to its 66
// characters); showing it is one copy into video memory.  A DOS call pays
// for the cells it changes and that copy, and nothing else.  The monitor
// keeps no string space: nothing of it makes strings.
#include "runtime/core/cursor.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/memory_access.h"
#include "runtime/core/port_io.h"
#include "runtime/core/screen.h"
#include "runtime/core/startup.h"
#include "runtime/core/startup_only.h"
#include "runtime/core/string_descriptor.h"
#include "runtime/core/timer_ticks.h"
#include "runtime/core/video_adapter.h"
#include "runtime/resident/resident.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

constexpr uint16_t kDescriptionLength = 66;
constexpr uint16_t kNameLength = 50;
constexpr int16_t kNamePause = 8;  // ticks
constexpr uint16_t kLineAttribute = 0x0900;  // 09h, in a cell's high byte

// "Service: ", one or two hexadecimal digits and a space.
constexpr uint16_t kHeadLength = 9;
constexpr uint16_t kLongestLine = kHeadLength + 2 + 1 + kDescriptionLength;

// The description table.  The services with a description lie between 0Eh
// and 4Fh; each has a byte in the index, the offset in words of its entry in
// the packed entries (offset 0 is the empty entry of every other service).
// An entry is a head word, the kind of what follows the text in bits 5-7 and
// the length of the text in bits 0-4, then the text as ready cells of the
// line's attribute: a call copies them as they are.
enum Kind : uint8_t {
    kPlain = 0x00,
    kDrive = 0x20,   // the drive letter of DL
    kName = 0x40,    // the file name at DS:DX
    kHandle = 0x60,  // BX in signed decimal
};
constexpr uint8_t kKindBits = 0xE0;
constexpr uint8_t kLengthBits = 0x1F;
constexpr uint8_t kFirstDescribed = 0x0E;
constexpr uint8_t kDescribedCount = 0x4F - kFirstDescribed + 1;

struct Description {
    uint8_t service;
    Kind kind;
    const char* text;
};

// The longest text last: its entry starts lowest in the last byte offsets.
constexpr Description kDescriptions[] = {
    {0x0E, kDrive, "Set disk drive to "},
    {0x2C, kPlain, "Get the DOS time"},
    {0x30, kPlain, "Get DOS version"},
    {0x36, kPlain, "Get disk free space"},
    {0x3B, kName, "Change directory to "},
    {0x3C, kName, "Create file "},
    {0x3D, kName, "Open file "},
    {0x3E, kHandle, "Close handle "},
    {0x3F, kHandle, "Read from handle "},
    {0x40, kHandle, "Write to handle "},
    {0x41, kName, "Delete file "},
    {0x47, kPlain, "Get current directory"},
    {0x4B, kName, "Exec program "},
    {0x4F, kPlain, "Find next matching file"},
    {0x4E, kName, "Find first file that matches "},
};

constexpr uint16_t TextLength(const char* text)
{
    uint16_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

constexpr uint16_t PackedSize()
{
    uint16_t size = 1;
    for (const Description& d : kDescriptions) size += 1 + TextLength(d.text);
    return size;
}

struct DescriptionTable {
    uint8_t index[kDescribedCount];
    uint16_t entries[PackedSize()];
};

constexpr DescriptionTable PackDescriptions()
{
    DescriptionTable table{};
    uint16_t at = 1;  // entries[0] stays the empty entry
    for (const Description& d : kDescriptions) {
        uint16_t length = TextLength(d.text);
        table.index[d.service - kFirstDescribed] = static_cast<uint8_t>(at);
        table.entries[at++] = static_cast<uint16_t>(d.kind | length);
        for (uint16_t i = 0; i < length; ++i)
            table.entries[at++] = static_cast<uint16_t>(kLineAttribute | static_cast<uint8_t>(d.text[i]));
    }
    return table;
}

// Every entry starts within the reach of a byte, and every text's length
// fits its five bits.
constexpr bool DescriptionsFit()
{
    uint16_t at = 1;
    for (const Description& d : kDescriptions) {
        if (at > 0xFF || TextLength(d.text) > kLengthBits) return false;
        at = static_cast<uint16_t>(at + 1 + TextLength(d.text));
    }
    return true;
}
static_assert(DescriptionsFit(), "the description table outgrows its byte fields");

constexpr DescriptionTable kTable = PackDescriptions();

// The identifier is the banner itself, in the image: the same offset in
// every copy, marked in place by StayResident.
char g_banner[] = "Ostrum Ver. 1.02";
StringDescriptor g_identifier;
RegisterRecord g_dos_record;
uint16_t g_options;
uint16_t g_copy_count;
char g_name[kNameLength];
int16_t g_pause;
// Where the line goes: the text segment of the adapter, and on a CGA a wait
// for the horizontal retrace before each cell (as WriteAt chooses them).
uint16_t g_screen_segment;
bool g_retrace_wait;
// The service line, as it goes into row 1.
uint16_t g_cells[kLongestLine];

// Characters into cells of the line's attribute; the cell after them.
uint16_t* PutText(uint16_t* at, const char* text, uint16_t count)
{
    asm volatile("jcxz 2f\n"
                 "1:\n\t"
                 "lodsb\n\t"
                 "stosw\n\t"
                 "loop 1b\n"
                 "2:"
                 : "+D"(at), "+S"(text), "+c"(count)
                 : "a"(kLineAttribute)
                 : "memory");
    return at;
}

// Ready cells into the line; the cell after them.
uint16_t* PutCells(uint16_t* at, const uint16_t* cells, uint16_t count)
{
    asm volatile("rep movsw" : "+D"(at), "+S"(cells), "+c"(count) : : "memory");
    return at;
}

// Blanks of the line's attribute from `at` up to `end`, two cells at a time.
void Pad(uint16_t* at, const uint16_t* end)
{
    uint16_t count = static_cast<uint16_t>(end - at);
    asm volatile("shrw %%cx\n\t"
                 "jnc 1f\n\t"
                 "stosw\n"
                 "1:\n\t"
                 "rep stosl"
                 : "+D"(at), "+c"(count)
                 : "a"(0x09200920u)
                 : "memory", "cc");
}

// BX as signed decimal text.
uint16_t* PutHandle(uint16_t* at, int16_t value)
{
    char digits[6];
    char* first = digits + sizeof digits;
    uint16_t magnitude = static_cast<uint16_t>(value < 0 ? -value : value);
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude = static_cast<uint16_t>(magnitude / 10);
    } while (magnitude != 0);
    if (value < 0) *--first = '-';
    return PutText(at, first, static_cast<uint16_t>(digits + sizeof digits - first));
}

// The caller's file name at DS:DX into the name buffer (50 bytes, whatever
// the name's length), and from there up to its NUL into the field, cut at
// its end; a name fetched means a pause.
uint16_t* PutName(uint16_t* at, const uint16_t* end, const RegisterRecord& caller)
{
    CopyMemory(caller.ds, caller.dx, DataSegment(), NearOffset(g_name), g_copy_count);
    g_pause = kNamePause;
    const char* after = g_name;
    uint16_t left = kNameLength;
    asm("repne scasb" : "+D"(after), "+c"(left) : "a"(0), "m"(g_name) : "cc");
    // Either stopped past the NUL (left counts what follows it) or ran
    // through all 50 bytes without one.
    uint16_t length = static_cast<uint16_t>(after - g_name);
    if (g_name[length - 1] == 0) --length;
    uint16_t room = static_cast<uint16_t>(end - at);
    return PutText(at, g_name, length < room ? length : room);
}

// Copies the line's first `count` cells into row 1 of page 0.
void ShowLine(uint16_t count)
{
    const uint16_t* source = g_cells;
    uint16_t target = 0;
    if (g_retrace_wait) {
        // A store at the very start of each retrace (CGA_WAIT_FOR_RETRACE).
        asm volatile(
            "pushw %%es\n\t"
            "movw %[segment], %%es\n\t"
            "movw $0x3DA, %%dx\n"
            "1:\n\t"
            "movw (%%si), %%bx\n\t"
            "addw $2, %%si\n"
            CGA_WAIT_FOR_RETRACE
            "movw %%bx, %%es:(%%di)\n\t"
            "sti\n\t"
            "addw $2, %%di\n\t"
            "loop 1b\n\t"
            "popw %%es"
            : "+S"(source), "+D"(target), "+c"(count)
            : [segment] "m"(g_screen_segment)
            : "ax", "bx", "dx", "memory", "cc");
    } else {
        // One word move a cell, as the adapter takes them, in a row of
        // moves for the longest line entered `count` moves before its end
        // (a move is one byte of code).
        asm volatile(
            "pushw %%es\n\t"
            "movw %[segment], %%es\n\t"
            "movw $1f, %%bx\n\t"
            "subw %%cx, %%bx\n\t"
            "jmp *%%bx\n\t"
            ".rept %c[cells]\n\t"
            "movsw\n\t"
            ".endr\n"
            "1:\n\t"
            "popw %%es"
            : "+S"(source), "+D"(target), "+c"(count)
            : [segment] "m"(g_screen_segment), [cells] "n"(kLongestLine)
            : "bx", "memory", "cc");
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

const char kHexDigits[] = "0123456789ABCDEF";

// Runs for every DOS call once the monitor is resident, and never inside
// itself: DOS calls made while it runs go straight to DOS.  The line is
// "Service: ", the service number in hexadecimal without leading zeros, a
// space and the 66-character description field.
void DescribeCall(RegisterRecord& caller)
{
    g_pause = 0;
    uint8_t service = static_cast<uint8_t>(caller.ax >> 8);

    uint16_t* at = g_cells + kHeadLength;
    if (service >= 0x10) *at++ = static_cast<uint16_t>(kLineAttribute | static_cast<uint8_t>(kHexDigits[service >> 4]));
    *at++ = static_cast<uint16_t>(kLineAttribute | static_cast<uint8_t>(kHexDigits[service & 15]));
    *at++ = kLineAttribute | ' ';
    uint16_t* end = at + kDescriptionLength;

    const uint16_t* entry = kTable.entries;
    uint8_t slot = static_cast<uint8_t>(service - kFirstDescribed);
    if (slot < kDescribedCount) entry += kTable.index[slot];
    uint8_t head = static_cast<uint8_t>(*entry);
    // No text reaches the field's end before the name or number after it.
    at = PutCells(at, entry + 1, head & kLengthBits);
    switch (head & kKindBits) {
    case kDrive:
        *at++ = static_cast<uint16_t>(kLineAttribute | static_cast<uint8_t>(caller.dx + 0x41));
        break;
    case kName: at = PutName(at, end, caller); break;
    case kHandle: at = PutHandle(at, static_cast<int16_t>(caller.bx)); break;
    default: break;
    }
    Pad(at, end);

    // No more than row 1 holds (40 columns in modes 0 and 1).
    uint16_t length = static_cast<uint16_t>(end - g_cells);
    uint16_t columns = FarRead16(0x40, 0x4A);
    ShowLine(length < columns ? length : columns);

    if (g_pause != 0 && PauseCanEnd(caller)) Delay(g_pause);
}

}  // namespace

HOOK_ROUTINE(OstrumDosEntry, g_dos_record, g_options, 0, DescribeCall);

START_UP_ONLY(MainModule) void MainModule()
{
    g_identifier.length = sizeof g_banner - 1;
    g_identifier.offset = NearOffset(g_banner);
    WriteAt(g_identifier, CursorRow(), CursorColumn(), 0x07);

    g_screen_segment = 0xB000;
    if (!MonochromeAdapter()) {
        g_screen_segment = 0xB800;
        g_retrace_wait = !EgaOrVgaPresent();
    }
    static const char head[] START_UP_TEXT(head) = "Service: ";
    PutText(g_cells, head, kHeadLength);
    g_copy_count = kNameLength;
    g_dos_record.interrupt_number = 0x21;

    HookInterrupt(g_dos_record, OstrumDosEntry);
    StayResident(g_identifier);
}
