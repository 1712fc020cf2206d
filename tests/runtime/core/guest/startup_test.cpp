// Start-up, the error word, the error messages and the DOS 2.x
// critical-error flag scan.
#include "runtime/core/critical_error_flag.h"
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/startup_only.h"
#include "runtime/core/strings.h"
#include "tests/runtime/core/guest/error_message_cases.h"
#include "tests/support/guest/dos_test.h"

DEFINE_STRING_SPACE(512);
const uint16_t MainModuleFrameSize = 4;

extern "C" char __stack_top[];
extern "C" char __image_end[];
extern "C" char __startup_end[];

namespace {

// Read once by the start-up cases; volatile, so that the read is of memory.
START_UP_ZEROED(g_startup_zeroed) volatile uint32_t g_startup_zeroed;

void StartupCases(uint32_t return_address)
{
    uint16_t ds = DataSegment();
    CHECK_EQ(ds, Runtime.psp_segment);
    CHECK_EQ(ds, Runtime.default_segment);
    CHECK_EQ(0, Runtime.exit_code);

    uint16_t version;
    asm volatile("int $0x21" : "=a"(version) : "a"(0x3000) : "bx", "cx", "memory", "cc");
    CHECK_EQ(version, Runtime.dos_version);
    CHECK((Runtime.dos_version & 0xFF) >= 2);
    if ((Runtime.dos_version & 0xFF) != 2) {
        // Not filled after DOS 2.x.
        CHECK_EQ(0, Runtime.critical_error_offset);
        CHECK_EQ(0, Runtime.critical_error_segment);
    } else {
        // DOS's data segment, the InDOS flag's.
        uint16_t indos_segment;
        asm volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %0\n\tpopw %%es"
                     : "=r"(indos_segment) : "a"(0x3400) : "bx", "memory", "cc");
        CHECK_EQ(indos_segment, Runtime.critical_error_segment);
    }
    // What DOS's image holds is known only outside this machine: the host
    // side compares this line with it.
    dostest::Write("critical-error flag ");
    dostest::WriteHex(Runtime.critical_error_segment, 4);
    dostest::Write(":");
    dostest::WriteHex(Runtime.critical_error_offset, 4);
    dostest::WriteLine("");

    // The memory block, as DOS's memory control block (the paragraph before
    // the PSP) now describes it: this program's, and just long enough for the
    // PSP, the image, the stack and the start-up code above the stack; what
    // staying resident would keep ends with the stack.
    uint16_t top = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__stack_top));
    uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__stack_top) + 15) >> 4);
    uint16_t image = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__image_end) + 15) >> 4);
    uint16_t mcb = static_cast<uint16_t>(Runtime.psp_segment - 1);
    uint8_t kind = FarRead8(mcb, 0);
    CHECK(kind == 'M' || kind == 'Z');
    CHECK_EQ(Runtime.psp_segment, FarRead16(mcb, 1));
    CHECK_EQ(image, FarRead16(mcb, 3));
    CHECK(image > paragraphs);
    CHECK_EQ(paragraphs, Runtime.resident_paragraphs);
    CHECK_EQ(top, Runtime.stack_top);

    // A zeroed variable of the start-up code: past that code, so out of
    // what staying resident keeps, but inside the block, and cleared.
    uintptr_t variable = reinterpret_cast<uintptr_t>(&g_startup_zeroed);
    CHECK(variable >= reinterpret_cast<uintptr_t>(__startup_end));
    CHECK(variable >= static_cast<uintptr_t>(paragraphs) * 16);
    CHECK(variable + sizeof g_startup_zeroed <= reinterpret_cast<uintptr_t>(__image_end));
    CHECK_EQ(0u, g_startup_zeroed);

    // The pop-up stack position: the top, less this program's 4-byte frame,
    // less 18.  The main module was called from exactly there, so its return
    // address (into the start-up) is the doubleword just below it.
    CHECK_EQ(top - 4 - 18, Runtime.popup_stack);
    uint32_t below = *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(Runtime.popup_stack - 4));
    CHECK_EQ(return_address, below);
    CHECK(below > 0x100 && below < reinterpret_cast<uintptr_t>(__image_end));
}

void ErrorWordCases()
{
    Runtime.error_word = 0;
    RecordError(2);
    RecordError(5);
    CHECK_EQ(2, Runtime.error_word);
    CHECK_EQ(53, ErrorNumber());
    CHECK_EQ(53, ErrorNumber());  // reading does not clear
    Runtime.error_word = 0;
    RecordError(6);
    CHECK_EQ(52, ErrorNumber());

    struct { int16_t stored; int16_t number; } translations[] = {
        {0, 0},    {1, 54},   {2, 53},   {3, 76},   {4, 67},   {5, 75},   {6, 52},
        {15, 68},  {-1, 5},   {-2, 4},   {7, 7},    {14, 14},  {16, 16},  {24, 24},
        {52, 52},  {61, 61},  {62, 62},  {111, 111}, {112, 112}, {127, 127},
        {271, 68}, {0x70F, 68}, {8, 8},
    };
    for (auto& c : translations) {
        Runtime.error_word = c.stored;
        CHECK_EQ(c.number, ErrorNumber());
        CHECK_EQ(c.stored, Runtime.error_word);
    }
    Runtime.error_word = 0;
}

void MessageCases()
{
    Runtime.error_word = 61;
    for (auto& c : kErrorMessageCases) {
        const StringDescriptor& m = ErrorMessage(c.number);
        CHECK_TEXT(c.text, StrText(m), m.length);
    }
    CHECK_EQ(61, Runtime.error_word);
    Runtime.error_word = 0;

    // One static area: a kept descriptor of the first result reads the
    // second message's text; a variable that took a copy keeps the first.
    static StringDescriptor kept;
    StringDescriptor first = ErrorMessage(16);
    CHECK_EQ(26, first.length);
    CHECK(!StrIsTemporary(ErrorMessage(16)));
    StrAssign(ErrorMessage(16), kept);
    const StringDescriptor& second = ErrorMessage(53);
    CHECK_EQ(first.offset, second.offset);
    CHECK_TEXT("File not found", StrText(first), 14);
    CHECK_TEXT("String formula too complex", StrText(kept), kept.length);
    StrRelease(kept);
}

// The scan over a 64 KB block of this program's own, laid out as each
// fixture needs.
uint16_t g_block;

void Put(uint16_t at, const uint8_t* bytes, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) FarWrite8(g_block, static_cast<uint16_t>(at + i), bytes[i]);
}

void Clear(uint16_t at, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) FarWrite8(g_block, static_cast<uint16_t>(at + i), 0);
}

void ScanCases()
{
    uint16_t ax = 0x4800, bx = 0x1000, failed;
    asm volatile("int $0x21\n\tsbb %2, %2" : "+a"(ax), "+b"(bx), "=r"(failed) : : "cc", "memory");
    CHECK_EQ(0, failed);
    if (failed) return;
    g_block = ax;
    for (uint32_t i = 0; i < 0x10000; ++i) FarWrite8(g_block, static_cast<uint16_t>(i), 0);

    CHECK_EQ(0, FindCriticalErrorFlag(g_block));

    static const uint8_t real[] = {0x80, 0x3E, 0x34, 0x12, 0x00, 0x75, 0x05, 0xCD, 0x28};
    Put(0x1000, real, sizeof real);
    CHECK_EQ(0x1234, FindCriticalErrorFlag(g_block));

    // Near misses before the real one: each fails and the scan goes on.
    static const uint8_t no_28[] = {0x80, 0x3E, 0x11, 0x11, 0x00, 0x75, 0x05, 0xCD, 0x29};
    static const uint8_t no_3e[] = {0x80, 0x3F, 0x22, 0x22, 0x00, 0x75, 0x05, 0xCD, 0x28};
    static const uint8_t no_80[] = {0x81, 0x3E, 0x33, 0x33, 0x00, 0x75, 0x05, 0xCD, 0x28};
    static const uint8_t short_gap[] = {0x80, 0x3E, 0x44, 0x44, 0x00, 0x75, 0xCD, 0x28};
    static const uint8_t bare[] = {0xCD, 0x28};
    Put(0x0100, no_28, sizeof no_28);
    Put(0x0200, no_3e, sizeof no_3e);
    Put(0x0300, no_80, sizeof no_80);
    Put(0x0400, short_gap, sizeof short_gap);
    Put(0x0500, bare, sizeof bare);
    CHECK_EQ(0x1234, FindCriticalErrorFlag(g_block));

    // A candidate inside the matched bytes: the scan resumes after the
    // failed CDh, not past it, and finds the real one two bytes later; a CDh
    // followed by CDh is no candidate but the next one is.
    static const uint8_t nested[] = {0x80, 0x3E, 0x78, 0x56, 0x00, 0xCD, 0x28, 0xCD, 0x28};
    Put(0x0600, nested, sizeof nested);
    CHECK_EQ(0x5678, FindCriticalErrorFlag(g_block));
    Clear(0x0600, sizeof nested);
    static const uint8_t double_cd[] = {0x80, 0x3E, 0xBC, 0x9A, 0x00, 0x75, 0xCD, 0xCD, 0x28};
    Put(0x0700, double_cd, sizeof double_cd);
    CHECK_EQ(0x9ABC, FindCriticalErrorFlag(g_block));
    Clear(0x0700, sizeof double_cd);
    Clear(0x1000, sizeof real);
    CHECK_EQ(0, FindCriticalErrorFlag(g_block));

    // At the very end of the segment: the CDh at FFFEh with its 28h in the
    // last byte counts; a CDh in the last byte has no 28h after it.
    Put(0xFFF7, real, sizeof real);
    CHECK_EQ(0x1234, FindCriticalErrorFlag(g_block));
    Clear(0xFFF7, sizeof real);
    static const uint8_t last[] = {0x80, 0x3E, 0xEF, 0xBE, 0x00, 0x75, 0x05, 0xCD};
    static const uint8_t wrapped_28[] = {0x28};
    Put(0xFFF8, last, sizeof last);
    Put(0x0000, wrapped_28, 1);
    CHECK_EQ(0, FindCriticalErrorFlag(g_block));
    Clear(0xFFF8, sizeof last);
    // Too close to offset 0 for the compare in front of it.
    static const uint8_t early[] = {0x3E, 0x00, 0x00, 0x00, 0x00, 0xCD, 0x28};
    static const uint8_t wrapped_80[] = {0x80};
    Put(0x0000, early, sizeof early);
    Put(0xFFFF, wrapped_80, 1);
    CHECK_EQ(0, FindCriticalErrorFlag(g_block));

    // The first of two real ones.
    static const uint8_t other[] = {0x80, 0x3E, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xCD, 0x28};
    Put(0x2000, other, sizeof other);
    Put(0x3000, real, sizeof real);
    CHECK_EQ(0x0001, FindCriticalErrorFlag(g_block));

    ax = 0x4900;
    asm volatile("pushw %%es\n\tmov %1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax) : "r"(g_block) : "cc", "memory");
}

}  // namespace

void MainModule()
{
    // Before anything else can touch it.
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(0, Runtime.error_word);
    StartupCases(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    // The host looks at the memory blocks while the program still runs.
    dostest::Write("resident paragraphs ");
    dostest::WriteHex(Runtime.resident_paragraphs, 4);
    dostest::WriteLine("");
    dostest::Write("block paragraphs ");
    dostest::WriteHex(static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__image_end) + 15) >> 4), 4);
    dostest::WriteLine("");
    asm volatile("movb $1, %%al\n\toutb %%al, $0xE0" : : : "ax");
    ErrorWordCases();
    MessageCases();
    ScanCases();
    dostest::TestSummary();
}
