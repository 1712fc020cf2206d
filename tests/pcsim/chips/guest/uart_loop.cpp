// The UART of COM1 in its diagnostic loopback, checked from a DOS program:
// the divisor latch, the scratch register, the modem-status inputs wired to
// the modem-control outputs, a character sent coming back into the
// receiver, the interrupt identification for received data and an empty
// transmitter, and the THR empty interrupt on IRQ4.  Runs in pcsim and in DOSBox; the port is left as it
// was found (loopback off, interrupts off).
#include "runtime/core/far_memory.h"
#include "runtime/core/port_io.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"

const uint16_t MainModuleFrameSize = 0;

extern "C" {
void uart_isr();
extern volatile uint16_t uart_isr_count, uart_isr_base;
extern volatile uint8_t uart_isr_iir;
}

namespace {

// Waits (up to about three ticks) for the LSR to show `bits`; returns the
// LSR that showed them (reading it cleared its error bits), or 0.
uint8_t WaitLsr(uint16_t base, uint8_t bits)
{
    uint16_t start = FarRead16(0x40, 0x6C);
    while (static_cast<uint16_t>(FarRead16(0x40, 0x6C) - start) < 4) {
        uint8_t lsr = InByte(base + 5);
        if ((lsr & bits) == bits) return lsr;
    }
    return 0;
}

}  // namespace

void MainModule()
{
    uint16_t base = FarRead16(0x40, 0);
    CHECK_EQ(0x3F8, base);
    asm volatile("cli");

    // The divisor latch behind DLAB: 9600 baud, 8N1.
    OutByte(base + 3, 0x83);
    OutByte(base + 0, 0x0C);
    OutByte(base + 1, 0x00);
    CHECK_EQ(0x0C, InByte(base + 0));
    CHECK_EQ(0x00, InByte(base + 1));
    CHECK_EQ(0x83, InByte(base + 3));
    OutByte(base + 3, 0x03);
    CHECK_EQ(0x03, InByte(base + 3));
    OutByte(base + 1, 0x00);
    CHECK_EQ(0x00, InByte(base + 1));
    OutByte(base + 7, 0x5A);
    CHECK_EQ(0x5A, InByte(base + 7));

    // Loopback: CTS = RTS, DSR = DTR, RI = OUT1, DCD = OUT2.
    OutByte(base + 4, 0x1F);
    InByte(base + 6);
    CHECK_EQ(0xF0, InByte(base + 6) & 0xF0);
    OutByte(base + 4, 0x11);
    CHECK_EQ(0x20, InByte(base + 6) & 0xF0);
    OutByte(base + 4, 0x12);
    CHECK_EQ(0x10, InByte(base + 6) & 0xF0);
    OutByte(base + 4, 0x14);
    CHECK_EQ(0x40, InByte(base + 6) & 0xF0);
    OutByte(base + 4, 0x18);
    CHECK_EQ(0x80, InByte(base + 6) & 0xF0);
    // Delta bits: a change of CTS, DSR or DCD, and RI only going off.
    OutByte(base + 4, 0x1F);
    InByte(base + 6);
    OutByte(base + 4, 0x10);
    CHECK_EQ(0x0F, InByte(base + 6));
    CHECK_EQ(0x00, InByte(base + 6));
    OutByte(base + 4, 0x14);
    CHECK_EQ(0x40, InByte(base + 6));
    OutByte(base + 4, 0x10);
    CHECK_EQ(0x04, InByte(base + 6));
    OutByte(base + 4, 0x13);

    // A character sent comes back.
    while (InByte(base + 5) & 0x01) InByte(base);
    InByte(base + 5);
    OutByte(base, 'U');
    CHECK(0 != WaitLsr(base, 0x01));
    CHECK(0 != WaitLsr(base, 0x60));
    CHECK_EQ(0x61, InByte(base + 5));
    CHECK_EQ('U', InByte(base));
    CHECK_EQ(0x60, InByte(base + 5));

    // Received data and an empty transmitter, as the IIR names them.
    CHECK_EQ(0x01, InByte(base + 2) & 0x0F);
    OutByte(base + 1, 0x01);
    OutByte(base, 'V');
    CHECK(0 != WaitLsr(base, 0x01));
    CHECK_EQ(0x04, InByte(base + 2) & 0x0F);
    CHECK_EQ('V', InByte(base));
    CHECK_EQ(0x01, InByte(base + 2) & 0x0F);
    OutByte(base + 1, 0x02);
    CHECK_EQ(0x02, InByte(base + 2) & 0x0F);
    CHECK_EQ(0x01, InByte(base + 2) & 0x0F);  // reading it cleared it

    // Two characters with nobody reading: the second overruns the first.
    OutByte(base + 1, 0x00);
    OutByte(base, '1');
    CHECK(0 != WaitLsr(base, 0x60));
    OutByte(base, '2');
    uint8_t lsr = WaitLsr(base, 0x61);
    CHECK_EQ(0x63, lsr);
    CHECK_EQ(0x61, InByte(base + 5));
    CHECK_EQ('2', InByte(base));

    // Out of loopback, with OUT2 on, the THR empty request reaches IRQ4 as
    // soon as it is enabled; the handler's IIR read clears it.
    OutByte(base + 4, 0x00);
    uart_isr_base = base;
    uint16_t old_offset = FarRead16(0, 0x30), old_segment = FarRead16(0, 0x32);
    FarWrite16(0, 0x30, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&uart_isr)));
    FarWrite16(0, 0x32, DataSegment());
    uint8_t mask = InByte(0x21);
    OutByte(0x21, mask & 0xEF);
    OutByte(base + 4, 0x08);
    OutByte(base + 1, 0x02);
    asm volatile("sti");
    uint16_t start = FarRead16(0x40, 0x6C);
    while (static_cast<uint16_t>(FarRead16(0x40, 0x6C) - start) < 2) {
    }
    asm volatile("cli");
    CHECK_EQ(1, uart_isr_count);
    CHECK_EQ(0x02, uart_isr_iir & 0x0F);
    // (That nothing reaches IRQ4 with OUT2 off, as on a PC, is left to the
    // host tests: the DOSBox these checks also run in lets it through.)
    OutByte(base + 1, 0x00);
    OutByte(base + 4, 0x00);
    OutByte(0x21, mask);
    FarWrite16(0, 0x30, old_offset);
    FarWrite16(0, 0x32, old_segment);
    asm volatile("sti");
    dostest::TestSummary();
}
