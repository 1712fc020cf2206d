// The serial ports against what an 8250/16450 UART on a PC does: the
// divisor and the time a character takes, the interrupt identification and
// its priorities, THR empty and received-data interrupts, overrun, the OUT2
// gate, modem-status deltas, loopback; and the device on the line: scripted
// answers, flow control honoured, the built-in modem.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pcsim/line/demo_host.h"
#include "pcsim/line/phone_book.h"
#include "pcsim/line/telnet.h"
#include "pcsim/machine.h"
#include "pcsim/line/modem.h"
#include "pcsim/chips/pic.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/chips/uart.h"
#include "tests/support/dos/test_ports.h"

extern "C" const unsigned char serial_snippets[], serial_snippets_end[];

namespace pcsim {
namespace {

constexpr uint16_t kSegment = 0x6000;
enum Snippet { kIrqDriver, kPollSend, kIdle };
// The snippets' variables (see snippets.S).
constexpr uint16_t kBase = 0x3000, kIerValue = 0x3002, kRxCount = 0x3004, kThreCount = 0x3006, kIrqCount = 0x3008,
                   kTxPos = 0x300A, kTxLen = 0x300C, kTxReq = 0x300E, kLsrCount = 0x3010, kLastLsr = 0x3012,
                   kMsrCount = 0x3014, kMsrLog = 0x3020, kRxBuf = 0x3100, kTxBuf = 0x3800;

using namespace uart;

class SerialTest : public ::testing::Test {
protected:
    Settings settings;
    std::unique_ptr<Machine> machine;

    // Powers on with the processor waiting in HLT (a snippet started later
    // takes over).
    void PowerOn()
    {
        machine = std::make_unique<Machine>(settings);
        Cpu& c = machine->cpu();
        c.MapPort(TEST_PORT_STOP, nullptr, [&c](uint16_t, uint8_t) { c.RequestStop(); });
        Start(kIdle, 0);
    }
    Cpu& cpu() { return machine->cpu(); }
    Uart& com(int index = 0) { return *machine->serial(index); }
    SerialPeer& peer(int index = 0) { return com(index).peer(); }

    // Programs the divisor and the line control as a driver does.
    void Line(Uart& u, uint16_t divisor, uint8_t lcr)
    {
        u.Write(kLcr, static_cast<uint8_t>(0x80 | lcr));
        u.Write(kData, static_cast<uint8_t>(divisor));
        u.Write(kIer, static_cast<uint8_t>(divisor >> 8));
        u.Write(kLcr, lcr);
    }

    uint16_t Var(uint16_t offset) { return cpu().Read16(Linear(kSegment, offset)); }
    void SetVar(uint16_t offset, uint16_t value) { cpu().Write16(Linear(kSegment, offset), value); }

    void Start(Snippet entry, int port, uint8_t ier = 0)
    {
        if (!machine) PowerOn();
        uint32_t size = static_cast<uint32_t>(serial_snippets_end - serial_snippets);
        cpu().WriteBlock(Linear(kSegment, 0), serial_snippets, size);
        SetVar(kBase, com(port).Base());
        cpu().Write8(Linear(kSegment, kIerValue), ier);
        for (Reg r : {Reg::CS, Reg::DS, Reg::ES, Reg::SS}) cpu().Set(r, kSegment);
        cpu().Set32(Reg::SP, 0xFFF0);
        cpu().Set32(Reg::IP, serial_snippets[2 * entry] | serial_snippets[2 * entry + 1] << 8);
        cpu().Set32(Reg::FLAGS, 0x0002);
    }

    // Adds text to what the driver sends and asks it to send.
    void Transmit(const std::string& text)
    {
        uint16_t length = Var(kTxLen);
        cpu().WriteBlock(Linear(kSegment, static_cast<uint16_t>(kTxBuf + length)), text.data(),
                         static_cast<uint32_t>(text.size()));
        SetVar(kTxLen, static_cast<uint16_t>(length + text.size()));
        SetVar(kTxReq, 1);
    }

    std::string Received(uint16_t from = 0)
    {
        std::string text;
        for (uint16_t i = from; i < Var(kRxCount); ++i)
            text.push_back(static_cast<char>(cpu().Read8(Linear(kSegment, static_cast<uint16_t>(kRxBuf + i)))));
        return text;
    }

    void Ticks(uint32_t n)
    {
        RunResult r = machine->RunTicks(n);
        ASSERT_TRUE(r.ok()) << r.message;
    }

    // The clock units of one character: half bits * divisor / 230400 s.
    double CharacterClocks(int half_bits, uint16_t divisor)
    {
        return half_bits * divisor / 230400.0 * (1193182.0 / 65536.0) * settings.instructions_per_tick;
    }

    uint64_t MarkAt(int value)
    {
        for (const auto& m : machine->Marks())
            if (m.value == value) return m.instruction;
        ADD_FAILURE() << "no mark " << value;
        return 0;
    }
};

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

TEST_F(SerialTest, ScriptedAnswerToWhatTheProgramSent)
{
    PowerOn();
    Line(com(0), 96, 0x03);
    peer().Reply("ATZ\r", "\r\nOK\r\n");
    peer().Reply("ATI\r", "X", 2.0, true);
    Start(kIrqDriver, 0, 0x03);
    Ticks(1);
    Transmit("ATZ\r");
    Ticks(6);
    EXPECT_EQ(Received(), "\r\nOK\r\n");
    // The answer starts when the trigger's last character has arrived.
    double t = CharacterClocks(20, 96);
    EXPECT_NEAR(static_cast<double>(peer().Sent()[0].clock - peer().Received().back().clock), t, 2);

    // A delayed answer, given once.
    Transmit("ATI\r");
    Ticks(6);
    uint64_t asked = peer().Received().back().clock;
    EXPECT_EQ(Received(6), "X");
    EXPECT_NEAR(static_cast<double>(peer().Sent().back().clock - asked), 2.0 * settings.instructions_per_tick + t, 2);
    Transmit("ATI\r");
    Ticks(6);
    EXPECT_EQ(Received(6), "X");
    // ATZ again answers again.
    Transmit("ATZ\r");
    Ticks(6);
    EXPECT_EQ(Received(7), "\r\nOK\r\n");
}

TEST_F(SerialTest, ScriptOfTheDevice)
{
    PowerOn();
    Line(com(0), 12, 0x03);
    std::string error;
    EXPECT_TRUE(peer().LoadScript("# a device\n"
                                  "reply hello\\r=hi there\\r\\n\n"
                                  "reply-delay 1\n"
                                  "reply x\\=1=\\x41\\x42\n"
                                  "at 3 dcd on\n"
                                  "at 4 send RING\\r\\n\n"
                                  "flow xon\n",
                                  &error))
        << error;
    Start(kIrqDriver, 0, 0x03);
    Ticks(2);
    EXPECT_FALSE(peer().Dcd());
    Transmit("hello\r");
    Ticks(4);
    EXPECT_TRUE(peer().Dcd());
    EXPECT_EQ(Received(), "hi there\r\nRING\r\n");
    Transmit("x=1");
    Ticks(3);
    EXPECT_EQ(Received(16), "AB");

    struct Bad {
        const char* script;
        const char* message;
    } bad[] = {
        {"send ok\nbogus\n", "line 2: unknown command 'bogus'"},
        {"reply nothing\n", "line 1: a reply needs TRIGGER=ANSWER"},
        {"reply a=\\q\n", "line 1: bad escape in 'a=\\q'"},
        {"at x send a\n", "line 1: 'at' needs a tick number"},
        {"dcd maybe\n", "line 1: dcd takes on or off"},
        {"flow both\n", "line 1: flow takes rts, xon or none"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(peer().LoadScript(b.script, &error)) << b.script;
        EXPECT_EQ(error, b.message);
    }
}

// A device set to 1200 8N1 hears nothing sensible from a port set to 2400
// or to 7E1, and what it sends there arrives with framing errors.
TEST_F(SerialTest, DeviceAtAFixedRateGarblesAMismatchedLine)
{
    PowerOn();
    Uart& u = com(0);
    std::string error;
    ASSERT_TRUE(peer().LoadScript("line 1200,8N1\nreply ATZ\\r=OK\n", &error)) << error;
    struct Case {
        uint16_t divisor;
        uint8_t lcr;
        bool matches;
    } cases[] = {{48, 0x03, false}, {96, 0x1A, false}, {96, 0x03, true}, {95, 0x03, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor * 256 + c.lcr);
        Line(u, c.divisor, c.lcr);
        u.Read(kLsr);
        u.Read(kData);
        size_t before = peer().Received().size();
        for (char ch : std::string("ATZ\r")) {
            while (!(u.Read(kLsr) & kThrEmpty)) Ticks(1);
            u.Write(kData, static_cast<uint8_t>(ch));
        }
        Ticks(2);
        ASSERT_EQ(peer().Received().size(), before + 4);
        EXPECT_EQ(peer().Received().back().garbled, !c.matches);
        EXPECT_EQ(peer().LineMatches(), c.matches);
        if (c.matches) {
            EXPECT_EQ(u.Read(kLsr) & (kDataReady | kFramingError), kDataReady);
            EXPECT_EQ(u.Read(kData), 'K');  // the second of "OK" overran the first
        } else {
            peer().Send("?");
            Ticks(1);
            EXPECT_EQ(u.Read(kLsr) & (kDataReady | kFramingError), kDataReady | kFramingError);
        }
    }
    double baud = 0;
    uint8_t format = 0;
    EXPECT_TRUE(SerialPeer::ParseLineFormat("300,7E2", &baud, &format));
    EXPECT_EQ(baud, 300);
    EXPECT_EQ(format, 0x1E);
    EXPECT_FALSE(SerialPeer::ParseLineFormat("1200,9N1", &baud, &format));
    EXPECT_FALSE(SerialPeer::ParseLineFormat("8N1", &baud, &format));
}

// A device that honours RTS stops after the character on the line while
// the program holds RTS low; one that honours XON/XOFF stops after XOFF.
TEST_F(SerialTest, DeviceHonoursFlowControl)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (bool xon : {false, true}) {
        SCOPED_TRACE(xon ? "XON/XOFF" : "RTS");
        machine.reset();
        PowerOn();
        Line(com(0), 96, 0x03);
        if (xon) peer().HonourXonXoff(true);
        else peer().HonourRts(true);
        Start(kIrqDriver, 0, 0x03);
        Ticks(1);
        peer().Send(text);
        Ticks(2);
        if (xon) {
            Transmit("\x13");
            ASSERT_TRUE(machine->RunUntil([&] { return !peer().Received().empty(); }).ok());
        } else {
            com(0).Write(kMcr, kDtr | kOut2);
        }
        EXPECT_TRUE(peer().Held());
        size_t stopped_at = peer().Sent().size();
        EXPECT_GT(stopped_at, 5u);
        EXPECT_LT(stopped_at, text.size());
        Ticks(10);
        EXPECT_LE(peer().Sent().size(), stopped_at + 1);  // the character already on the line
        if (xon) Transmit("\x11");
        else com(0).Write(kMcr, kDtr | kRts | kOut2);
        Ticks(12);
        EXPECT_FALSE(peer().Held());
        EXPECT_EQ(Received(), text);
    }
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

class ModemTest : public SerialTest {
protected:
    uint16_t seen_ = 0;
    void SetUp() override
    {
        settings.serial_peers[0] = Settings::SerialPeerKind::Modem;
        PowerOn();
        Line(com(0), 96, 0x03);
        Start(kIrqDriver, 0, 0x03);
        Ticks(1);
    }
    ModemResponder& modem() { return *peer().modem(); }
    // Sends a line and returns what came back within `ticks`.
    std::string Say(const std::string& text, uint32_t ticks = 6)
    {
        Transmit(text);
        Ticks(ticks);
        std::string got = Received(seen_);
        seen_ = Var(kRxCount);
        return got;
    }
};

TEST_F(ModemTest, AnswersCommandsDialsAndHangsUp)
{
    EXPECT_TRUE(peer().Cts());
    EXPECT_TRUE(peer().Dsr());
    EXPECT_FALSE(peer().Dcd());
    EXPECT_EQ(Say("ATZ\r"), "ATZ\r\r\nOK\r\n");
    EXPECT_EQ(Say("at e1 v1\r"), "at e1 v1\r\r\nOK\r\n");
    EXPECT_EQ(Say("ATS0?\r"), "ATS0?\r\r\n000\r\n\r\nOK\r\n");
    EXPECT_EQ(Say("ATE0S12=25\r"), "ATE0S12=25\r\r\nOK\r\n");
    EXPECT_EQ(Say("AT&F\r"), "\r\nOK\r\n");  // no echo while the line came in
    EXPECT_EQ(modem().Register(12), 50);
    EXPECT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say("ATQ0\r"), "\r\nOK\r\n");
    EXPECT_EQ(Say("ATG\r"), "\r\nERROR\r\n");
    EXPECT_EQ(Say("ATDT 555-1234\r", 30), "");
    EXPECT_EQ(Say("", 20), "\r\nCONNECT 1200\r\n");
    EXPECT_EQ(modem().LastNumber(), "555-1234");
    EXPECT_TRUE(peer().Dcd());
    EXPECT_EQ(com(0).Read(kMsr) & kDcd, kDcd);
    EXPECT_EQ(modem().state(), ModemResponder::State::Online);

    // On line, text goes to the far end; "+++" right after it is data.
    EXPECT_EQ(Say("hello+++", 30), "");
    EXPECT_EQ(modem().state(), ModemResponder::State::Online);
    // After a quiet second, "+++" and a quiet second: back to commands.
    EXPECT_EQ(Say("+++", 30), "\r\nOK\r\n");
    EXPECT_EQ(modem().state(), ModemResponder::State::Command);
    EXPECT_TRUE(peer().Dcd());
    EXPECT_EQ(Say("ATH\r"), "\r\nOK\r\n");
    EXPECT_FALSE(peer().Dcd());
    EXPECT_EQ(com(0).Read(kMsr) & (kDcd | kDeltaDcd), kDeltaDcd);

    modem().settings().dial_result = Settings::DialResult::NoCarrier;
    EXPECT_EQ(Say("ATDT5\r", 50), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(peer().Dcd());
    modem().settings().dial_result = Settings::DialResult::Busy;
    EXPECT_EQ(Say("ATV0DT5\r", 50), "7\r");
    EXPECT_EQ(Say("ATZ\r"), "\r\nOK\r\n");  // reset: words again...
    EXPECT_EQ(Say("AT\r"), "AT\r\r\nOK\r\n");  // ...and echo
    EXPECT_EQ(modem().Commands().back(), "");
    EXPECT_EQ(modem().Commands()[modem().Commands().size() - 2], "Z");
}

TEST_F(ModemTest, DialAbandonedByAKeyAndCallEndedByDtr)
{
    EXPECT_EQ(Say("ATD123\r", 10), "ATD123\r");
    EXPECT_EQ(Say("x", 5), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem().state(), ModemResponder::State::Command);
    EXPECT_EQ(Say("ATD123\r", 50), "ATD123\r\r\nCONNECT 1200\r\n");
    ASSERT_TRUE(peer().Dcd());
    // Dropping DTR hangs up.
    com(0).Write(kMcr, kRts | kOut2);
    Ticks(3);
    EXPECT_FALSE(peer().Dcd());
    EXPECT_EQ(modem().state(), ModemResponder::State::Command);
    EXPECT_EQ(Received(seen_), "\r\nNO CARRIER\r\n");
}
TEST_F(ModemTest, RingAndAnswer)
{
    modem().Ring();
    Ticks(6);
    EXPECT_EQ(Received(), "\r\nRING\r\n");
    seen_ = Var(kRxCount);
    EXPECT_EQ(Var(kIrqCount) > 0, true);
    EXPECT_EQ(com(0).Read(kMsr) & kTrailingRi, 0);  // the pulse is still on
    Ticks(40);
    EXPECT_EQ(com(0).Read(kMsr) & (kRi | kTrailingRi), kTrailingRi);
    EXPECT_EQ(Say("ATA\r", 50), "ATA\r\r\nCONNECT 1200\r\n");
    EXPECT_TRUE(peer().Dcd());
    EXPECT_EQ(Say("hi", 3), "");  // on line nothing is echoed...
    modem().settings().remote_echo = true;
    EXPECT_EQ(Say("there", 3), "there");  // ...unless the far end does it
    modem().DropCarrier();
    Ticks(3);
    EXPECT_EQ(Received(seen_), "\r\nNO CARRIER\r\n");
    seen_ = Var(kRxCount);
    EXPECT_EQ(Say("ATA\r", 5), "ATA\r\r\nNO CARRIER\r\n");  // nobody calling
}


// A TCP server on the loopback interface (a port the system chooses), for
// the modem's calls to real hosts.
class LoopbackServer {
public:
    LoopbackServer()
    {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 4) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            ADD_FAILURE() << "no loopback server";
        port = ntohs(a.sin_port);
    }
    ~LoopbackServer()
    {
        if (client_ >= 0) close(client_);
        if (listen_ >= 0) close(listen_);
    }
    // A port nobody listens on: bound, never listening.
    static int RefusedPort(int* keep)
    {
        *keep = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bind(*keep, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(*keep, reinterpret_cast<sockaddr*>(&a), &length);
        return ntohs(a.sin_port);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    bool Accept()
    {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return false;
        client_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }
    void Send(const std::string& bytes) { ASSERT_EQ(send(client_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
    // What has come, waiting up to `wait_ms` for `count` bytes.
    std::string Receive(size_t count, int wait_ms = 1000)
    {
        std::string got;
        char buffer[4096];
        while (got.size() < count) {
            pollfd p{client_, POLLIN, 0};
            if (poll(&p, 1, wait_ms) != 1) break;
            ssize_t n = recv(client_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // The modem closed its end (waits up to a second).
    bool Closed()
    {
        char b;
        pollfd p{client_, POLLIN, 0};
        return poll(&p, 1, 1000) == 1 && recv(client_, &b, 1, 0) == 0;
    }
    void Close()
    {
        close(client_);
        client_ = -1;
    }
    int port = 0;

private:
    int listen_ = -1;
    int client_ = -1;
};

class ModemNetworkTest : public ModemTest {
protected:
    LoopbackServer server;
    // Dials the server: CONNECT and the server has the call.
    void Call()
    {
        ASSERT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
        ASSERT_EQ(Say("ATDT" + server.Address() + "\r", 50), "\r\nCONNECT 1200\r\n");
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(peer().Dcd());
    }
};

TEST_F(ModemNetworkTest, TextBothWaysAndTheHostHangingUp)
{
    Call();
    server.Send("Hello from the host\r\n");
    EXPECT_EQ(Say("", 10), "Hello from the host\r\n");
    EXPECT_EQ(Say("typed\r", 5), "");
    EXPECT_EQ(server.Receive(7), std::string("typed\r\0", 7));  // CR NUL: the host has not asked for binary
    // The host closes: DCD off, NO CARRIER, command state.
    server.Close();
    EXPECT_EQ(Say("", 5), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(peer().Dcd());
    EXPECT_EQ(com(0).Read(kMsr) & kDcd, 0);
    EXPECT_EQ(modem().state(), ModemResponder::State::Command);
}

TEST_F(ModemNetworkTest, TelnetNegotiationIsAnsweredAndNeverReachesTheProgram)
{
    Call();
    using namespace telnet;
    auto bytes = [](std::initializer_list<int> list) {
        std::string s;
        for (int b : list) s.push_back(static_cast<char>(b));
        return s;
    };
    // The host offers echo and suppress-go-ahead, asks for the terminal
    // type (24), sends a subnegotiation and a doubled FFh in its text.
    server.Send(bytes({kIac, kWill, kEcho, kIac, kDo, 24, kIac, kWill, kSuppressGoAhead}) + "login: " +
                bytes({kIac, kSb, 24, 1, kIac, kSe, kIac, kIac}) + "ok");
    EXPECT_EQ(Say("", 10), "login: \xFFok");
    EXPECT_EQ(server.Receive(9), bytes({kIac, kDo, kEcho, kIac, kWont, 24, kIac, kDo, kSuppressGoAhead}));
    // FFh from the program goes out doubled.
    EXPECT_EQ(Say("a\xFF" "b", 5), "");
    EXPECT_EQ(server.Receive(4), bytes({'a', kIac, kIac, 'b'}));
}

TEST_F(ModemNetworkTest, EscapeAndHangUpCloseTheConnection)
{
    Call();
    EXPECT_EQ(Say("", 25), "");
    EXPECT_EQ(Say("+++", 30), "\r\nOK\r\n");
    EXPECT_EQ(server.Receive(3), "+++");  // the escape is data for the host too
    EXPECT_TRUE(peer().Dcd());
    EXPECT_EQ(Say("ATH\r"), "\r\nOK\r\n");
    EXPECT_FALSE(peer().Dcd());
    EXPECT_TRUE(server.Closed());
}

TEST_F(ModemNetworkTest, RefusedPortsUnknownHostsAndThePhoneBook)
{
    int keep = -1;
    int refused = LoopbackServer::RefusedPort(&keep);
    ASSERT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say("ATDT127.0.0.1:" + std::to_string(refused) + "\r", 50), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(peer().Dcd());
    EXPECT_EQ(Say("ATDTno-such-host.invalid:23\r", 50), "\r\nNO CARRIER\r\n");
    close(keep);
    // A number of the phone book dials its host, however it is spaced.
    std::string error;
    ASSERT_TRUE(ParsePhoneBook("# test\n\n555-1212 " + server.Address() + "\n", &modem().settings().phonebook, &error)) << error;
    EXPECT_EQ(Say("ATDT 555 1212\r", 50), "\r\nCONNECT 1200\r\n");
    EXPECT_TRUE(server.Accept());
    EXPECT_FALSE(ParsePhoneBook("555-1212\n", &modem().settings().phonebook, &error));
    EXPECT_FALSE(ParsePhoneBook("555-1212 host-without-port\n", &modem().settings().phonebook, &error));
}

// A host that sends far more than the line carries: the characters come
// at the line's rate (1200 baud: 120 a second, 6.6 a tick), none while
// the program holds the modem off, and in the end every one of them.
TEST_F(ModemNetworkTest, AFastHostIsPacedAndHeldOffWithoutLoss)
{
    Call();
    std::string flood;
    for (int i = 0; i < 60; ++i) flood += "line " + std::to_string(100 + i) + " of the flood\r\n";  // 1140 bytes
    server.Send(flood);
    Ticks(10);
    std::string got = Received(seen_);
    EXPECT_GE(got.size(), 60u);
    EXPECT_LE(got.size(), 70u);
    struct Hold { const char* how; std::function<void()> off, on; };
    const Hold holds[] = {
        {"RTS", [&] { com(0).Write(kMcr, kDtr | kOut2); }, [&] { com(0).Write(kMcr, kDtr | kRts | kOut2); }},
        {"XOFF", [&] { Transmit("\x13"); }, [&] { Transmit("\x11"); }},
    };
    for (const auto& hold : holds) {
        hold.off();
        Ticks(2);  // the character on the line still comes
        size_t held = Received(seen_).size();
        Ticks(20);
        EXPECT_EQ(Received(seen_).size(), held) << hold.how;
        hold.on();
        Ticks(10);
        EXPECT_GT(Received(seen_).size(), held + 50) << hold.how;
    }
    Ticks(200);
    EXPECT_EQ(Received(seen_), flood);
    EXPECT_EQ(server.Receive(1, 100), "") << "flow control bytes are the modem's, not the host's";
}

TEST_F(ModemTest, TheDemoHostGreetsEchoesAndHangsUp)
{
    ASSERT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say("ATDT555-0100\r", 120), "\r\nCONNECT 1200\r\n" + DemoHost::Greeting() + DemoHost::Menu());
    EXPECT_EQ(Say("2\r", 60), "2\r\n\r\nType lines and they come back; an empty line ends.\r\n");
    EXPECT_EQ(Say("hi\r", 30), "hi\r\nYou typed: hi\r\n");
    EXPECT_EQ(Say("\r", 60), "\r\n" + DemoHost::Menu());
    EXPECT_EQ(Say("3\r", 30), "3\r\n\r\nGoodbye.\r\n\r\nNO CARRIER\r\n");
    EXPECT_FALSE(peer().Dcd());
}

// The telnet client alone: each option answered once, as it changes;
// commands split across reads; a CR NUL from a host not in binary is CR.
TEST(TelnetClient, AnswersOnlyWhatChangesAndKeepsTheData)
{
    using namespace telnet;
    auto b = [](std::initializer_list<int> list) {
        std::string s;
        for (int x : list) s.push_back(static_cast<char>(x));
        return s;
    };
    struct Step { std::string from_host, data, reply; };
    const Step steps[] = {
        {b({kIac, kWill, kEcho}), "", b({kIac, kDo, kEcho})},
        {b({kIac, kWill, kEcho}), "", ""},                         // already on: no answer
        {b({kIac, kDo, kBinary, kIac, kDo, kBinary}), "", b({kIac, kWill, kBinary})},
        {b({kIac, kWill, 31, kIac, kDo, 31}), "", b({kIac, kDont, 31, kIac, kWont, 31})},
        {"a\r" + b({0}) + "b", "a\rb", ""},                       // CR NUL is a bare CR
        {b({kIac}), "", ""},                                        // a command split over two reads
        {b({kWont, kEcho}) + "x", "x", b({kIac, kDont, kEcho})},
        {b({kIac, kWill, kBinary}) + "\r" + b({0}), "\r" + b({0}), b({kIac, kDo, kBinary})},  // binary: NUL kept
        {b({kIac, 241, kIac, kSb, 31, 0, 80, kIac, kSe}) + "y", "y", ""},  // NOP, a subnegotiation
    };
    TelnetClient client;
    // Before binary, the program's CR goes out as CR NUL; FFh is doubled.
    EXPECT_EQ(client.ToHost(b({'a', '\r', kIac})), b({'a', '\r', 0, kIac, kIac}));
    for (size_t i = 0; i < std::size(steps); ++i) {
        std::string data, reply;
        client.FromHost(steps[i].from_host, &data, &reply);
        EXPECT_EQ(data, steps[i].data) << "step " << i;
        EXPECT_EQ(reply, steps[i].reply) << "step " << i;
    }
    EXPECT_TRUE(client.WeDo(kBinary));
    EXPECT_FALSE(client.HostDoes(kEcho));
    EXPECT_EQ(client.ToHost(b({1, kIac, kIac, '\r', 2})), b({1, kIac, kIac, kIac, kIac, '\r', 2}));
}

}  // namespace
}  // namespace pcsim
