// What sits at the far end of a serial line, seen through the UART: the
// scriptable device (scripted answers, a script file, a fixed rate, flow
// control honoured) and the built-in modem (commands, dialling, ringing,
// real hosts over TCP with telnet, the demo host).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pcsim/chips/pic.h"
#include "pcsim/line/demo_host.h"
#include "pcsim/line/device_script.h"
#include "pcsim/line/modem.h"
#include "pcsim/line/phone_book.h"
#include "pcsim/line/tcp_line.h"
#include "pcsim/line/telnet.h"
#include "tests/pcsim/chips/host/serial_fixture.h"

namespace pcsim {
namespace {

// A device script parsed and, when the language takes it, carried out.
bool RunScript(SerialPeer& peer, const std::string& text, std::string* error)
{
    DeviceScript script;
    if (!script.Parse(text, error)) return false;
    script.RunOn(peer);
    return true;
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
    EXPECT_TRUE(RunScript(peer(), "# a device\n"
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
        EXPECT_FALSE(RunScript(peer(), b.script, &error)) << b.script;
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
    ASSERT_TRUE(RunScript(peer(), "line 1200,8N1\nreply ATZ\\r=OK\n", &error)) << error;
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
    EXPECT_TRUE(ParseLineFormat("300,7E2", &baud, &format));
    EXPECT_EQ(baud, 300);
    EXPECT_EQ(format, 0x1E);
    EXPECT_FALSE(ParseLineFormat("1200,9N1", &baud, &format));
    EXPECT_FALSE(ParseLineFormat("8N1", &baud, &format));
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

// Numbers too long for any register: the command is refused, and no
// register is reached by the number wrapping round (2^32 + 5 would be S5).
TEST_F(ModemTest, NumbersPastAnyRegisterAreAnError)
{
    EXPECT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    struct Case {
        const char* command;
        const char* answer;
    };
    const Case cases[] = {
        {"ATS4294967301=7\r", "\r\nERROR\r\n"},
        {"ATS5=4294967303\r", "\r\nERROR\r\n"},
        {"ATE99999999999999999999\r", "\r\nOK\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Say(c.command), c.answer);
        EXPECT_EQ(modem().Register(5), 8);
    }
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
    int Client() const { return client_; }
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

// The phone book's lines: spaces in a number do not count, a number
// listed twice is refused, and a directory is not a phone book.
TEST(PhoneBook, LinesNumbersAndDuplicates)
{
    struct Case {
        const char* text;
        bool ok;
        const char* number;  // plain form, when ok
        const char* error;   // part of the message, when not
    };
    const Case cases[] = {
        {"555 3333 127.0.0.1:23\n", true, "5553333", ""},
        {"(555) 12-34 host:telnet\n", true, "5551234", ""},
        {"# none\n\n555-1212 a:1\n5551212 b:2\n", false, "", "line 4: 5551212 is already on line 3"},
        {"555-1212\n", false, "", "line 1"},
        {"555-1212 host-without-port\n", false, "", "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::map<std::string, std::string> book;
        std::string error;
        EXPECT_EQ(ParsePhoneBook(c.text, &book, &error), c.ok) << error;
        if (c.ok) EXPECT_EQ(book.count(c.number), 1u);
        else EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::map<std::string, std::string> book;
    std::string error;
    EXPECT_FALSE(LoadPhoneBook("/tmp", &book, &error));
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
}

// The book's entry for the demo host's number wins over the demo host.
TEST_F(ModemNetworkTest, ThePhoneBookCanTakeTheDemoHostsNumber)
{
    std::string error;
    ASSERT_TRUE(ParsePhoneBook("555-0100 " + server.Address() + "\n", &modem().settings().phonebook, &error)) << error;
    ASSERT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say("ATDT555-0100\r", 50), "\r\nCONNECT 1200\r\n");
    EXPECT_TRUE(server.Accept());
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

// A host that floods: the modem reads no more than its buffer holds and
// leaves the rest to TCP, which holds the host; what reaches the program is
// the flood in order.  The host sends from a thread of its own, as fast as
// the connection takes it.
TEST_F(ModemNetworkTest, AFloodingHostIsHeldByTcpAndLosesNothing)
{
    Call();
    std::string flood;
    // Far more than the sockets buffer between them (a few megabytes).
    for (int i = 0; flood.size() < 32 * 1024 * 1024; ++i) flood += "flood line " + std::to_string(100000 + i) + "\r\n";
    std::atomic<size_t> sent{0};
    std::atomic<bool> stop{false};
    int fd = server.Client();
    std::thread host([&] {
        while (!stop && sent < flood.size()) {
            ssize_t n = send(fd, flood.data() + sent, flood.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
            else usleep(1000);
        }
    });
    // The host's thread starts in real time and the machine's ticks take
    // next to none: the machine runs on once the host's first bytes are
    // on their way.
    for (int i = 0; i < 5000 && sent == 0; ++i) usleep(1000);
    usleep(20000);
    for (int i = 0; i < 20; ++i) {
        Ticks(10);
        EXPECT_LE(peer().SendPending(), 8u) << "the line's queue holds a few characters, no more";
    }
    size_t got = Received(seen_).size();
    EXPECT_GT(got, 1000u);
    Ticks(20);
    EXPECT_LT(sent.load(), flood.size()) << "the host is held off, not read into memory";
    stop = true;
    host.join();
    EXPECT_EQ(Received(seen_), flood.substr(0, Received(seen_).size()));
}

// Hanging up drops what the modem holds of the call: the escape's OK and
// the hang-up's OK come at once, and nothing of the old call follows.
TEST_F(ModemNetworkTest, HangingUpDiscardsWhatTheCallLeftQueued)
{
    Call();
    server.Send(std::string(6000, 'q'));
    // The program is quiet for the escape's guard time while the call's
    // text keeps coming; in command state it stops at once.
    Ticks(25);
    ASSERT_FALSE(Received(seen_).empty());
    seen_ = Var(kRxCount);
    std::string escape = Say("+++", 30);
    ASSERT_GE(escape.size(), 6u);
    EXPECT_EQ(escape.substr(escape.size() - 6), "\r\nOK\r\n");
    EXPECT_EQ(escape.find_first_not_of('q'), escape.size() - 6);
    EXPECT_EQ(Say("ATH\r", 10), "\r\nOK\r\n");
    EXPECT_FALSE(peer().Dcd());
    EXPECT_EQ(Say("", 60), "") << "nothing of the old call after the hang-up";
    EXPECT_EQ(Say("AT\r", 5), "\r\nOK\r\n");
}

// What a number reaches: nothing (NO CARRIER, with the dial result that
// the shell and the standalone modem use), a host however it is written
// (spaces around it, the port by service name), or a command line too
// long for the modem's buffer (ERROR).
TEST_F(ModemNetworkTest, NumbersThatReachNothingGetNoCarrier)
{
    modem().settings().dial_result = Settings::DialResult::NoCarrier;
    ASSERT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    struct Case {
        std::string command, answer;
    };
    const Case cases[] = {
        {"ATDT\r", "\r\nNO CARRIER\r\n"},
        {"ATDT555-0199\r", "\r\nNO CARRIER\r\n"},
        {"ATDTlocalhost:no-such-service\r", "\r\nNO CARRIER\r\n"},
        {"ATDT" + std::string(250, '5') + "\r", "\r\nNO CARRIER\r\n"},
        {"ATDT" + std::string(260, '5') + "\r", "\r\nERROR\r\n"},
        {"ATDT host with spaces:23\r", "\r\nNO CARRIER\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.substr(0, 40));
        EXPECT_EQ(Say(c.command, 60 + static_cast<uint32_t>(c.command.size()) / 6), c.answer);
        EXPECT_FALSE(peer().Dcd());
    }
    EXPECT_EQ(Say("ATDT " + server.Address() + "  \r", 60), "\r\nCONNECT 1200\r\n");
    EXPECT_TRUE(server.Accept());
}

// A host that never answers: with the machine left running while the call
// is made (as in the shell), the program goes on and a key abandons the
// call.  The host is a listener whose queue of connections is full, so
// the handshake never completes.
TEST_F(ModemNetworkTest, AHostThatNeverAnswersHoldsUpNothing)
{
    // A listener of its own with no room in its queue: once the queue
    // holds one connection, the handshakes of the rest are never answered.
    int host = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(host, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(host, 0), 0);
    ASSERT_EQ(getsockname(host, reinterpret_cast<sockaddr*>(&a), &length), 0);
    int keep[4];
    for (int& k : keep) {
        k = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(k, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    usleep(200000);
    modem().settings().wait_for_host = false;
    modem().settings().answer_ms = 3000;
    ASSERT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say("ATDT127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "\r", 40), "");
    // The machine runs on while the host is silent.
    for (int i = 0; i < 5; ++i) {
        usleep(100000);
        EXPECT_EQ(Say("", 10), "");
    }
    EXPECT_EQ(modem().state(), ModemResponder::State::Dialing);
    EXPECT_EQ(Say("x", 5), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem().state(), ModemResponder::State::Command);
    for (int k : keep) close(k);
    close(host);
}

// A host that takes nothing: what the program sends waits in the line,
// never the sender; once the host reads, it comes through in order.
TEST(TcpLineTest, WritesNeverWaitForTheHost)
{
    LoopbackServer server;
    std::unique_ptr<TcpLine> line;
    std::string message;
    ASSERT_EQ(TcpLine::Open("127.0.0.1", std::to_string(server.port), 2000, &line, &message), TcpLine::Outcome::Connected)
        << message;
    ASSERT_TRUE(server.Accept());
    std::string chunk(1024, 'w');
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread writer([&line, chunk, done] {
        for (int i = 0; i < 64 * 1024; ++i) line->Write(chunk);  // 64 MB, far past what the sockets hold
        *done = true;
    });
    for (int i = 0; i < 100 && !*done; ++i) usleep(100000);
    ASSERT_TRUE(*done) << "a write waited for a host that does not read";
    writer.join();
    EXPECT_GT(line->WritePending(), 0u);
    EXPECT_LE(line->WritePending(), TcpLine::kUnsentLimit);
    std::string got;
    for (int i = 0; i < 2000 && line->WritePending() > 0; ++i) {
        got += server.Receive(1 << 20, 10);
        std::string ignored;
        line->Read(&ignored, 4096);
    }
    EXPECT_EQ(line->WritePending(), 0u);
    got += server.Receive(1 << 30, 100);
    EXPECT_EQ(got.find_first_not_of('w'), std::string::npos);
    EXPECT_GE(got.size(), TcpLine::kUnsentLimit);
}

TEST_F(ModemTest, TheDemoHostGreetsEchoesAndHangsUp)
{
    ASSERT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    // No answer to the question of the cursor: the plain menu.
    EXPECT_EQ(Say("ATDT555-0100\r", 150),
              "\r\nCONNECT 1200\r\n" + DemoHost::Greeting() + DemoHost::Question() + DemoHost::Menu());
    EXPECT_EQ(Say("2\r", 60), "2\r\n\r\nType lines and they come back; an empty line ends.\r\n");
    EXPECT_EQ(Say("hi\r", 30), "hi\r\nYou typed: hi\r\n");
    EXPECT_EQ(Say("\r", 60), "\r\n" + DemoHost::Menu());
    EXPECT_EQ(Say("3\r", 30), "3\r\n\r\nGoodbye.\r\n\r\nNO CARRIER\r\n");
    EXPECT_FALSE(peer().Dcd());
}

// A terminal that reports its cursor gets the menu in colour, then and
// after each choice; the report (and its CR) is neither echoed nor typed,
// and what only looks like one at first is typed after all.
TEST_F(ModemTest, TheDemoHostDrawsInColourForATerminalThatAnswers)
{
    ASSERT_EQ(Say("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say("ATDT555-0100\r", 60), "\r\nCONNECT 1200\r\n" + DemoHost::Greeting() + DemoHost::Question());
    EXPECT_EQ(Say("\x1b[05;01R\r", 200), DemoHost::ColourMenu());
    EXPECT_EQ(Say("\x1b[5x\r", 200), "[5x\r\n" + DemoHost::ColourMenu());
    EXPECT_EQ(Say("\x1b[7;1R1\r", 250),
              "1\r\n\r\nThis host lives inside the emulated PC's modem. It needs no\r\n"
              "network: dial 555-0100 and it answers.\r\n" + DemoHost::ColourMenu());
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
