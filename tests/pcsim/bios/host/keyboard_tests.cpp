// The keyboard against what a PC and its BIOS do: the scan codes the
// controller hands out, IRQ 1 and the acknowledge, int 09h's shift states,
// key buffer and ASCII/scan code pairs, Ctrl-Break, Pause, the intercept
// call, and int 16h's standard and extended functions.
#include <algorithm>

#include "bios_harness.h"
#include "pcsim/chips/keyboard.h"

namespace pcsim::testing {
namespace {

constexpr uint32_t kBda = 0x400;

uint16_t ReadKey(Machine& machine, uint8_t function)
{
    Registers r;
    r.ax = static_cast<uint16_t>(function << 8);
    EXPECT_TRUE(CallInt(machine, 0x16, r)) << "int 16h function " << int(function) << " did not return";
    return machine.cpu().Get(Reg::AX);
}

// int 16h 01h / 11h: the key waiting, or -1 (ZF set).
int PeekKey(Machine& machine, uint8_t function)
{
    Registers r;
    r.ax = static_cast<uint16_t>(function << 8);
    EXPECT_TRUE(CallInt(machine, 0x16, r));
    if (machine.cpu().Flag(flag::ZF)) return -1;
    return machine.cpu().Get(Reg::AX);
}

// The bytes int 09h read from port 60h, in order.
std::vector<uint8_t> BytesRead(Machine& machine)
{
    std::vector<uint8_t> bytes;
    for (const auto& access : machine.PortTraffic())
        if (!access.write && access.port == 0x60) bytes.push_back(access.value);
    return bytes;
}

void SetVector(Machine& machine, uint8_t vector, uint16_t segment, uint16_t offset)
{
    machine.cpu().Write16(vector * 4u, offset);
    machine.cpu().Write16(vector * 4u + 2, segment);
}

// Puts a handler into memory; `old_at` is where in it the far jump to the
// previous owner of `vector` takes its address (or -1).
void Hook(Machine& machine, uint8_t vector, uint16_t segment, std::vector<uint8_t> code, int old_at)
{
    if (old_at >= 0) {
        FarPointer old = machine.Vector(vector);
        code[old_at] = static_cast<uint8_t>(old.offset);
        code[old_at + 1] = static_cast<uint8_t>(old.offset >> 8);
        code[old_at + 2] = static_cast<uint8_t>(old.segment);
        code[old_at + 3] = static_cast<uint8_t>(old.segment >> 8);
    }
    machine.cpu().WriteBlock(Linear(segment, 0), code.data(), static_cast<uint32_t>(code.size()));
    SetVector(machine, vector, segment, 0);
}

struct KeyCase {
    const char* keys;       // key script
    uint16_t extended;      // int 16h 10h
    int standard;           // int 16h 00h, -1 when the standard functions skip the key
};

// The words a real AT BIOS with a 101-key keyboard gives.
const KeyCase kKeyCases[] = {
    {"a", 0x1E61, 0x1E61},          {"A", 0x1E41, 0x1E41},          {"z", 0x2C7A, 0x2C7A},
    {"!", 0x0221, 0x0221},          {"?", 0x353F, 0x353F},          {" ", 0x3920, 0x3920},
    {"{Ctrl-C}", 0x2E03, 0x2E03},   {"{Ctrl-2}", 0x0300, 0x0300},   {"{Ctrl-[}", 0x1A1B, 0x1A1B},
    {"{Alt-C}", 0x2E00, 0x2E00},    {"{Alt-X}", 0x2D00, 0x2D00},    {"{Alt-1}", 0x7800, 0x7800},
    {"{Alt-=}", 0x8300, 0x8300},    {"{Alt-Backspace}", 0x0E00, -1}, {"{Alt-Enter}", 0x1C00, -1},
    {"{Alt-Esc}", 0x0100, -1},      {"{F1}", 0x3B00, 0x3B00},       {"{F10}", 0x4400, 0x4400},
    {"{Shift-F1}", 0x5400, 0x5400}, {"{Ctrl-F1}", 0x5E00, 0x5E00},  {"{Alt-F1}", 0x6800, 0x6800},
    {"{Alt-F10}", 0x7100, 0x7100},  {"{F11}", 0x8500, -1},          {"{Shift-F12}", 0x8800, -1},
    {"{Enter}", 0x1C0D, 0x1C0D},    {"{Ctrl-Enter}", 0x1C0A, 0x1C0A}, {"{Esc}", 0x011B, 0x011B},
    {"{Backspace}", 0x0E08, 0x0E08}, {"{Ctrl-Backspace}", 0x0E7F, 0x0E7F}, {"{Tab}", 0x0F09, 0x0F09},
    {"{Shift-Tab}", 0x0F00, 0x0F00}, {"{Ctrl-Tab}", 0x9400, -1},    {"{Up}", 0x48E0, 0x4800},
    {"{Down}", 0x50E0, 0x5000},     {"{Left}", 0x4BE0, 0x4B00},     {"{Right}", 0x4DE0, 0x4D00},
    {"{Home}", 0x47E0, 0x4700},     {"{End}", 0x4FE0, 0x4F00},      {"{PgUp}", 0x49E0, 0x4900},
    {"{Del}", 0x53E0, 0x5300},      {"{Ctrl-Left}", 0x73E0, 0x7300}, {"{Ctrl-Up}", 0x8DE0, -1},
    {"{Alt-Up}", 0x9800, -1},       {"{Pad8}", 0x4800, 0x4800},     {"{Shift-Pad8}", 0x4838, 0x4838},
    {"{Ctrl-Pad4}", 0x7300, 0x7300}, {"{Pad5}", 0x4C00, -1},        {"{PadEnter}", 0xE00D, 0x1C0D},
    {"{Pad/}", 0xE02F, 0x352F},     {"{Pad*}", 0x372A, 0x372A},     {"{Pad+}", 0x4E2B, 0x4E2B},
    {"\x01", 0x1E01, 0x1E01},       {"{Ctrl-PrtSc}", 0x7200, 0x7200},
};

TEST(KeyCodes, ExtendedAndStandardFunctionsGiveTheBiosWords)
{
    for (const auto& c : kKeyCases) {
        SCOPED_TRACE(c.keys);
        {
            Machine machine(QuietSettings());
            std::string error;
            ASSERT_TRUE(machine.keyboard().QueueScript(c.keys, &error)) << error;
            EXPECT_EQ(ReadKey(machine, 0x10), c.extended);
        }
        {
            // The standard function skips what the 84-key keyboard lacked
            // and gives the next key.
            Machine machine(QuietSettings());
            ASSERT_TRUE(machine.keyboard().QueueScript(std::string(c.keys) + "q", nullptr));
            EXPECT_EQ(ReadKey(machine, 0x00), c.standard < 0 ? 0x1071 : c.standard);
        }
    }
}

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

TEST(KeyCodes, CapsLockNumLockAndAltKeypad)
{
    Machine machine(QuietSettings());
    Keyboard& keyboard = machine.keyboard();
    keyboard.Press("CapsLock");
    keyboard.Type("aA");
    keyboard.Press("CapsLock");
    keyboard.Press("NumLock");
    keyboard.Press("Pad8");
    keyboard.Press("Shift-Pad8");
    keyboard.Press("Up");  // the grey key does not care about Num Lock
    keyboard.Press("NumLock");
    // Alt with 6 and 5 on the keypad types 'A' (65), scan code 0.
    keyboard.KeyDown("Alt");
    keyboard.Press("Pad6");
    keyboard.Press("Pad5");
    keyboard.KeyUp("Alt");
    Idle(machine, 30);
    const uint16_t expected[] = {0x1E41, 0x1E61, 0x4838, 0x4800, 0x48E0, 0x0041};
    for (uint16_t word : expected) EXPECT_EQ(ReadKey(machine, 0x10), word);
    EXPECT_EQ(PeekKey(machine, 0x11), -1);
    EXPECT_EQ(machine.BdaByte(0x17), 0x00);
}

TEST(ShiftFlags, ShiftCtrlAltAndTogglesAsTheBiosKeepsThem)
{
    Machine machine(QuietSettings());
    Keyboard& keyboard = machine.keyboard();
    struct Step { const char* down; uint8_t flags; uint8_t flags2; uint8_t flags3; uint16_t int16_12h; };
    const Step steps[] = {
        {"LShift", 0x02, 0x00, 0x10, 0x0002},
        {"RShift", 0x03, 0x00, 0x10, 0x0003},
        {"Ctrl", 0x07, 0x01, 0x10, 0x0107},
        {"RAlt", 0x0F, 0x01, 0x18, 0x090F},
        {"RCtrl", 0x0F, 0x01, 0x1C, 0x0D0F},
        {"Alt", 0x0F, 0x03, 0x1C, 0x0F0F},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.down);
        keyboard.KeyDown(step.down);
        Idle(machine, 2);
        EXPECT_EQ(machine.BdaByte(0x17), step.flags);
        EXPECT_EQ(machine.BdaByte(0x18), step.flags2);
        EXPECT_EQ(machine.BdaByte(0x96), step.flags3);
        EXPECT_EQ(ReadKey(machine, 0x02) & 0xFF, step.flags);
        EXPECT_EQ(ReadKey(machine, 0x12), step.int16_12h);
    }
    // Releasing one Alt keeps the Alt state while the other is down.
    keyboard.KeyUp("Alt");
    Idle(machine, 2);
    EXPECT_EQ(machine.BdaByte(0x17), 0x0F);
    for (const char* key : {"RAlt", "RCtrl", "Ctrl", "RShift", "LShift"}) keyboard.KeyUp(key);
    Idle(machine, 6);
    EXPECT_EQ(machine.BdaByte(0x17), 0x00);
    EXPECT_EQ(machine.BdaByte(0x18), 0x00);

    // Toggles flip on each press (held-down repeats do not), and show the
    // key held in 0040:0018 while it is down.
    keyboard.KeyDown("CapsLock");
    keyboard.SendScanCodes({0x3A});  // the keyboard's repeat
    Idle(machine, 2);
    EXPECT_EQ(machine.BdaByte(0x17), 0x40);
    EXPECT_EQ(machine.BdaByte(0x18), 0x40);
    keyboard.KeyUp("CapsLock");
    keyboard.Press("NumLock");
    keyboard.Press("ScrollLock");
    keyboard.Press("Ins");
    Idle(machine, 4);
    EXPECT_EQ(machine.BdaByte(0x17), 0xF0);
    EXPECT_EQ(machine.BdaByte(0x18), 0x00);
    EXPECT_EQ(machine.BdaByte(0x97) & 0x07, 0x07);  // LED states
    EXPECT_EQ(ReadKey(machine, 0x10), 0x52E0);       // Insert is also a key
    keyboard.Press("Ins");
    Idle(machine, 2);
    EXPECT_EQ(machine.BdaByte(0x17), 0x70);
}

TEST(CtrlBreak, EmptiesTheBufferSetsTheFlagIssuesInt1BAndStoresZero)
{
    Machine machine(QuietSettings());
    // int 1Bh handler: records the key buffer's state and marks.
    //   push ds / push 40h pop ds / mov ax,[1Ah] / cmp ax,[1Ch] / mov al,1Bh
    //   jz +2 / mov al,0EEh / out E0h,al / pop ds / iret
    Hook(machine, 0x1B, 0x3000,
         {0x1E, 0x6A, 0x40, 0x1F, 0xA1, 0x1A, 0x00, 0x3B, 0x06, 0x1C, 0x00, 0xB0, 0x1B, 0x74, 0x02, 0xB0, 0xEE, 0xE6,
          0xE0, 0x1F, 0xCF},
         -1);
    machine.keyboard().Type("abc");
    machine.keyboard().Press("Ctrl-Break");
    Idle(machine, 20);
    ASSERT_EQ(machine.Marks().size(), 1u);
    EXPECT_EQ(machine.Marks()[0].value, 0x1B) << "int 1Bh found keys in the buffer";
    EXPECT_EQ(machine.BdaByte(0x71) & 0x80, 0x80);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x0000);
    EXPECT_EQ(PeekKey(machine, 0x01), -1);
    EXPECT_EQ(machine.BdaByte(0x17), 0x00);
}

TEST(Buffer, FullBufferDropsKeysAndBeeps)
{
    Machine machine(QuietSettings());
    machine.keyboard().Type("abcdefghijklmnop");  // 16 keys, room for 15
    Idle(machine, 40);
    ASSERT_EQ(machine.Tones().size(), 1u);
    EXPECT_NEAR(machine.Tones()[0].frequency, 1760.0, 1.0);
    EXPECT_NEAR(machine.Tones()[0].Ticks(), 18.2065 / 16, 0.05);
    std::string got;
    while (PeekKey(machine, 0x01) >= 0) got.push_back(static_cast<char>(ReadKey(machine, 0x00) & 0xFF));
    EXPECT_EQ(got, "abcdefghijklmno");
    // Head and tail went round the buffer between 0040:0080 and 0040:0082.
    EXPECT_EQ(machine.BdaWord(0x80), 0x1E);
    EXPECT_EQ(machine.BdaWord(0x82), 0x3E);
    EXPECT_EQ(machine.BdaWord(0x1A), machine.BdaWord(0x1C));
}

TEST(Int16, PeekLeavesTheKeyAndStandardPeekDropsExtendedOnlyKeys)
{
    Machine machine(QuietSettings());
    EXPECT_EQ(PeekKey(machine, 0x01), -1);
    EXPECT_EQ(PeekKey(machine, 0x11), -1);
    machine.keyboard().Press("Left");
    Idle(machine, 3);
    EXPECT_EQ(PeekKey(machine, 0x11), 0x4BE0);
    EXPECT_EQ(PeekKey(machine, 0x01), 0x4B00);
    EXPECT_EQ(PeekKey(machine, 0x01), 0x4B00);
    EXPECT_EQ(ReadKey(machine, 0x10), 0x4BE0);
    EXPECT_EQ(PeekKey(machine, 0x11), -1);

    machine.keyboard().Press("F12");
    Idle(machine, 3);
    EXPECT_EQ(PeekKey(machine, 0x11), 0x8600);
    EXPECT_EQ(PeekKey(machine, 0x01), -1);  // and it is gone
    EXPECT_EQ(PeekKey(machine, 0x11), -1);

    // Function 05h puts a word into the buffer; AL=1 when it is full.
    Registers r;
    r.ax = 0x0500;
    r.cx = 0x1234;
    ASSERT_TRUE(CallInt(machine, 0x16, r));
    EXPECT_EQ(machine.cpu().GetLow(Reg::AX), 0);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x1234);
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(CallInt(machine, 0x16, r));
        EXPECT_EQ(machine.cpu().GetLow(Reg::AX), 0);
    }
    ASSERT_TRUE(CallInt(machine, 0x16, r));
    EXPECT_EQ(machine.cpu().GetLow(Reg::AX), 1);
}

TEST(Int16, WaitingReadIdlesWithInterruptsUntilTheKeyComes)
{
    Machine machine(QuietSettings());
    machine.keyboard().At(30);
    machine.keyboard().Type("k");
    uint64_t start = machine.Instructions();
    uint32_t count = machine.cpu().Read32(kBda + 0x6C);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x256B);
    EXPECT_GE(machine.Ticks(), 30u);
    // The timer kept ticking while the BIOS waited, and the wait was spent
    // halted rather than spinning.
    EXPECT_GE(machine.cpu().Read32(kBda + 0x6C) - count, 29u);
    EXPECT_LT(machine.Instructions() - start, 20000u);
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

TEST(Int09, InterceptCallMayChangeTheScanCode)
{
    Machine machine(QuietSettings());
    // int 15h: AH=4Fh turns 'a' (1Eh) into 'b' (30h); others chain.
    Hook(machine, 0x15, 0x3000,
         {0x80, 0xFC, 0x4F, 0x75, 0x0A, 0x3C, 0x1E, 0x75, 0x02, 0xB0, 0x30, 0xF9, 0xCA, 0x02, 0x00, 0xEA, 0, 0, 0, 0},
         16);
    machine.keyboard().Type("ax");
    Idle(machine, 10);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x3062);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x2D78);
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

TEST(Int09, DeviceBusyAndInterruptCompleteCallsAroundAWait)
{
    Machine machine(QuietSettings());
    // int 15h: counts AH=91h calls at 3000:0080 and AH=90h calls at
    // 3000:0082 with AL in 3000:0084, then chains.
    Hook(machine, 0x15, 0x3000,
         {0x80, 0xFC, 0x91, 0x75, 0x05, 0x2E, 0xFF, 0x06, 0x80, 0x00, 0x80, 0xFC, 0x90, 0x75, 0x09, 0x2E, 0xFF, 0x06,
          0x82, 0x00, 0x2E, 0xA2, 0x84, 0x00, 0xEA, 0, 0, 0, 0},
         25);
    machine.keyboard().Type("ab");
    Idle(machine, 5);
    EXPECT_EQ(machine.cpu().Read16(Linear(0x3000, 0x80)), 2);  // one per stored key
    EXPECT_EQ(machine.cpu().Read16(Linear(0x3000, 0x82)), 0);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x1E61);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x3062);
    EXPECT_EQ(machine.cpu().Read16(Linear(0x3000, 0x82)), 0);  // keys were there: no wait
    machine.keyboard().At(machine.Ticks() + 5);
    machine.keyboard().Type("c");
    EXPECT_EQ(ReadKey(machine, 0x10), 0x2E63);
    EXPECT_EQ(machine.cpu().Read16(Linear(0x3000, 0x82)), 1);  // device busy, once
    EXPECT_EQ(machine.cpu().Read8(Linear(0x3000, 0x84)), 0x02);  // the keyboard
}

TEST(Int09, PauseWaitsForTheNextKeyWhichIsNotKept)
{
    Machine machine(QuietSettings());
    machine.keyboard().Press("Pause");
    machine.keyboard().Wait(10);
    machine.keyboard().Type("ab");
    Idle(machine, 6, false);  // stops inside int 09h, which waits
    EXPECT_EQ(machine.BdaByte(0x18) & 0x08, 0x08);
    // The timer still ticks while paused.
    uint32_t ticks = machine.cpu().Read32(kBda + 0x6C);
    RunOn(machine, 3);
    EXPECT_GE(machine.cpu().Read32(kBda + 0x6C) - ticks, 2u);
    RunOn(machine, 20);
    // Back from int 09h in the idle loop.
    EXPECT_EQ(machine.cpu().Get(Reg::CS), kCodeSegment);
    EXPECT_EQ(machine.BdaByte(0x18) & 0x08, 0x00);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x3062);
    EXPECT_EQ(PeekKey(machine, 0x01), -1);
}

TEST(Int09, CtrlAltDelIsIgnored)
{
    Machine machine(QuietSettings());
    machine.keyboard().Press("Ctrl-Alt-Del");
    machine.keyboard().Type("x");
    Idle(machine, 10);
    EXPECT_EQ(ReadKey(machine, 0x00), 0x2D78);
    EXPECT_EQ(machine.BdaByte(0x17), 0x00);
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
