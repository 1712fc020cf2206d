// A small terminal dialogue over COM1, polled: 1200 baud 8N1, DTR and RTS
// on, then "ATZ" and "ATDT5551234" (or the number of the command tail), each
// followed by what came back until a final result line or five seconds;
// everything received goes to standard output.  The serial command-line
// test runs it against the built-in modem and against scripted answers, the
// standalone modem's test in DOSBox over its nullmodem.
#include "runtime/core/far_memory.h"
#include "runtime/core/port_io.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

uint16_t Ticks()
{
    return FarRead16(0x40, 0x6C);
}

char received[512];
uint16_t count;

bool EndsWith(const char* text)
{
    uint16_t n = 0;
    while (text[n]) ++n;
    if (n > count) return false;
    for (uint16_t i = 0; i < n; ++i)
        if (received[count - n + i] != text[i]) return false;
    return true;
}

void Send(uint16_t base, const char* text)
{
    for (; *text; ++text) {
        while (!(InByte(base + 5) & 0x20)) {
        }
        OutByte(base, static_cast<uint8_t>(*text));
    }
}

// Collects what arrives until a result line ends it or 91 ticks pass.
void Collect(uint16_t base)
{
    uint16_t start = Ticks();
    while (static_cast<uint16_t>(Ticks() - start) < 91) {
        if (!(InByte(base + 5) & 0x01)) continue;
        if (count < sizeof received) received[count++] = static_cast<char>(InByte(base));
        if (EndsWith("OK\r\n") || EndsWith("ERROR\r\n") || EndsWith("CARRIER\r\n") || EndsWith("BUSY\r\n") ||
            EndsWith("1200\r\n") || EndsWith("2400\r\n") || EndsWith("Choice: "))
            return;
    }
}

}  // namespace

void MainModule()
{
    uint16_t base = FarRead16(0x40, 0);
    OutByte(base + 3, 0x83);
    OutByte(base + 0, 96);
    OutByte(base + 1, 0);
    OutByte(base + 3, 0x03);
    OutByte(base + 1, 0);
    OutByte(base + 4, 0x03);
    InByte(base);
    Send(base, "ATZ\r");
    Collect(base);
    // The command tail (PSP 80h: its length, then the text) is the number.
    char dial[40] = "ATDT5551234\r";
    uint8_t length = FarRead8(DataSegment(), 0x80);
    uint16_t at = 4;
    for (uint8_t i = 0; i < length && at + 2u < sizeof dial; ++i) {
        char c = static_cast<char>(FarRead8(DataSegment(), static_cast<uint16_t>(0x81 + i)));
        if (c != ' ') dial[at++] = c;
    }
    if (at > 4) {
        dial[at++] = '\r';
        dial[at] = 0;
    }
    Send(base, dial);
    Collect(base);
    dostest::WriteBytes(received, count);
}
