// The serial ports against what an 8250/16450 UART on a PC does: the
// divisor and the time a character takes, the interrupt identification and
// its priorities, THR empty and received-data interrupts, overrun, the OUT2
// gate, modem-status deltas, loopback; and the BIOS's serial service.
#include <functional>
#include <vector>

#include "pcsim/chips/pic.h"
#include "tests/pcsim/chips/host/serial_fixture.h"

namespace pcsim {
namespace {

TEST_F(SerialTest, PortsAtTheComAddressesOfTheSettings)
{
    settings.com_ports = {0x3F8, 0x2F8, 0x3E8, 0};
    PowerOn();
    ASSERT_NE(machine->serial(0), nullptr);
    EXPECT_EQ(com(0).Irq(), 4);
    EXPECT_EQ(com(1).Irq(), 3);
    EXPECT_EQ(com(2).Irq(), 4);
    EXPECT_EQ(machine->serial(3), nullptr);
    EXPECT_EQ(cpu().PortIn(0x2EE), 0xFF);  // nothing at COM4
    // The chip after reset: nothing pending, transmitter empty.
    EXPECT_EQ(cpu().PortIn(0x3FA), 0x01);
    EXPECT_EQ(cpu().PortIn(0x3FD), 0x60);
    cpu().PortOut(0x3FF, 0x5A);
    EXPECT_EQ(cpu().PortIn(0x3FF), 0x5A);
    EXPECT_EQ(cpu().PortIn(0x2FF), 0x00);
}

// A character takes start, data, parity and stop bits at 115200 / divisor
// baud; the word length masks what goes out.
TEST_F(SerialTest, DivisorLatchAndCharacterTime)
{
    struct Case {
        uint16_t divisor;
        uint8_t lcr;
        int half_bits;
        uint8_t sent, seen;
    } cases[] = {
        {96, 0x03, 20, 0xFF, 0xFF},    // 1200 8N1
        {384, 0x1A, 20, 0xFF, 0x7F},   // 300 7E1
        {12, 0x07, 22, 0xA5, 0xA5},    // 9600 8N2
        {48, 0x04, 15, 0xFF, 0x1F},    // 2400, 5 bits, 1.5 stop bits
        {1047, 0x0B, 22, 0x41, 0x41},  // 110 8O1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        machine.reset();
        PowerOn();
        Uart& u = com(0);
        Line(u, c.divisor, c.lcr);
        u.Write(kLcr, static_cast<uint8_t>(0x80 | c.lcr));
        EXPECT_EQ(u.Read(kData), c.divisor & 0xFF);
        EXPECT_EQ(u.Read(kIer), c.divisor >> 8);
        u.Write(kLcr, c.lcr);
        EXPECT_EQ(u.Read(kLcr), c.lcr);
        EXPECT_DOUBLE_EQ(u.Baud(), 115200.0 / c.divisor);

        cpu().Write8(Linear(kSegment, kTxBuf), c.sent);
        Start(kPollSend, 0);
        SetVar(kTxLen, 1);
        RunResult r = machine->Run();
        ASSERT_TRUE(r.ok()) << r.message;
        double expected = CharacterClocks(c.half_bits, c.divisor);
        ASSERT_EQ(peer().Received().size(), 1u);
        EXPECT_EQ(peer().Received()[0].value, c.seen);
        EXPECT_NEAR(static_cast<double>(peer().Received()[0].clock - MarkAt(1)), expected, 12);
        EXPECT_NEAR(static_cast<double>(MarkAt(2) - MarkAt(1)), expected, 16);
    }
}

TEST_F(SerialTest, ByteAt1200BaudTakesAHundredAndTwentiethOfASecond)
{
    PowerOn();
    Line(com(0), 96, 0x03);
    cpu().WriteBlock(Linear(kSegment, kTxBuf), "ATZ", 3);
    Start(kPollSend, 0);
    SetVar(kTxLen, 3);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(peer().ReceivedText(), "ATZ");
    const auto& got = peer().Received();
    double start_tick = static_cast<double>(MarkAt(1)) / settings.instructions_per_tick;
    const double one = 18.2065 / 120;  // ticks in 1/120 s
    EXPECT_NEAR(got[0].tick - start_tick, one, 0.001);
    // The holding register takes the second character while the first is
    // shifted out: back to back on the line.
    EXPECT_NEAR(got[1].tick - got[0].tick, one, 0.0005);
    EXPECT_NEAR(got[2].tick - got[1].tick, one, 0.0005);
    EXPECT_EQ(got[2].baud, 1200.0);
    EXPECT_EQ(got[2].lcr, 0x03);
}

// Line status, received data, THR empty, modem status: in that order, each
// cleared by its own action.
TEST_F(SerialTest, InterruptIdentificationPriorityAndClearing)
{
    PowerOn();
    Uart& u = com(0);
    Line(u, 12, 0x03);
    u.Write(kIer, 0x0F);  // THR empty at once: the register is empty
    peer().SetDcd(true);
    peer().Send("ab");
    Ticks(1);
    EXPECT_EQ(u.Read(kIir), 0x06);
    EXPECT_EQ(u.Read(kLsr), kDataReady | kOverrun | kThrEmpty | kTransmitterEmpty);
    EXPECT_EQ(u.Read(kIir), 0x04);
    EXPECT_EQ(u.Read(kLsr), kDataReady | kThrEmpty | kTransmitterEmpty);  // errors cleared by the read
    EXPECT_EQ(u.Read(kData), 'b');  // the overrun lost 'a'
    EXPECT_EQ(u.Read(kIir), 0x02);
    EXPECT_EQ(u.Read(kIir), 0x00);  // reading the THR empty identification cleared it
    EXPECT_EQ(u.Read(kMsr), kDcd | kDsr | kCts | kDeltaDcd);
    EXPECT_EQ(u.Read(kIir), 0x01);
    EXPECT_EQ(u.Read(kMsr), kDcd | kDsr | kCts);

    // Disabled sources are not identified; an enabled one pending shows.
    peer().Send("c");
    Ticks(1);
    u.Write(kIer, 0x00);
    EXPECT_EQ(u.Read(kIir), 0x01);
    u.Write(kIer, 0x01);
    EXPECT_EQ(u.Read(kIir), 0x04);
    // Parity and framing errors and a break reach the line status.
    u.Read(kData);
    u.Write(kLcr, 0x1B);  // 8E1
    peer().SendWithErrors('p', kParityError);
    peer().SendWithErrors('f', kFramingError);
    Ticks(1);
    EXPECT_EQ(u.Read(kLsr) & 0x1F, kDataReady | kOverrun | kParityError | kFramingError);
    u.Read(kData);
    peer().SendBreak();
    Ticks(1);
    EXPECT_EQ(u.Read(kLsr) & 0x1F, kDataReady | kBreakInterrupt | kFramingError);
    EXPECT_EQ(u.Read(kData), 0x00);
    u.Write(kLcr, 0x03);  // no parity: a parity error cannot be seen
    peer().SendWithErrors('q', kParityError);
    Ticks(1);
    EXPECT_EQ(u.Read(kLsr) & 0x1F, kDataReady);
}

// OUT2 gates the request onto the 8259; loopback holds OUT2 off.
TEST_F(SerialTest, Out2GatesTheInterruptRequest)
{
    PowerOn();
    Uart& u = com(0);
    Line(u, 12, 0x03);
    u.Write(kIer, 0x01);
    peer().Send("x");
    Ticks(1);
    EXPECT_TRUE(u.InterruptPending());
    EXPECT_FALSE(machine->pic().Irr() & 0x10);
    u.Write(kMcr, kOut2);
    EXPECT_TRUE(machine->pic().Irr() & 0x10);
    u.Write(kMcr, kOut2 | kLoopback);
    EXPECT_FALSE(machine->pic().Irr() & 0x10);
    u.Write(kMcr, kOut2);
    EXPECT_TRUE(machine->pic().Irr() & 0x10);
    u.Read(kData);
    EXPECT_FALSE(u.InterruptPending());
    EXPECT_FALSE(machine->pic().Irr() & 0x10);

    // COM2 reaches IRQ3.
    Uart& u2 = com(1);
    Line(u2, 12, 0x03);
    u2.Write(kMcr, kOut2);
    u2.Write(kIer, 0x02);
    EXPECT_EQ(machine->pic().Irr() & 0x18, 0x08);
}

TEST_F(SerialTest, LoopbackTurnsTheTransmitterAndControlsBackIn)
{
    PowerOn();
    Uart& u = com(0);
    Line(u, 12, 0x03);
    u.Write(kMcr, kDtr | kRts);
    EXPECT_TRUE(peer().Dtr());
    u.Read(kMsr);
    u.Write(kMcr, kDtr | kRts | kOut1 | kOut2 | kLoopback);
    // The line sees DTR and RTS off; the modem-status inputs follow MCR.
    EXPECT_FALSE(peer().Dtr());
    EXPECT_FALSE(peer().Rts());
    EXPECT_EQ(u.Read(kMsr), kCts | kDsr | kRi | kDcd | kDeltaDcd);  // CTS and DSR were on from the device already
    u.Write(kData, 'Q');
    EXPECT_EQ(u.Read(kLsr) & kDataReady, 0);
    Ticks(1);
    EXPECT_EQ(u.Read(kLsr), kDataReady | kThrEmpty | kTransmitterEmpty);
    EXPECT_EQ(u.Read(kData), 'Q');
    EXPECT_TRUE(peer().Received().empty());
    // What the device sends is not heard in loopback.
    peer().Send("z");
    Ticks(1);
    EXPECT_EQ(u.Read(kLsr) & kDataReady, 0);
    u.Write(kMcr, kLoopback);
    EXPECT_EQ(u.Read(kMsr), kDeltaCts | kDeltaDsr | kTrailingRi | kDeltaDcd);
    u.Write(kMcr, kDtr | kRts);
    EXPECT_TRUE(peer().Dtr());
    EXPECT_EQ(u.Read(kMsr), kCts | kDsr | kDeltaCts | kDeltaDsr);
    // DTR and RTS over time: on, off in loopback, on again.
    std::vector<std::pair<bool, bool>> history;
    for (const auto& l : peer().ControlLineHistory()) history.push_back({l.dtr, l.rts});
    EXPECT_EQ(history, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}, {false, false}, {true, true}}));
}

// LCR bit 6 holds the line at spacing: the device sees a break, and a
// character shifted out meanwhile never reaches it.
TEST_F(SerialTest, BreakFromTheProgram)
{
    PowerOn();
    Uart& u = com(0);
    Line(u, 12, 0x03);
    u.Write(kLcr, 0x43);
    u.Write(kData, 'x');
    Ticks(1);
    u.Write(kLcr, 0x03);
    u.Write(kData, 'y');
    Ticks(1);
    EXPECT_EQ(peer().ReceivedText(), "y");
    ASSERT_EQ(peer().Breaks().size(), 2u);
    EXPECT_TRUE(peer().Breaks()[0].on);
    EXPECT_FALSE(peer().Breaks()[1].on);
    EXPECT_NEAR(static_cast<double>(peer().Breaks()[1].clock - peer().Breaks()[0].clock), settings.instructions_per_tick,
                settings.instructions_per_tick / 50.0);
}

// THR empty interrupts: one on enabling with the register empty, one each
// time a character moves on to the shift register.
TEST_F(SerialTest, TransmitterEmptyInterruptsDriveASend)
{
    PowerOn();
    Line(com(0), 48, 0x03);
    Start(kIrqDriver, 0, 0x02);
    cpu().WriteBlock(Linear(kSegment, kTxBuf), "HELLO", 5);
    SetVar(kTxLen, 5);
    Ticks(3);
    EXPECT_EQ(peer().ReceivedText(), "HELLO");
    EXPECT_EQ(Var(kThreCount), 6);
    const auto& got = peer().Received();
    double t = CharacterClocks(20, 48);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_NEAR(static_cast<double>(got[i].clock - got[i - 1].clock), t, 2);
    Ticks(3);
    EXPECT_EQ(Var(kThreCount), 6);  // an idle transmitter raises nothing more
    Transmit("!");
    Ticks(2);
    EXPECT_EQ(peer().ReceivedText(), "HELLO!");
    EXPECT_EQ(Var(kThreCount), 8);
}

TEST_F(SerialTest, ReceivedDataInterruptPerCharacter)
{
    PowerOn();
    Line(com(1), 48, 0x03);
    Start(kIrqDriver, 1, 0x05);
    Ticks(1);
    peer(1).Send("Hello, world");
    Ticks(3);
    EXPECT_EQ(Received(), "Hello, world");
    EXPECT_EQ(Var(kIrqCount), 12);
    EXPECT_EQ(Var(kLsrCount), 0);
    const auto& sent = peer(1).Sent();
    ASSERT_EQ(sent.size(), 12u);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_NEAR(static_cast<double>(sent[i].clock - sent[i - 1].clock), CharacterClocks(20, 48), 2);

    // With interrupts off for longer than a character, the second
    // character overruns the first: the line status interrupt says so.
    machine->At(machine->Clock() + 10, [this] {
        com(1).Write(kIer, 0x00);
        peer(1).Send("12");
    });
    Ticks(1);
    com(1).Write(kIer, 0x05);
    Ticks(1);
    EXPECT_EQ(Var(kLsrCount), 1);
    EXPECT_EQ(cpu().Read8(Linear(kSegment, kLastLsr)) & kOverrun, kOverrun);
    EXPECT_EQ(Received(12), "2");
}

// Delta bits set on a change (RI only on its trailing edge), cleared by
// reading the MSR; each one raises the modem status interrupt.
TEST_F(SerialTest, ModemStatusDeltas)
{
    PowerOn();
    Start(kIrqDriver, 0, 0x08);
    Ticks(1);
    peer().SetCts(false);
    Ticks(1);
    peer().SetRi(true);
    Ticks(1);
    EXPECT_EQ(Var(kMsrCount), 1);  // RI coming on is no event
    peer().SetRi(false);
    Ticks(1);
    peer().SetLines(true, false, true, false);
    Ticks(1);
    ASSERT_EQ(Var(kMsrCount), 3);
    EXPECT_EQ(cpu().Read8(Linear(kSegment, kMsrLog)), kDsr | kDeltaCts);
    EXPECT_EQ(cpu().Read8(Linear(kSegment, kMsrLog + 1)), kDsr | kTrailingRi);
    EXPECT_EQ(cpu().Read8(Linear(kSegment, kMsrLog + 2)), kCts | kDcd | kDeltaCts | kDeltaDsr | kDeltaDcd);
    EXPECT_EQ(com(0).Read(kMsr), kCts | kDcd);
}

// The BIOS's serial service against the UART: 00h programs it from the
// BIOS's baud table, 01h and 02h wait for the line up to the port's time-out
// (0040:007C, in seconds), 03h reads the status.
class BiosSerialTest : public SerialTest {
protected:
    // Calls int 14h from code at 5000:0000 with interrupts enabled; returns
    // AX afterwards and the ticks the call took.
    uint16_t Int14(uint16_t ax, uint16_t dx, double* ticks = nullptr)
    {
        static const uint8_t code[] = {0xCD, 0x14, 0xE6, 0xE1};
        cpu().WriteBlock(Linear(0x5000, 0), code, sizeof code);
        for (Reg r : {Reg::CS, Reg::DS, Reg::ES, Reg::SS}) cpu().Set(r, 0x5000);
        cpu().Set32(Reg::SP, 0xFFF0);
        cpu().Set32(Reg::IP, 0);
        cpu().Set32(Reg::FLAGS, 0x0202);
        cpu().Set(Reg::AX, ax);
        cpu().Set(Reg::DX, dx);
        uint64_t start = machine->Clock();
        RunResult r = machine->Run();
        EXPECT_TRUE(r.ok()) << r.message;
        if (ticks) *ticks = static_cast<double>(machine->Clock() - start) / settings.instructions_per_tick;
        return cpu().Get(Reg::AX);
    }
};

TEST_F(BiosSerialTest, InitialiseSendReceiveAndStatus)
{
    PowerOn();
    struct Rate {
        uint8_t code;
        uint16_t divisor;
    } rates[] = {{0, 1047}, {1, 768}, {2, 384}, {3, 192}, {4, 96}, {5, 48}, {6, 24}, {7, 12}};
    for (const Rate& r : rates) {
        uint16_t ax = Int14(static_cast<uint16_t>(r.code << 5 | 0x03), 1);
        EXPECT_EQ(com(1).Divisor(), r.divisor);
        EXPECT_EQ(ax, (kThrEmpty | kTransmitterEmpty) << 8 | kCts | kDsr);
    }
    // 2400 baud, even parity, two stop bits, 7 bits.
    Int14(0xBE, 0);
    EXPECT_EQ(com(0).Divisor(), 48);
    EXPECT_EQ(com(0).Lcr(), 0x1E);
    EXPECT_EQ(com(0).Ier(), 0);

    double ticks = 0;
    uint16_t ax = Int14(0x0141, 0, &ticks);
    EXPECT_EQ(ax >> 8, kThrEmpty);  // the character went on to the shift register
    EXPECT_LT(ticks, 0.01);
    Ticks(1);
    EXPECT_EQ(peer().ReceivedText(), "A");
    EXPECT_TRUE(peer().Dtr());
    EXPECT_TRUE(peer().Rts());

    // Receiving waits for the character...
    peer().SendAtTick(machine->Ticks() + 5, "z");
    ax = Int14(0x0200, 0, &ticks);
    EXPECT_EQ(ax, 'z');
    EXPECT_NEAR(ticks, 5, 1);
    EXPECT_FALSE(peer().Rts());  // receiving raises DTR only
    // ...and times out after the port's second.
    ax = Int14(0x0200, 0, &ticks);
    EXPECT_EQ(ax & 0x8000, 0x8000);
    EXPECT_NEAR(ticks, 18.2, 1);
    // A send without CTS times out too; the character stays unsent.
    peer().SetCts(false);
    ax = Int14(0x0142, 0, &ticks);
    EXPECT_EQ(ax & 0x8000, 0x8000);
    EXPECT_NEAR(ticks, 18.2, 1);
    EXPECT_EQ(peer().ReceivedText(), "A");
    // Status: line status and modem status (delta CTS from the change).
    ax = Int14(0x0300, 0);
    EXPECT_EQ(ax, (kThrEmpty | kTransmitterEmpty) << 8 | kDsr);
    peer().SetLines(true, true, true, false);
    ax = Int14(0x0300, 0);
    EXPECT_EQ(ax & 0xFF, kCts | kDsr | kDcd | kDeltaCts | kDeltaDcd);
    // A port in the data area with no UART behind it times out at once.
    cpu().Write16(0x404, 0x3E8);
    ax = Int14(0x0300, 2, &ticks);
    EXPECT_EQ(ax & 0x8000, 0x8000);
}

}  // namespace
}  // namespace pcsim
