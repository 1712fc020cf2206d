// The serial driver seen from outside the emulated PC: SERFIX.COM
// (serial_fixture.h) runs the driver's operations when asked, and the tests
// look at the UART, the 8259, the vector table, DOS's memory blocks and the
// device at the other end of the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/machine.h"
#include "pcsim/line/device_script.h"
#include "pcsim/line/modem.h"
#include "pcsim/chips/pic.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/chips/uart.h"
#include "runtime/serial/serial_port.h"
#include "tests/support/host/host_test.h"
#include "tests/runtime/serial/guest/serial_fixture.h"

namespace {

using pcsim::Machine;
using pcsim::Settings;
namespace fx = serial_fixture;

constexpr uint8_t kXon = 0x11, kXoff = 0x13;

// A machine running the fixture, and the commands it takes.
class SerialFixture {
public:
    // Queues `copies` runs of the fixture and attaches to the first.
    explicit SerialFixture(const Settings& settings = Settings(), int copies = 1) : machine_(settings)
    {
        for (int i = 0; i < copies; ++i) machine_.dos().AddProgram(hosttest::ProgramPath("SERFIX.COM"));
        Attach(0);
    }

    // Runs the machine until run `index` of the fixture waits for commands;
    // the commands go to that run from then on.
    void Attach(size_t index)
    {
        pcsim::RunResult run = machine_.RunUntil([&] {
            const auto& programs = machine_.dos().Programs();
            return programs.size() > index && programs[index].started && programs[index].psp != 0;
        });
        ASSERT_TRUE(run.ok()) << run.message;
        psp_ = machine_.dos().Programs().at(index).psp;
        record_ = 0;
        std::vector<char> image(0x10000);
        machine_.cpu().ReadBlock(pcsim::Linear(psp_, 0), image.data(), 0x10000);
        for (size_t i = 0x100; i + 8 < image.size(); ++i) {
            if (std::memcmp(&image[i], "SERIALFX", 8) == 0) {
                record_ = pcsim::Linear(psp_, static_cast<uint16_t>(i));
                break;
            }
        }
        ASSERT_NE(0u, record_) << "the fixture's record is not in its segment";
        run = machine_.RunUntil([&] { return Field16(offsetof(fx::Record, ready)) == 1; });
        ASSERT_TRUE(run.ok()) << run.message;
        port_ = pcsim::Linear(psp_, Field16(offsetof(fx::Record, port_record)));
    }

    Machine& machine() { return machine_; }
    uint16_t psp() const { return psp_; }
    pcsim::Uart& uart(int index) { return *machine_.serial(index); }
    pcsim::SerialPeer& peer(int index = 0) { return *machine_.serial_peer(index); }

    // Runs one command; returns its result.
    int16_t Do(fx::Command command, int16_t argument = 0, const std::string& text = "")
    {
        machine_.cpu().WriteBlock(record_ + offsetof(fx::Record, text), text.data(), static_cast<uint32_t>(text.size()));
        SetField16(offsetof(fx::Record, text_length), static_cast<uint16_t>(text.size()));
        SetField16(offsetof(fx::Record, argument), static_cast<uint16_t>(argument));
        uint16_t sequence = Field16(offsetof(fx::Record, sequence));
        SetField16(offsetof(fx::Record, command), command);
        pcsim::RunResult run = machine_.RunUntil([&] { return Field16(offsetof(fx::Record, sequence)) != sequence; });
        EXPECT_TRUE(run.ok()) << run.message;
        return static_cast<int16_t>(Field16(offsetof(fx::Record, result)));
    }
    int16_t Open(const std::string& text) { return Do(fx::kOpen, 0, text); }
    void Close() { Do(fx::kClose); }
    int16_t InputCount() { return Do(fx::kInputCount); }
    std::string Read(int16_t n)
    {
        Do(fx::kRead, n);
        std::string text(Field16(offsetof(fx::Record, text_length)), '\0');
        machine_.cpu().ReadBlock(record_ + offsetof(fx::Record, text), text.data(), static_cast<uint32_t>(text.size()));
        return text;
    }
    int16_t Write(const std::string& text) { return Do(fx::kWrite, 0, text); }
    void Work(int16_t ticks) { Do(fx::kWork, ticks); }
    int16_t Error() const { return static_cast<int16_t>(Field16(offsetof(fx::Record, error))); }
    uint16_t ResumePosition() const { return Field16(offsetof(fx::Record, resume_position)); }
    uint16_t Handler() const { return Field16(offsetof(fx::Record, handler)); }

    ComPortRecord Port() const { return PortOf(psp_); }
    // The port record of the copy whose segment is psp.
    ComPortRecord PortOf(uint16_t psp) const
    {
        ComPortRecord port;
        machine_.cpu().ReadBlock(pcsim::Linear(psp, static_cast<uint16_t>(port_ - pcsim::Linear(psp_, 0))), &port, sizeof port);
        return port;
    }
    std::string Ring() const
    {
        ComPortRecord port = Port();
        std::string ring(port.ringSize, '\0');
        machine_.cpu().ReadBlock(pcsim::Linear(port.ringSegment, 0), ring.data(), port.ringSize);
        return ring;
    }

    // Lets the machine run (the fixture waiting in HLT) until the device has
    // nothing more to send, then a tick more.
    void DrainPeer(int index = 0)
    {
        pcsim::RunResult run = machine_.RunUntil([&] { return peer(index).SendPending() == 0; });
        EXPECT_TRUE(run.ok()) << run.message;
        machine_.RunTicks(1);
    }

    // Blocks of DOS's chain that the fixture owns.
    std::vector<pcsim::MemoryBlock> OwnBlocks() const { return BlocksOf(psp_); }
    std::vector<pcsim::MemoryBlock> BlocksOf(uint16_t psp) const
    {
        std::vector<pcsim::MemoryBlock> own;
        for (const pcsim::MemoryBlock& block : machine_.dos().MemoryBlocks())
            if (block.owner == psp) own.push_back(block);
        return own;
    }

private:
    uint16_t Field16(size_t offset) const { return machine_.cpu().Read16(record_ + static_cast<uint32_t>(offset)); }
    void SetField16(size_t offset, uint16_t value) { machine_.cpu().Write16(record_ + static_cast<uint32_t>(offset), value); }

    mutable Machine machine_;
    uint16_t psp_ = 0;
    uint32_t record_ = 0;
    uint32_t port_ = 0;
};

// Characters 20h-7Eh over and over: none of them is XON or XOFF.
std::string Pattern(size_t length, size_t start = 0)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(0x20 + (start + i) % 95);
    return text;
}

size_t CountByte(const pcsim::SerialPeer& peer, uint8_t value)
{
    return static_cast<size_t>(std::count_if(peer.Received().begin(), peer.Received().end(),
                                             [&](const pcsim::SerialByte& byte) { return byte.value == value; }));
}

// ---- Open and close ----------------------------------------------------------

struct GoodOpen {
    const char* text;
    int uart;  // 0-3
    uint16_t divisor;
    uint8_t lcr;
    uint16_t ring_size;
    uint16_t flow_mode;
};

// In this order in one machine: the ring size and the flow word carry over
// from the strings before.
const GoodOpen kGoodOpens[] = {
    {"COM1:1200,N,8,1,RB512,XON", 0, 96, 0x03, 512, 2},
    {"com2:300,e,7,1", 1, 384, 0x1A, 512, 2},
    {"COM1:1200,N,8,2,RB100", 0, 96, 0x07, 128, 2},
    {"COM1:2400,O,8,1,CTS", 0, 48, 0x0B, 128, 1},
    {"COM1:1200,N,8,1,,XON", 0, 96, 0x03, 128, 1},
    {"COM1:1200,N,7,2,RB200,,XON", 0, 96, 0x06, 200, 1},
    {"1:9600,x,8,1,rb1024,none", 0, 12, 0x03, 1024, 0},
    {"COM1:115200,N,8,1", 0, 1, 0x03, 1024, 0},
    {"COM1:200000,N,8,1", 0, 0, 0x03, 1024, 0},
    {"COM1:1,N,8,1", 0, 0xC200, 0x03, 1024, 0},
    {"COM1:  &H4B0,E,8,1,XON,RB0", 0, 96, 0x1B, 128, 2},
    {"DEVICE2:19200,O,7,1,RB32767,Cts", 1, 6, 0x0A, 32767, 1},
    {"COM2:1200,N,8,1,RB128,RTS", 1, 96, 0x03, 128, 0},
};

TEST(SerialOpen, OpenStringsProgramTheUartAndCloseUndoesIt)
{
    SerialFixture fixture;
    Machine& machine = fixture.machine();
    const std::vector<pcsim::MemoryBlock> blocks_before = fixture.OwnBlocks();
    for (const GoodOpen& row : kGoodOpens) {
        SCOPED_TRACE(row.text);
        pcsim::Uart& uart = fixture.uart(row.uart);
        uint8_t irq_vector = row.uart % 2 == 0 ? 0x0C : 0x0B;
        uint8_t mask_bit = row.uart % 2 == 0 ? 0x10 : 0x08;
        pcsim::FarPointer vector_before = machine.Vector(irq_vector);
        uint8_t mask_before = machine.pic().Imr();
        uint8_t mcr_before = uart.Mcr();
        ASSERT_NE(0, mask_before & mask_bit);

        ASSERT_EQ(1, fixture.Open(row.text));
        EXPECT_EQ(0, fixture.Error());
        EXPECT_EQ(row.divisor, uart.Divisor());
        EXPECT_EQ(row.lcr, uart.Lcr());
        EXPECT_EQ(mcr_before | 0x0B, uart.Mcr());
        EXPECT_EQ(0x01, uart.Ier());
        EXPECT_EQ(mask_before & ~mask_bit, machine.pic().Imr());
        EXPECT_EQ((pcsim::FarPointer{fixture.psp(), fixture.Handler()}), machine.Vector(irq_vector));

        ComPortRecord port = fixture.Port();
        EXPECT_EQ(0xFFFF, port.state);
        EXPECT_EQ(row.uart + 1, port.portNumber);
        EXPECT_EQ(irq_vector, port.irqVector);
        EXPECT_EQ(uart.Base(), port.dataReg);
        EXPECT_EQ(uart.Base() + 6, port.msrReg);
        EXPECT_EQ(row.ring_size, port.ringSize);
        EXPECT_EQ(row.flow_mode, port.flowMode);
        EXPECT_EQ(row.ring_size - 64, port.highWater);
        EXPECT_EQ(32, port.lowWater);
        EXPECT_EQ(0, port.count);
        EXPECT_EQ(vector_before.offset, port.savedVector.offset);
        EXPECT_EQ(vector_before.segment, port.savedVector.segment);
        // The ring is a block of its own, (ringSize >> 4) + 1 paragraphs.
        std::vector<pcsim::MemoryBlock> blocks = fixture.OwnBlocks();
        auto ring = std::find_if(blocks.begin(), blocks.end(),
                                 [&](const pcsim::MemoryBlock& block) { return block.segment + 1 == port.ringSegment; });
        ASSERT_NE(blocks.end(), ring);
        EXPECT_EQ((row.ring_size >> 4) + 1, ring->size);

        fixture.Close();
        EXPECT_EQ(0, fixture.Error());
        EXPECT_EQ(vector_before, machine.Vector(irq_vector));
        EXPECT_EQ(mask_before, machine.pic().Imr());
        EXPECT_EQ(0, uart.Ier());
        EXPECT_EQ(mcr_before, uart.Mcr());
        // The divisor and line control stay as the open set them.
        EXPECT_EQ(row.divisor, uart.Divisor());
        EXPECT_EQ(row.lcr, uart.Lcr());
        EXPECT_EQ(0, fixture.Port().state);
        EXPECT_EQ(blocks_before.size(), fixture.OwnBlocks().size());
    }
    // ComClose of a closed port.
    fixture.Close();
    EXPECT_EQ(52, fixture.Error());
}

TEST(SerialOpen, BadOpenStringsFailWithIllegalFunctionCall)
{
    const char* const bad[] = {
        "",
        "COM1:1200,N,8",
        "COM5:1200,N,8,1",
        "COM0:1200,N,8,1",
        "COM1:1200,,8,1",
        "COM1:,N,8,1",
        "COM1:1200,N,,1",
        "COM1:1200,N,8,",
        "COM11200,N,8,1",  // no ":": the whole of it is the device field
        "COM1:",
        "COM1 :1200,N,8,1",  // the device field's last character is a blank
        "COM1:0,N,8,1",
        "COM1:-1200,N,8,1",
        "COM1:1200,N,8,1,RB32768",
        "COM1:1200,N,8,1,RB-1",
        "   ",
    };
    SerialFixture fixture;
    Machine& machine = fixture.machine();
    const pcsim::FarPointer vector0c = machine.Vector(0x0C), vector0b = machine.Vector(0x0B);
    const uint8_t mask = machine.pic().Imr();
    const size_t blocks = fixture.OwnBlocks().size();
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        fixture.Open(text);
        EXPECT_EQ(5, fixture.Error());
        EXPECT_EQ(0, fixture.Port().state);
        EXPECT_EQ(52, fixture.InputCount());
        EXPECT_EQ(vector0c, machine.Vector(0x0C));
        EXPECT_EQ(vector0b, machine.Vector(0x0B));
        EXPECT_EQ(mask, machine.pic().Imr());
        EXPECT_EQ(0, fixture.uart(0).Ier());
        EXPECT_EQ(blocks, fixture.OwnBlocks().size());
    }
    // A refused ring size is not kept: the next open gets the default.
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1"));
    EXPECT_EQ(128, fixture.Port().ringSize);
}

TEST(SerialOpen, PortAddressesComeFromTheBiosDataArea)
{
    Settings settings;
    settings.com_ports = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    SerialFixture fixture(settings);
    Machine& machine = fixture.machine();
    // A BIOS that found no COM1, COM3 or COM4.
    machine.cpu().Write16(0x400, 0);
    machine.cpu().Write16(0x404, 0);
    machine.cpu().Write16(0x406, 0);

    fixture.Open("COM1:1200,N,8,1");
    EXPECT_EQ(5, fixture.Error());
    EXPECT_EQ(0, fixture.uart(0).Ier());

    // COM3 and COM4 fall back to 3E8h and 2E8h.
    struct Row { const char* text; int uart; uint8_t vector, mask_bit; } rows[] = {
        {"COM3:2400,N,8,1", 2, 0x0C, 0x10},
        {"COM4:2400,N,8,1", 3, 0x0B, 0x08},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_EQ(1, fixture.Open(row.text));
        EXPECT_EQ(0, fixture.Error());
        EXPECT_EQ(48, fixture.uart(row.uart).Divisor());
        EXPECT_EQ(1, fixture.uart(row.uart).Ier());
        EXPECT_EQ(fixture.Handler(), machine.Vector(row.vector).offset);
        EXPECT_EQ(0, machine.pic().Imr() & row.mask_bit);
        fixture.peer(row.uart).Send("hi");
        fixture.DrainPeer(row.uart);
        EXPECT_EQ("hi", fixture.Read(10));
        fixture.Close();
        EXPECT_NE(0, machine.pic().Imr() & row.mask_bit);
    }
}

TEST(SerialOpen, NoUartAtTheAddressFailsWithBadFileModeAndHoldsNothing)
{
    SerialFixture fixture;  // COM3 defaults to 3E8h, where this machine has no UART
    Machine& machine = fixture.machine();
    const pcsim::FarPointer vector0c = machine.Vector(0x0C);
    const uint8_t mask = machine.pic().Imr();
    const size_t blocks = fixture.OwnBlocks().size();
    fixture.Open("COM3:1200,N,8,1,RB4096");
    EXPECT_EQ(54, fixture.Error());
    EXPECT_EQ(0, fixture.Port().state);
    EXPECT_EQ(blocks, fixture.OwnBlocks().size());
    EXPECT_EQ(vector0c, machine.Vector(0x0C));
    EXPECT_EQ(mask, machine.pic().Imr());
    fixture.Close();
    EXPECT_EQ(52, fixture.Error());
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1"));
    EXPECT_EQ(4096, fixture.Port().ringSize);
}

TEST(SerialOpen, RingRefusedByDosFailsWithOutOfMemory)
{
    SerialFixture fixture;
    ASSERT_NE(0, fixture.Do(fx::kTakeMemory));
    const pcsim::FarPointer vector0c = fixture.machine().Vector(0x0C);
    fixture.Open("COM1:1200,N,8,1");
    EXPECT_EQ(7, fixture.Error());
    EXPECT_EQ(0, fixture.Port().state);
    EXPECT_EQ(0, fixture.uart(0).Ier());
    EXPECT_EQ(vector0c, fixture.machine().Vector(0x0C));
    fixture.Do(fx::kGiveMemory);
    EXPECT_EQ(1, fixture.Open("COM1:1200,N,8,1"));
    EXPECT_EQ(0, fixture.Error());
}

TEST(SerialOpen, SecondOpenIsRefusedAndReceptionGoesOn)
{
    SerialFixture fixture;
    Machine& machine = fixture.machine();
    ASSERT_EQ(1, fixture.Open("COM1:2400,N,8,1,RB256,XON"));
    const ComPortRecord before = fixture.Port();
    const pcsim::FarPointer vector0b = machine.Vector(0x0B);
    fixture.peer().Send("ABC");
    fixture.DrainPeer();
    fixture.Open("COM2:1200,E,7,1,RB1024,CTS");
    EXPECT_EQ(5, fixture.Error());
    fixture.Open("COM1:1200,N,8,1");
    EXPECT_EQ(5, fixture.Error());
    ComPortRecord after = fixture.Port();
    EXPECT_EQ(before.ringSegment, after.ringSegment);
    EXPECT_EQ(before.ringSize, after.ringSize);
    EXPECT_EQ(before.flowMode, after.flowMode);
    EXPECT_EQ(before.dataReg, after.dataReg);
    EXPECT_EQ(3, after.count);
    EXPECT_EQ(48, fixture.uart(0).Divisor());
    EXPECT_EQ(0, fixture.uart(1).Ier());
    EXPECT_EQ(vector0b, machine.Vector(0x0B));
    fixture.peer().Send("DEF");
    fixture.DrainPeer();
    EXPECT_EQ("ABCDEF", fixture.Read(100));
    EXPECT_EQ(0, fixture.Error());
}

TEST(SerialOpen, OperationsOnAClosedPortFailWithBadFileNumber)
{
    SerialFixture fixture;
    EXPECT_EQ(52, fixture.InputCount());
    EXPECT_EQ(52, fixture.Error());
    EXPECT_EQ("", fixture.Read(5));
    EXPECT_EQ(52, fixture.Error());
    EXPECT_EQ(52, fixture.Write("ATZ"));
    EXPECT_EQ(52, fixture.Error());
    fixture.Close();
    EXPECT_EQ(52, fixture.Error());
    EXPECT_TRUE(fixture.peer().Received().empty());

    // After a close, nothing more is taken in.
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1"));
    fixture.Close();
    fixture.peer().Send("late");
    fixture.DrainPeer();
    EXPECT_EQ(52, fixture.InputCount());
    EXPECT_EQ(0, fixture.Port().count);
}

TEST(SerialOpen, ARunOfTheProgramClosesTheResidentCopysPort)
{
    SerialFixture fixture(Settings(), 2);
    Machine& machine = fixture.machine();
    const pcsim::FarPointer vector0c = machine.Vector(0x0C);
    const uint8_t mask = machine.pic().Imr();
    const uint8_t mcr = fixture.uart(0).Mcr();
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,RB512,XON"));
    const uint16_t resident = fixture.psp();
    const uint16_t ring = fixture.Port().ringSegment;
    fixture.Do(fx::kStayResident);

    // The second run starts while the resident copy goes on taking in.
    fixture.peer().Send("while resident");
    fixture.Attach(1);
    ASSERT_TRUE(machine.dos().Programs().at(0).resident);
    fixture.DrainPeer();
    EXPECT_EQ(14, fixture.PortOf(resident).count);
    EXPECT_EQ(52, fixture.InputCount());  // the new run's own port is closed

    fixture.Do(fx::kCloseInstalled, static_cast<int16_t>(resident));
    EXPECT_EQ(0, fixture.Error());
    EXPECT_EQ(0, fixture.PortOf(resident).state);
    EXPECT_EQ(vector0c, machine.Vector(0x0C));
    EXPECT_EQ(mask, machine.pic().Imr());
    EXPECT_EQ(0, fixture.uart(0).Ier());
    EXPECT_EQ(mcr, fixture.uart(0).Mcr());
    for (const pcsim::MemoryBlock& block : fixture.BlocksOf(resident)) EXPECT_NE(ring, block.segment + 1);
    fixture.Do(fx::kCloseInstalled, static_cast<int16_t>(resident));
    EXPECT_EQ(52, fixture.Error());
}

// ---- Reception ---------------------------------------------------------------

TEST(SerialReceive, RingFillsWhileTheProgramWorksAndWrapsInOrder)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:9600,N,8,1"));
    const std::string first = Pattern(100), second = Pattern(100, 100);
    fixture.peer().Send(first);
    fixture.Work(10);  // 100 characters at 9600 baud take about 2 ticks
    EXPECT_EQ(0u, fixture.peer().SendPending());
    EXPECT_EQ(100, fixture.InputCount());
    EXPECT_EQ(first.substr(0, 60), fixture.Read(60));
    EXPECT_EQ(40, fixture.InputCount());

    // 40 + 80 wait; the writes run past the end of the 128-byte ring.
    fixture.peer().Send(second.substr(0, 80));
    fixture.Work(10);
    EXPECT_EQ(120, fixture.InputCount());
    ComPortRecord port = fixture.Port();
    EXPECT_EQ(180 % 128, port.writePos);
    EXPECT_EQ(60, port.readPos);
    EXPECT_EQ(first.substr(60) + second.substr(0, 80), fixture.Read(500));
    port = fixture.Port();
    EXPECT_EQ(0, port.count);
    EXPECT_EQ(port.writePos, port.readPos);

    // Nothing waiting: 62 for any count.
    EXPECT_EQ("", fixture.Read(1));
    EXPECT_EQ(62, fixture.Error());
    EXPECT_EQ("", fixture.Read(0));
    EXPECT_EQ(62, fixture.Error());

    // 0 or a negative count takes nothing and is no error.
    fixture.peer().Send("xyz");
    fixture.DrainPeer();
    EXPECT_EQ("", fixture.Read(0));
    EXPECT_EQ(0, fixture.Error());
    EXPECT_EQ("", fixture.Read(-4));
    EXPECT_EQ(0, fixture.Error());
    EXPECT_EQ(3, fixture.InputCount());
    EXPECT_EQ("xyz", fixture.Read(5));
    EXPECT_EQ(0, fixture.Error());
    EXPECT_EQ(0, fixture.InputCount());
}

// An interrupt on the port's line with no character in the UART (one left
// in the interrupt controller from before the open, or a spurious one, as
// QEMU's PC gives right after an open) stores nothing.
TEST(SerialReceive, AnInterruptWithNoCharacterStoresNothing)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:9600,N,8,1"));
    fixture.machine().pic().Raise(4);
    fixture.Work(2);
    fixture.machine().pic().Lower(4);
    fixture.Work(2);
    EXPECT_EQ(0, fixture.InputCount());
    EXPECT_EQ("", fixture.Read(1));
    fixture.peer().Send("ok");
    fixture.Work(2);
    EXPECT_EQ("ok", fixture.Read(5));
}

TEST(SerialReceive, AReadLargerThanTheStringSpaceLeavesTheRestInTheRing)
{
    SerialFixture fixture;  // 4096 bytes of string space
    ASSERT_EQ(1, fixture.Open("COM1:19200,N,8,1,RB8192"));
    const std::string sent = Pattern(5000);
    fixture.peer().Send(sent);
    fixture.Work(60);
    fixture.DrainPeer();
    ASSERT_EQ(5000, fixture.InputCount());
    std::string first = fixture.Read(5000);
    EXPECT_EQ(14, fixture.Error());
    EXPECT_GT(first.size(), 3000u);
    EXPECT_LT(first.size(), 4096u);
    EXPECT_EQ(static_cast<int16_t>(5000 - first.size()), fixture.InputCount());
    std::string rest = fixture.Read(5000);
    EXPECT_EQ(0, fixture.Error());
    EXPECT_EQ(sent, first + rest);
}

TEST(SerialReceive, XonAndXoffAreDataUnlessXonXoffFlowControl)
{
    const std::string text = "A\x13" "B\x11" "C\x13";
    struct Row { const char* open; std::string expected; uint16_t held; } rows[] = {
        {"COM1:2400,N,8,1,XON", "ABC", 0xFFFF},  // the far end's last word was XOFF
        {"COM1:2400,N,8,1,NONE", text, 0},
        {"COM1:2400,N,8,1,CTS", text, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.open);
        SerialFixture fixture;
        ASSERT_EQ(1, fixture.Open(row.open));
        fixture.peer().Send(text);
        fixture.DrainPeer();
        EXPECT_EQ(row.expected, fixture.Read(100));
        EXPECT_EQ(row.held, fixture.Port().transmitHeld);
    }
}

TEST(SerialReceive, XoffAboveHighWaterAndOneXonAtLowWater)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,RB512,XON"));
    const std::string sent = Pattern(600);
    fixture.peer().Send(sent);  // the device does not listen to XOFF
    fixture.Work(100);
    fixture.DrainPeer();
    // 449 to 512 waiting each sent XOFF; the rest were dropped.
    EXPECT_EQ(512, fixture.InputCount());
    EXPECT_EQ(64u, CountByte(fixture.peer(), kXoff));
    EXPECT_EQ(0u, CountByte(fixture.peer(), kXon));
    EXPECT_EQ(0xFFFF, fixture.Port().senderStopped);
    EXPECT_EQ(sent.substr(0, 512), fixture.Ring());
    // The first XOFF answers the 449th character.
    const pcsim::SerialByte& first_xoff = fixture.peer().Received().front();
    EXPECT_EQ(kXoff, first_xoff.value);
    EXPECT_GT(first_xoff.clock, fixture.peer().Sent()[448].clock);
    EXPECT_LT(first_xoff.clock, fixture.peer().Sent()[450].clock);

    EXPECT_EQ(sent.substr(0, 479), fixture.Read(479));  // 33 left: not yet
    EXPECT_EQ(0u, CountByte(fixture.peer(), kXon));
    EXPECT_EQ(sent.substr(479, 1), fixture.Read(1));  // 32 left
    fixture.machine().RunTicks(1);
    EXPECT_EQ(1u, CountByte(fixture.peer(), kXon));
    EXPECT_EQ(0, fixture.Port().senderStopped);
    EXPECT_EQ(sent.substr(480, 20), fixture.Read(20));
    EXPECT_EQ(sent.substr(500, 12), fixture.Read(100));
    fixture.machine().RunTicks(1);
    EXPECT_EQ(1u, CountByte(fixture.peer(), kXon));
    EXPECT_EQ(64u, CountByte(fixture.peer(), kXoff));
}

TEST(SerialReceive, XonWaitsForTheTransmitterInsteadOfReplacingACharacter)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,RB128,XON"));
    fixture.peer().Send(Pattern(70));  // 65 waiting is above 64
    fixture.DrainPeer();
    ASSERT_EQ(0xFFFF, fixture.Port().senderStopped);
    fixture.peer().ClearReceived();
    // The read that releases the sender comes right behind a send, while its
    // last character still waits in the holding register.
    EXPECT_EQ(1, fixture.Do(fx::kWriteThenRead, 60, "ABCD"));
    fixture.machine().RunTicks(2);
    EXPECT_EQ("ABCD\x11", fixture.peer().ReceivedText());
}

TEST(SerialReceive, RtsDropsAboveHighWaterAndRisesAtLowWater)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,RB512,CTS"));
    pcsim::SerialPeer& peer = fixture.peer();
    peer.HonourRts(true);
    EXPECT_TRUE(peer.Rts());
    const std::string sent = Pattern(600);
    peer.Send(sent);
    fixture.Work(110);
    // The device stopped once RTS went down; the character on the line was
    // still taken in.
    EXPECT_FALSE(peer.Rts());
    EXPECT_EQ(0xFFFF, fixture.Port().senderStopped);
    int16_t waiting = fixture.InputCount();
    EXPECT_GE(waiting, 449);
    EXPECT_LE(waiting, 451);
    EXPECT_GT(peer.SendPending(), 100u);
    // RTS went down as the 449th character was stored.
    const std::vector<pcsim::ControlLines>& lines = peer.ControlLineHistory();
    auto drop = std::find_if(lines.begin(), lines.end(), [](const pcsim::ControlLines& l) { return l.dtr && !l.rts; });
    ASSERT_NE(lines.end(), drop);
    EXPECT_GT(drop->clock, peer.Sent()[448].clock);
    EXPECT_LT(drop->clock, peer.Sent()[449].clock);

    std::string received = fixture.Read(static_cast<int16_t>(waiting - 33));
    EXPECT_FALSE(peer.Rts());
    received += fixture.Read(1);
    EXPECT_TRUE(peer.Rts());
    EXPECT_EQ(0, fixture.Port().senderStopped);
    fixture.Work(30);
    fixture.DrainPeer();
    received += fixture.Read(600);
    EXPECT_EQ(sent, received);
}

// ---- Sending -----------------------------------------------------------------

TEST(SerialSend, CtsLowTimesOutAfter90TicksAndTheRestFollowsLater)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,CTS"));
    pcsim::SerialPeer& peer = fixture.peer();
    peer.SetCts(false);
    uint64_t start = fixture.machine().Ticks();
    EXPECT_EQ(-1, fixture.Write("ATZ"));
    uint64_t elapsed = fixture.machine().Ticks() - start;
    EXPECT_EQ(24, fixture.Error());
    EXPECT_GE(elapsed, 89u);
    EXPECT_LE(elapsed, 92u);
    EXPECT_EQ("", peer.ReceivedText());
    EXPECT_EQ(1, fixture.ResumePosition());
    peer.SetCts(true);
    EXPECT_EQ(1, fixture.Write("ATZ"));
    EXPECT_EQ(0, fixture.Error());
    fixture.machine().RunTicks(2);
    EXPECT_EQ("ATZ", peer.ReceivedText());

    // CTS falls in the middle of a text: what was not sent goes with the
    // next send of the same text.
    peer.ClearReceived();
    peer.OnReceive([&](uint8_t, uint64_t) {
        if (peer.Received().size() == 2) peer.SetCts(false);
    });
    EXPECT_EQ(-1, fixture.Write("ABCDEFGH"));
    EXPECT_EQ(24, fixture.Error());
    uint16_t resume = fixture.ResumePosition();
    EXPECT_GT(resume, 2);
    EXPECT_LT(resume, 8);
    EXPECT_EQ(std::string("ABCDEFGH").substr(0, resume - 1), peer.ReceivedText());
    peer.OnReceive(nullptr);
    peer.SetCts(true);
    EXPECT_EQ(1, fixture.Write("ABCDEFGH"));
    EXPECT_EQ(1, fixture.ResumePosition());
    fixture.machine().RunTicks(2);
    EXPECT_EQ("ABCDEFGH", peer.ReceivedText());

    // Without RTS/CTS the line is not consulted.
    fixture.Close();
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,NONE"));
    peer.ClearReceived();
    peer.SetCts(false);
    EXPECT_EQ(1, fixture.Write("OK"));
    fixture.machine().RunTicks(2);
    EXPECT_EQ("OK", peer.ReceivedText());
}

TEST(SerialSend, TheTimeLimitHoldsAcrossMidnight)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,CTS"));
    fixture.peer().SetCts(false);
    // 16 ticks before the BIOS sets its count back to 0.
    fixture.machine().cpu().Write32(0x46C, 0x1800B0 - 16);
    uint64_t start = fixture.machine().Ticks();
    EXPECT_EQ(-1, fixture.Write("ATZ"));
    EXPECT_EQ(24, fixture.Error());
    EXPECT_LT(fixture.machine().BdaWord(0x6C), 200);  // midnight came and went
    EXPECT_GE(fixture.machine().Ticks() - start, 89u);
    EXPECT_LE(fixture.machine().Ticks() - start, 92u);
}

TEST(SerialSend, ResumePositionBeyondAShorterTextSendsThatTextWhole)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,CTS"));
    pcsim::SerialPeer& peer = fixture.peer();
    peer.OnReceive([&](uint8_t, uint64_t) {
        if (peer.Received().size() == 4) peer.SetCts(false);
    });
    EXPECT_EQ(-1, fixture.Write("ATDT5551234\r"));
    ASSERT_GT(fixture.ResumePosition(), 3);
    peer.OnReceive(nullptr);
    peer.SetCts(true);
    peer.ClearReceived();
    EXPECT_EQ(1, fixture.Write("AT"));
    fixture.machine().RunTicks(2);
    EXPECT_EQ("AT", peer.ReceivedText());
    // An empty text sends nothing and starts over too.
    EXPECT_EQ(1, fixture.Write(""));
    EXPECT_EQ(1, fixture.ResumePosition());
}

// The far end's XOFF holds sending until its XON, or for 18 ticks at most:
// a hold that long is a stray 13h or a lost XON, and sending goes on.
TEST(SerialSend, XoffFromTheFarEndHoldsSendingUntilXonOrForEighteenTicks)
{
    SerialFixture fixture;
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,XON"));
    pcsim::SerialPeer& peer = fixture.peer();
    // XON comes while the send waits.
    peer.Send("\x13");
    fixture.DrainPeer();
    EXPECT_EQ(0xFFFF, fixture.Port().transmitHeld);
    peer.SendAtTick(fixture.machine().Ticks() + 10, "\x11");
    uint64_t start = fixture.machine().Ticks();
    EXPECT_EQ(1, fixture.Write("HELLO"));
    uint64_t held = fixture.machine().Ticks() - start;
    EXPECT_GE(held, 9u);
    EXPECT_LE(held, 11u);
    fixture.machine().RunTicks(2);
    EXPECT_EQ("HELLO", peer.ReceivedText());
    EXPECT_EQ(0, fixture.InputCount());  // neither XOFF nor XON was stored

    // No XON: the first character goes after 18 ticks, the rest at once.
    peer.ClearReceived();
    peer.Send("\x13");
    fixture.DrainPeer();
    start = fixture.machine().Ticks();
    EXPECT_EQ(1, fixture.Write("AGAIN"));
    EXPECT_EQ(0, fixture.Error());
    held = fixture.machine().Ticks() - start;
    EXPECT_GE(held, 17u);
    EXPECT_LE(held, 20u);
    EXPECT_EQ(0, fixture.Port().transmitHeld);
    fixture.machine().RunTicks(2);
    EXPECT_EQ("AGAIN", peer.ReceivedText());

    // A later XOFF holds again.
    peer.ClearReceived();
    peer.Send("\x13");
    fixture.DrainPeer();
    start = fixture.machine().Ticks();
    EXPECT_EQ(1, fixture.Write("X"));
    EXPECT_GE(fixture.machine().Ticks() - start, 17u);
}

// ---- The modem ----------------------------------------------------------------

TEST(SerialModem, ResetDialogue)
{
    Settings settings;
    settings.serial_peers[0] = Settings::SerialPeerKind::Modem;
    SerialFixture fixture(settings);
    ASSERT_EQ(1, fixture.Open("COM1:1200,N,8,1,RB512,XON"));
    EXPECT_EQ(1, fixture.Write("ATZ\r"));
    fixture.machine().RunTicks(10);
    std::string reply = fixture.Read(100);
    EXPECT_NE(std::string::npos, reply.find("OK")) << pcsim::EscapeBytes(reply);
    ASSERT_NE(nullptr, fixture.peer().modem());
    ASSERT_FALSE(fixture.peer().modem()->Commands().empty());
    EXPECT_EQ("Z", fixture.peer().modem()->Commands().back());
}

}  // namespace
