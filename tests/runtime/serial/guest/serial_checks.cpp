// SERCHK.COM: the serial driver from the program's side, in pcsim and in
// DOSBox: the failures and their error numbers, and what an open and a
// close do to the vector, the 8259, the UART and DOS's memory.
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/serial/serial_port.h"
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

uint16_t Allocate(uint16_t paragraphs)
{
    uint16_t segment;
    uint8_t refused;
    asm volatile("int $0x21\n\tsetc %1" : "=a"(segment), "=qm"(refused) : "a"(0x4800), "b"(paragraphs) : "memory", "cc");
    return refused ? 0 : segment;
}

void Free(uint16_t segment)
{
    uint16_t function = 0x4900;
    asm volatile("pushw %%es\n\tmov %1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(function) : "r"(segment) : "memory", "cc");
}

void ClosedPort()
{
    dostest::WriteLine("closed port");
    CHECK_EQ(52, ComInputCount());
    CHECK_EQ(52, ErrorNumber());
    CHECK_EQ(0, ComRead(10).length);
    CHECK_EQ(52, ErrorNumber());
    CHECK_EQ(52, ComWrite(StrLiteral("AT\r")));
    CHECK_EQ(52, ErrorNumber());
    ComClose();
    CHECK_EQ(52, ErrorNumber());
}

void BadStrings()
{
    dostest::WriteLine("bad open strings");
    const char* const bad[] = {"", "COM1", "COM1:1200", "COM1:1200,N,8", "COM9:1200,N,8,1", "COM1:1200,N,,1"};
    for (const char* text : bad) {
        ComOpen(StrLiteral(text));
        CHECK_EQ(5, ErrorNumber());
        CHECK_EQ(52, ComInputCount());
    }
    // No UART answers at COM3's default address.
    uint16_t free_before = LargestFree();
    ComOpen(StrLiteral("COM3:1200,N,8,1,RB2048"));
    CHECK_EQ(54, ErrorNumber());
    CHECK_EQ(free_before, LargestFree());
    CHECK_EQ(52, ComInputCount());
}

void NoMemory()
{
    dostest::WriteLine("no memory for the ring");
    uint16_t largest = LargestFree();
    uint16_t block = Allocate(largest);
    CHECK(block != 0);
    ComOpen(StrLiteral("COM1:1200,N,8,1,RB128"));
    CHECK_EQ(7, ErrorNumber());
    CHECK_EQ(52, ComInputCount());
    Free(block);
    CHECK_EQ(largest, LargestFree());
}

uint8_t InPort(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
    return value;
}

// Open and close seen from the program: the vector, the 8259 mask, the
// UART's registers, and a send.
void OpenAndClose()
{
    dostest::WriteLine("open and close");
    uint16_t free_before = LargestFree();
    uint16_t vector_offset = FarRead16(0, 0x0C * 4), vector_segment = FarRead16(0, 0x0C * 4 + 2);
    uint8_t mask = InPort(0x21);
    uint8_t mcr = InPort(0x3FC);
    CHECK_EQ(1, ComOpen(StrLiteral("COM1:2400,E,7,1,RB1000")));
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(free_before - 64, LargestFree());  // 63 paragraphs and their control block
    CHECK_EQ(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&ComReceiveHandler)), FarRead16(0, 0x0C * 4));
    CHECK_EQ(DataSegment(), FarRead16(0, 0x0C * 4 + 2));
    CHECK_EQ(mask & ~0x10, InPort(0x21));
    CHECK_EQ(0x01, InPort(0x3F9));
    CHECK_EQ(0x1A, InPort(0x3FB));
    CHECK_EQ(mcr | 0x0B, InPort(0x3FC));

    ComOpen(StrLiteral("COM2:1200,N,8,1"));
    CHECK_EQ(5, ErrorNumber());
    CHECK_EQ(0, ComRead(1).length);
    CHECK_EQ(62, ErrorNumber());
    CHECK_EQ(0, ComInputCount());
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(1, ComWrite(StrLiteral("AT\r")));
    CHECK_EQ(0, ErrorNumber());

    ComClose();
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(vector_offset, FarRead16(0, 0x0C * 4));
    CHECK_EQ(vector_segment, FarRead16(0, 0x0C * 4 + 2));
    CHECK_EQ(mask, InPort(0x21));
    CHECK_EQ(0, InPort(0x3F9));
    CHECK_EQ(mcr, InPort(0x3FC));
    CHECK_EQ(free_before, LargestFree());
    ComClose();
    CHECK_EQ(52, ErrorNumber());
}

}  // namespace

void MainModule()
{
    ClosedPort();
    BadStrings();
    NoMemory();
    OpenAndClose();
    dostest::TestSummary();
}
