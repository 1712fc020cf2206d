// SERTALK.COM: the driver against a scripted device on COM1
// (serial_talk.script): a dialogue with a scripted answer, XON and XOFF
// taken out of the data or kept in it, and the ring's memory coming back.
#include "runtime/core/error_word.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/serial/serial_port.h"
#include "tests/runtime/serial/guest/serial_collect.h"
#include "tests/support/guest/dos_test.h"

DEFINE_STRING_SPACE(2048);
extern const uint16_t MainModuleFrameSize = 0;

namespace {

// The largest block DOS could give now, in paragraphs.
uint16_t LargestFree()
{
    uint16_t largest, ax;
    asm volatile("int $0x21" : "=b"(largest), "=a"(ax) : "a"(0x4800), "b"(0xFFFF) : "memory", "cc");
    return largest;
}

void Dialogue()
{
    dostest::WriteLine("dialogue");
    uint16_t free_before = LargestFree();
    CHECK_EQ(1, ComOpen(StrLiteral("com1:2400,n,8,1,rb256,xon")));
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(free_before - 18, LargestFree());  // 17 paragraphs and their control block

    CHECK_EQ(1, ComWrite(StrLiteral("ATZ\r")));
    CHECK_EQ(0, ErrorNumber());
    CHECK(Collect("OK\r\n", 72));
    CHECK_TEXT("\r\nOK\r\n", StrText(Received), Received.length);

    // The device's answer carries XOFF and XON: flow control, not data.
    CHECK_EQ(1, ComWrite(StrLiteral("DATA\r")));
    CHECK(Collect("ghi", 72));
    CHECK_TEXT("abcdefghi", StrText(Received), Received.length);
    CHECK_EQ(0, ComInputCount());

    ComClose();
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(free_before, LargestFree());

    // Without XON/XOFF the same bytes are data.  (The ring size carries
    // over from the last open.)
    CHECK_EQ(1, ComOpen(StrLiteral("COM1:2400,N,8,1,NONE")));
    CHECK_EQ(free_before - 18, LargestFree());  // 17 paragraphs and their control block
    CHECK_EQ(1, ComWrite(StrLiteral("DATA\r")));
    CHECK(Collect("ghi", 72));
    CHECK_TEXT("abc\x13" "def\x11" "ghi", StrText(Received), Received.length);
    ComClose();
}

}  // namespace

void MainModule()
{
    Dialogue();
    dostest::TestSummary();
}
