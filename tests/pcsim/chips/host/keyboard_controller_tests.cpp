// The keyboard controller against what a PC's does: scan code set 1 with
// its prefixes, the acknowledge at port 61h, the timing of the bytes, the
// latch at port 60h, the commands and the status port, and the key script.
#include <stdexcept>
#include <string>

#include "pcsim/chips/keyboard.h"
#include "tests/pcsim/bios/host/bios_harness.h"

namespace pcsim::testing {
namespace {

TEST(KeyCodes, ControllerHandsOutScanCodeSetOneWithPrefixes)
{
    Settings settings = QuietSettings();
    settings.record_port_traffic = true;
    Machine machine(settings);
    machine.keyboard().Type("A");
    machine.keyboard().Press("Up");
    machine.keyboard().Press("Ctrl-Break");
    Idle(machine, 20);
    EXPECT_EQ(BytesRead(machine), (std::vector<uint8_t>{0x2A, 0x1E, 0x9E, 0xAA, 0xE0, 0x48, 0xE0, 0xC8, 0x1D, 0xE0,
                                                        0x46, 0xE0, 0xC6, 0x9D}));
    // Each byte was acknowledged by a pulse of port 61h bit 7.
    int pulses = 0;
    for (const auto& access : machine.PortTraffic())
        if (access.write && access.port == 0x61 && (access.value & 0x80)) ++pulses;
    EXPECT_EQ(pulses, 14);
    EXPECT_EQ(machine.keyboard().Pending(), 0u);

}

// Runs until `count` more bytes were delivered, noting the clock of each.
std::vector<uint64_t> DeliveryClocks(Machine& machine, size_t count)
{
    Idle(machine, 0);
    std::vector<uint64_t> at;
    uint64_t seen = machine.keyboard().Delivered();
    RunResult result = machine.RunUntil([&] {
        for (; seen < machine.keyboard().Delivered(); ++seen) at.push_back(machine.Clock());
        return at.size() >= count;
    });
    EXPECT_TRUE(result.ok()) << result.message;
    return at;
}

TEST(Controller, BytesOfOneCodeComeTogetherAndCodesAGapApart)
{
    Machine machine(QuietSettings());
    machine.keyboard().Type("A");
    machine.keyboard().Press("Up");
    std::vector<uint64_t> at = DeliveryClocks(machine, 8);
    ASSERT_EQ(at.size(), 8u);
    const uint64_t gap = machine.keyboard().Gap();
    EXPECT_GE(at[1] - at[0], gap);      // Shift, then A
    EXPECT_LT(at[5] - at[4], gap / 4);  // E0 48
    EXPECT_GE(at[6] - at[5], gap);      // ... E0 C8
    EXPECT_LT(at[7] - at[6], gap / 4);
}

TEST(Controller, HookThatTakesTheKeyWithoutChainingFreesTheController)
{
    Machine machine(QuietSettings());
    // A hot-key handler: takes make code 2Eh (acknowledges it at port 61h,
    // EOI), passes everything else on to the BIOS.
    Hook(machine, 0x09, 0x3000,
         {0x50, 0xE4, 0x60, 0x3C, 0x2E, 0x75, 0x12, 0xE4, 0x61, 0x88, 0xC4, 0x0C, 0x80, 0xE6, 0x61, 0x88, 0xE0, 0xE6,
          0x61, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF, 0x58, 0xEA, 0, 0, 0, 0},
         27);
    machine.keyboard().Type("a");
    machine.keyboard().Press("Alt-C");
    machine.keyboard().Type("bc");
    Idle(machine, 20);
    EXPECT_EQ(ReadKey(machine, 0x10), 0x1E61);
    EXPECT_EQ(ReadKey(machine, 0x10), 0x3062);
    EXPECT_EQ(PeekKey(machine, 0x11), -1);  // the C key pressed alone went to the hook too
    EXPECT_EQ(machine.BdaByte(0x17), 0x00);
}

TEST(Controller, NextByteWaitsUntilTheLatchedOneIsTaken)
{
    Machine machine(QuietSettings());
    // Keyboard interrupts masked at the 8259: the first byte stays latched
    // and the others wait behind it.
    Registers r;
    ASSERT_TRUE(RunCode(machine, {0xB0, 0xFE, 0xE6, 0x21}, r));  // mask all but IRQ 0
    machine.keyboard().Type("ab");
    Idle(machine, 10);
    EXPECT_EQ(machine.keyboard().Delivered(), 1u);
    EXPECT_EQ(machine.keyboard().ReadStatus() & 0x01, 0x01);
    EXPECT_EQ(machine.keyboard().ReadData(), 0x1E);
    EXPECT_EQ(machine.keyboard().ReadStatus() & 0x01, 0x00);
    Idle(machine, 2);
    EXPECT_EQ(machine.keyboard().Delivered(), 2u);
    EXPECT_EQ(machine.keyboard().ReadData(), 0x9E);
    machine.keyboard().AcknowledgePulse();
    Idle(machine, 2);
    EXPECT_EQ(machine.keyboard().ReadData(), 0x30);
}

// Dropping what is still to be typed (a paste broken off): a key already
// down keeps its break code; keys wholly queued go, grey keys with their
// E0h.
TEST(Controller, DroppedKeysLeaveNoKeyHeld)
{
    Machine machine(QuietSettings());
    Registers r;
    ASSERT_TRUE(RunCode(machine, {0xB0, 0xFE, 0xE6, 0x21}, r));  // mask all but IRQ 0: we take the bytes
    machine.keyboard().KeyDown("Shift");
    machine.keyboard().Type("ab");
    machine.keyboard().Press("Up");
    machine.keyboard().KeyUp("Shift");
    Idle(machine, 2);
    ASSERT_EQ(machine.keyboard().ReadData(), 0x2A);  // Shift down went out
    machine.keyboard().DropQueuedKeys();
    std::vector<uint8_t> rest;
    for (int i = 0; i < 10 && machine.keyboard().Pending() + (machine.keyboard().ReadStatus() & 1) > 0; ++i) {
        Idle(machine, 2);
        if (machine.keyboard().ReadStatus() & 1) rest.push_back(machine.keyboard().ReadData());
    }
    EXPECT_EQ(rest, std::vector<uint8_t>({0xAA}));
}

TEST(Controller, TimingFollowsTheGapWaitAndAt)
{
    Machine machine(QuietSettings());
    Keyboard& keyboard = machine.keyboard();
    const uint64_t tick = machine.InstructionsPerTick();
    keyboard.SetGap(tick);
    keyboard.Type("a");     // make at once, break a tick later
    keyboard.Wait(5);
    keyboard.Type("b");     // make 5 ticks after its normal time: 7, break 8
    keyboard.At(20);
    keyboard.Type("c");     // make at 20, break 21
    Idle(machine, 7);
    EXPECT_EQ(keyboard.Delivered(), 2u);
    Idle(machine, 2);   // tick 9
    EXPECT_EQ(keyboard.Delivered(), 4u);
    Idle(machine, 10);  // tick 19
    EXPECT_EQ(keyboard.Delivered(), 4u);
    Idle(machine, 4);
    EXPECT_EQ(keyboard.Delivered(), 6u);
}

TEST(Controller, CommandsAreAnsweredAndTheInterfaceCanBeDisabled)
{
    Machine machine(QuietSettings());
    Keyboard& keyboard = machine.keyboard();
    // Set LEDs (EDh, then the LED byte): each byte is acknowledged with FAh,
    // which int 09h notes in 0040:0097 bit 4 and does not treat as a key.
    Registers r;
    ASSERT_TRUE(RunCode(machine, {0xB0, 0xED, 0xE6, 0x60}, r));
    Idle(machine, 2);
    EXPECT_EQ(machine.BdaByte(0x97) & 0x10, 0x10);
    EXPECT_EQ(PeekKey(machine, 0x11), -1);
    // Status: system flag, not inhibited; the command port last written.
    ASSERT_TRUE(RunCode(machine, {0xB0, 0xAD, 0xE6, 0x64, 0xE4, 0x64}, r));  // disable, read status
    EXPECT_EQ(machine.cpu().GetLow(Reg::AX), 0x1C);
    keyboard.Type("q");
    Idle(machine, 5);
    EXPECT_EQ(keyboard.Delivered(), 1u);  // the answer only
    ASSERT_TRUE(RunCode(machine, {0xB0, 0xAE, 0xE6, 0x64}, r));  // enable
    Idle(machine, 5);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x1071);
}

// A program that writes commands faster than they are answered: the
// keyboard holds 16 bytes for the controller, and the answers to commands
// that find it full are lost instead of piling up without end.
TEST(Controller, AnswersBeyondTheKeyboardsBufferAreLost)
{
    Machine machine(QuietSettings());
    Keyboard& keyboard = machine.keyboard();
    keyboard.Type("q");
    for (int i = 0; i < 100000; ++i) machine.cpu().PortOut(0x60, 0xEE);  // echo
    EXPECT_EQ(keyboard.Pending(), 16u + 2u);  // and the key's make and break codes
    // The key typed before them still comes, after the answers that fit.
    Idle(machine, 40);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x1071);
}

TEST(Controller, PrintScreenAndPauseAreSentInOneBurst)
{
    Settings settings = QuietSettings();
    settings.record_port_traffic = true;
    Machine machine(settings);
    machine.keyboard().Press("PrtSc");
    machine.keyboard().Press("Pause");
    std::vector<uint64_t> at = DeliveryClocks(machine, 14);
    ASSERT_EQ(at.size(), 14u);
    EXPECT_LT(at[3] - at[0], machine.keyboard().Gap());  // E0 2A E0 37
    EXPECT_GE(at[4] - at[3], machine.keyboard().Gap());
    EXPECT_LT(at[7] - at[4], machine.keyboard().Gap());  // E0 B7 E0 AA
    EXPECT_GE(at[8] - at[7], machine.keyboard().Gap());
    EXPECT_LT(at[13] - at[8], machine.keyboard().Gap());  // E1 1D 45 E1 9D C5
    RunOn(machine, 2);
    std::vector<uint8_t> bytes = BytesRead(machine);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA, 0xE1, 0x1D, 0x45, 0xE1,
                                           0x9D, 0xC5}));
}

TEST(KeyScript, ParsesKeysAndInstructionsAndRejectsErrorsWhole)
{
    Settings settings = QuietSettings();
    settings.record_port_traffic = true;
    Machine machine(settings);
    Keyboard& keyboard = machine.keyboard();
    std::string error;
    EXPECT_FALSE(keyboard.QueueScript("ab{Bogus}", &error));
    EXPECT_NE(error.find("Bogus"), std::string::npos);
    EXPECT_FALSE(keyboard.QueueScript("{wait x}", &error));
    EXPECT_FALSE(keyboard.QueueScript("{Enter", &error));
    EXPECT_EQ(keyboard.Pending(), 0u);

    ASSERT_TRUE(keyboard.QueueScript("a{{{alt-c}{wait 2}{F1}{scan 1e 9e}{down Shift}{up Shift}{Ctrl-Alt-Del}", &error))
        << error;
    Idle(machine, 30);
    EXPECT_EQ(BytesRead(machine), (std::vector<uint8_t>{0x1E, 0x9E, 0x2A, 0x1A, 0x9A, 0xAA, 0x38, 0x2E, 0xAE, 0xB8,
                                                        0x3B, 0xBB, 0x1E, 0x9E, 0x2A, 0xAA, 0x1D, 0x38, 0xE0, 0x53,
                                                        0xE0, 0xD3, 0xB8, 0x9D}));
    EXPECT_THROW(keyboard.Press("Hyper-Q"), std::invalid_argument);
    EXPECT_THROW(keyboard.Type("\xE9"), std::invalid_argument);
}

}  // namespace
}  // namespace pcsim::testing
