// The keyboard BIOS against what a PC's does: int 09h's shift states, key
// buffer and ASCII/scan code pairs, Ctrl-Break, Pause, the intercept call,
// and int 16h's standard and extended functions.
#include <string>

#include "pcsim/chips/keyboard.h"
#include "tests/pcsim/bios/host/bios_harness.h"

namespace pcsim::testing {
namespace {

constexpr uint32_t kBda = 0x400;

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

// Buffer pointers a program has overwritten so that the head never comes
// round to the tail, over words the standard functions skip: there is no
// key to take, and int 16h says so rather than going round for ever.
TEST(Int16, BufferWhoseHeadNeverReachesItsTailHoldsNoKey)
{
    struct Case {
        const char* what;
        uint16_t start, end, head, tail;
    };
    const Case cases[] = {
        {"the tail outside the buffer", 0x1E, 0x3E, 0x1E, 0x100},
        {"the start not below the end", 0x3E, 0x1E, 0x20, 0x30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine machine(QuietSettings());
        Cpu& cpu = machine.cpu();
        for (uint16_t slot = 0x1E; slot < 0x42; slot += 2) cpu.Write16(kBda + slot, 0xFF85);  // scan code past 84h: extended only
        cpu.Write16(kBda + 0x80, c.start);
        cpu.Write16(kBda + 0x82, c.end);
        cpu.Write16(kBda + 0x1A, c.head);
        cpu.Write16(kBda + 0x1C, c.tail);
        EXPECT_EQ(PeekKey(machine, 0x01), -1);
        EXPECT_EQ(PeekKey(machine, 0x11), 0xFF85);  // the extended functions see the word
    }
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

}  // namespace
}  // namespace pcsim::testing
