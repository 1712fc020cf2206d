#include "pcsim/bios/keyboard_bios.h"

#include <algorithm>

#include "pcsim/cpu.h"

extern "C" const unsigned char firmware_bios_keyboard[], firmware_bios_keyboard_end[];

namespace pcsim {
KeyboardBios::KeyboardBios(Cpu& cpu, const Board& board)
    : cpu_(cpu), rom_(cpu_, rom::kKeyboardOffset, firmware_bios_keyboard, firmware_bios_keyboard_end)
{
    rom_.SetVector(0x09, KEYBOARD_ENTRY_INT09);
    rom_.SetVector(0x16, KEYBOARD_ENTRY_INT16);
    // The buffer-full beep: 1/16 second (the loop takes one instruction time
    // per round).
    const double clocks_per_second = board.ClocksPerSecond();
    cpu.Write32(Linear(rom::kSegment, rom_.Entry(KEYBOARD_ENTRY_BEEP_LENGTH)),
                std::max<uint32_t>(1, static_cast<uint32_t>(clocks_per_second * 4 / 64)));

    cpu.SetTrap(TRAP_KEYBOARD_SCAN_CODE, [c = &cpu] {
        Cpu& cpu = *c;
        kbd::KeyAction action = kbd::ProcessScanCode(cpu, cpu.GetLow(Reg::AX));
        if (action == kbd::KeyAction::Break) {
            kbd::BufferClear(cpu);
            cpu.Write8(0x400 + kbd::kBreakFlag, static_cast<uint8_t>(cpu.Read8(0x400 + kbd::kBreakFlag) | 0x80));
        }
        cpu.SetLow(Reg::BX, static_cast<uint8_t>(action));
    });
    cpu.SetTrap(TRAP_KEYBOARD_INT16, [c = &cpu] { kbd::Int16(*c); });
    cpu.SetTrap(TRAP_KEYBOARD_STORE_BREAK, [c = &cpu] { kbd::BufferPut(*c, 0x0000); });

    // The BIOS data area's keyboard fields as POST leaves them.
    cpu.Write8(0x400 + kbd::kFlags, 0);
    cpu.Write8(0x400 + kbd::kFlags2, 0);
    cpu.Write8(0x400 + kbd::kAltKeypad, 0);
    cpu.Write16(0x400 + kbd::kBufferStart, kbd::kBuffer);
    cpu.Write16(0x400 + kbd::kBufferEnd, kbd::kBuffer + 32);
    cpu.Write16(0x400 + kbd::kHead, kbd::kBuffer);
    cpu.Write16(0x400 + kbd::kTail, kbd::kBuffer);
    cpu.Write8(0x400 + kbd::kFlags3, kbd::kEnhanced);
    cpu.Write8(0x400 + kbd::kLeds, 0);
}

namespace kbd {
namespace {

constexpr uint32_t kBda = 0x400;
constexpr uint16_t N = 0xFFFF;  // no key for this combination

// The ASCII/scan code words of the keys without prefix, by make code:
// plain, Shift, Ctrl, Alt.  Words whose low byte is F0h are the Alt and
// keypad combinations the 84-key keyboard did not give: the extended
// functions return them with ASCII 00h, the standard ones skip them, as
// they skip every scan code above 84h.
struct KeyRow { uint16_t plain, shift, ctrl, alt; };
constexpr KeyRow kKeys[0x59] = {
    /* 00 */ {N, N, N, N},
    /* 01 Esc */ {0x011B, 0x011B, 0x011B, 0x01F0},
    /* 02 1 */ {0x0231, 0x0221, N, 0x7800},
    /* 03 2 */ {0x0332, 0x0340, 0x0300, 0x7900},
    /* 04 3 */ {0x0433, 0x0423, N, 0x7A00},
    /* 05 4 */ {0x0534, 0x0524, N, 0x7B00},
    /* 06 5 */ {0x0635, 0x0625, N, 0x7C00},
    /* 07 6 */ {0x0736, 0x075E, 0x071E, 0x7D00},
    /* 08 7 */ {0x0837, 0x0826, N, 0x7E00},
    /* 09 8 */ {0x0938, 0x092A, N, 0x7F00},
    /* 0A 9 */ {0x0A39, 0x0A28, N, 0x8000},
    /* 0B 0 */ {0x0B30, 0x0B29, N, 0x8100},
    /* 0C - */ {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    /* 0D = */ {0x0D3D, 0x0D2B, N, 0x8300},
    /* 0E Backspace */ {0x0E08, 0x0E08, 0x0E7F, 0x0EF0},
    /* 0F Tab */ {0x0F09, 0x0F00, 0x9400, 0xA500},
    /* 10 q */ {0x1071, 0x1051, 0x1011, 0x1000},
    /* 11 w */ {0x1177, 0x1157, 0x1117, 0x1100},
    /* 12 e */ {0x1265, 0x1245, 0x1205, 0x1200},
    /* 13 r */ {0x1372, 0x1352, 0x1312, 0x1300},
    /* 14 t */ {0x1474, 0x1454, 0x1414, 0x1400},
    /* 15 y */ {0x1579, 0x1559, 0x1519, 0x1500},
    /* 16 u */ {0x1675, 0x1655, 0x1615, 0x1600},
    /* 17 i */ {0x1769, 0x1749, 0x1709, 0x1700},
    /* 18 o */ {0x186F, 0x184F, 0x180F, 0x1800},
    /* 19 p */ {0x1970, 0x1950, 0x1910, 0x1900},
    /* 1A [ */ {0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0},
    /* 1B ] */ {0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0},
    /* 1C Enter */ {0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0},
    /* 1D Ctrl */ {N, N, N, N},
    /* 1E a */ {0x1E61, 0x1E41, 0x1E01, 0x1E00},
    /* 1F s */ {0x1F73, 0x1F53, 0x1F13, 0x1F00},
    /* 20 d */ {0x2064, 0x2044, 0x2004, 0x2000},
    /* 21 f */ {0x2166, 0x2146, 0x2106, 0x2100},
    /* 22 g */ {0x2267, 0x2247, 0x2207, 0x2200},
    /* 23 h */ {0x2368, 0x2348, 0x2308, 0x2300},
    /* 24 j */ {0x246A, 0x244A, 0x240A, 0x2400},
    /* 25 k */ {0x256B, 0x254B, 0x250B, 0x2500},
    /* 26 l */ {0x266C, 0x264C, 0x260C, 0x2600},
    /* 27 ; */ {0x273B, 0x273A, N, 0x27F0},
    /* 28 ' */ {0x2827, 0x2822, N, 0x28F0},
    /* 29 ` */ {0x2960, 0x297E, N, 0x29F0},
    /* 2A left Shift */ {N, N, N, N},
    /* 2B \ */ {0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0},
    /* 2C z */ {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    /* 2D x */ {0x2D78, 0x2D58, 0x2D18, 0x2D00},
    /* 2E c */ {0x2E63, 0x2E43, 0x2E03, 0x2E00},
    /* 2F v */ {0x2F76, 0x2F56, 0x2F16, 0x2F00},
    /* 30 b */ {0x3062, 0x3042, 0x3002, 0x3000},
    /* 31 n */ {0x316E, 0x314E, 0x310E, 0x3100},
    /* 32 m */ {0x326D, 0x324D, 0x320D, 0x3200},
    /* 33 , */ {0x332C, 0x333C, N, 0x33F0},
    /* 34 . */ {0x342E, 0x343E, N, 0x34F0},
    /* 35 / */ {0x352F, 0x353F, N, 0x35F0},
    /* 36 right Shift */ {N, N, N, N},
    /* 37 keypad * */ {0x372A, 0x372A, 0x9600, 0x37F0},
    /* 38 Alt */ {N, N, N, N},
    /* 39 Space */ {0x3920, 0x3920, 0x3920, 0x3920},
    /* 3A Caps Lock */ {N, N, N, N},
    /* 3B F1 */ {0x3B00, 0x5400, 0x5E00, 0x6800},
    /* 3C F2 */ {0x3C00, 0x5500, 0x5F00, 0x6900},
    /* 3D F3 */ {0x3D00, 0x5600, 0x6000, 0x6A00},
    /* 3E F4 */ {0x3E00, 0x5700, 0x6100, 0x6B00},
    /* 3F F5 */ {0x3F00, 0x5800, 0x6200, 0x6C00},
    /* 40 F6 */ {0x4000, 0x5900, 0x6300, 0x6D00},
    /* 41 F7 */ {0x4100, 0x5A00, 0x6400, 0x6E00},
    /* 42 F8 */ {0x4200, 0x5B00, 0x6500, 0x6F00},
    /* 43 F9 */ {0x4300, 0x5C00, 0x6600, 0x7000},
    /* 44 F10 */ {0x4400, 0x5D00, 0x6700, 0x7100},
    /* 45 Num Lock */ {N, N, N, N},
    /* 46 Scroll Lock */ {N, N, N, N},
    // The keypad: plain is the cursor function, Shift (or Num Lock) the
    // digit; Alt with a digit types a character code (handled apart).
    /* 47 7 Home */ {0x4700, 0x4737, 0x7700, N},
    /* 48 8 Up */ {0x4800, 0x4838, 0x8D00, N},
    /* 49 9 PgUp */ {0x4900, 0x4939, 0x8400, N},
    /* 4A - */ {0x4A2D, 0x4A2D, 0x8E00, 0x4AF0},
    /* 4B 4 Left */ {0x4B00, 0x4B34, 0x7300, N},
    /* 4C 5 */ {0x4CF0, 0x4C35, 0x8F00, N},
    /* 4D 6 Right */ {0x4D00, 0x4D36, 0x7400, N},
    /* 4E + */ {0x4E2B, 0x4E2B, 0x9000, 0x4EF0},
    /* 4F 1 End */ {0x4F00, 0x4F31, 0x7500, N},
    /* 50 2 Down */ {0x5000, 0x5032, 0x9100, N},
    /* 51 3 PgDn */ {0x5100, 0x5133, 0x7600, N},
    /* 52 0 Ins */ {0x5200, 0x5230, 0x9200, N},
    /* 53 . Del */ {0x5300, 0x532E, 0x9300, N},
    /* 54 SysRq */ {N, N, N, N},
    /* 55 */ {N, N, N, N},
    /* 56 (102nd key) */ {0x565C, 0x567C, N, N},
    /* 57 F11 */ {0x8500, 0x8700, 0x8900, 0x8B00},
    /* 58 F12 */ {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// The grey keys of the 101-key keyboard (E0 prefix).
struct GreyKey { uint8_t make; KeyRow row; };
constexpr GreyKey kGreyKeys[] = {
    {0x1C, {0xE00D, 0xE00D, 0xE00A, 0xA600}},  // keypad Enter
    {0x35, {0xE02F, 0xE02F, 0x9500, 0xA400}},  // keypad /
    {0x47, {0x47E0, 0x47E0, 0x77E0, 0x9700}},  // Home
    {0x48, {0x48E0, 0x48E0, 0x8DE0, 0x9800}},  // Up
    {0x49, {0x49E0, 0x49E0, 0x84E0, 0x9900}},  // Page Up
    {0x4B, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},  // Left
    {0x4D, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},  // Right
    {0x4F, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},  // End
    {0x50, {0x50E0, 0x50E0, 0x91E0, 0xA000}},  // Down
    {0x51, {0x51E0, 0x51E0, 0x76E0, 0xA100}},  // Page Down
    {0x52, {0x52E0, 0x52E0, 0x92E0, 0xA200}},  // Insert
    {0x53, {0x53E0, 0x53E0, 0x93E0, 0xA300}},  // Delete
};

bool IsLetter(uint8_t make)
{
    return (make >= 0x10 && make <= 0x19) || (make >= 0x1E && make <= 0x26) ||
           (make >= 0x2C && make <= 0x32);
}

// The keypad keys that are digits with Num Lock (not - and +).
bool IsKeypadDigitKey(uint8_t make)
{
    return make >= 0x47 && make <= 0x53 && make != 0x4A && make != 0x4E;
}

int KeypadDigit(uint8_t make)
{
    static constexpr int8_t digits[] = {7, 8, 9, -1, 4, 5, 6, -1, 1, 2, 3, 0, -1};
    return digits[make - 0x47];
}

uint8_t Bda8(Cpu& cpu, uint16_t offset) { return cpu.Read8(kBda + offset); }
uint16_t Bda16(Cpu& cpu, uint16_t offset) { return cpu.Read16(kBda + offset); }
void SetBda8(Cpu& cpu, uint16_t offset, uint8_t value) { cpu.Write8(kBda + offset, value); }
void SetBda16(Cpu& cpu, uint16_t offset, uint16_t value) { cpu.Write16(kBda + offset, value); }

uint16_t NextSlot(Cpu& cpu, uint16_t slot)
{
    slot = static_cast<uint16_t>(slot + 2);
    if (slot >= Bda16(cpu, kBufferEnd)) slot = Bda16(cpu, kBufferStart);
    return slot;
}

void UpdateLeds(Cpu& cpu)
{
    uint8_t flags = Bda8(cpu, kFlags);
    uint8_t leds = static_cast<uint8_t>((Bda8(cpu, kLeds) & ~0x07) | ((flags >> 4) & 0x07));
    SetBda8(cpu, kLeds, leds);
}

// Takes the next key off the buffer (or only looks at it), as the standard
// or the extended functions see it.  The words the standard functions skip
// are dropped on the way.  Pointers a program has overwritten may never
// bring the head round to the tail: the head takes at most 10000h values,
// so a walk that long without meeting the tail never will, and there is no
// key to take.
bool NextKey(Cpu& cpu, bool extended, bool remove, uint16_t* word)
{
    for (uint32_t step = 0; step < 0x10000; ++step) {
        uint16_t head = Bda16(cpu, kHead);
        if (head == Bda16(cpu, kTail)) return false;
        uint16_t stored = cpu.Read16(kBda + head);
        bool usable = true;
        if (extended) {
            *word = ToExtended(stored);
        } else {
            usable = ToStandard(stored, word);
        }
        if (usable && !remove) return true;
        SetBda16(cpu, kHead, NextSlot(cpu, head));
        if (usable) return true;
    }
    return false;
}

}  // namespace

bool KeyWord(uint8_t make, bool extended, uint8_t flags, uint16_t* word)
{
    const KeyRow* row = nullptr;
    if (extended) {
        for (const auto& grey : kGreyKeys)
            if (grey.make == make) row = &grey.row;
    } else if (make < sizeof kKeys / sizeof kKeys[0]) {
        row = &kKeys[make];
    }
    if (!row) return false;

    bool shift = (flags & (kLeftShift | kRightShift)) != 0;
    uint16_t value;
    if (flags & kAlt) {
        value = row->alt;
    } else if (flags & kCtrl) {
        value = row->ctrl;
    } else if (!extended && IsKeypadDigitKey(make)) {
        value = (shift != ((flags & kNumLock) != 0)) ? row->shift : row->plain;
    } else if (!extended && IsLetter(make)) {
        value = (shift != ((flags & kCapsLock) != 0)) ? row->shift : row->plain;
    } else {
        value = shift ? row->shift : row->plain;
    }
    if (value == N) return false;
    *word = value;
    return true;
}

bool ToStandard(uint16_t stored, uint16_t* word)
{
    uint8_t scan = static_cast<uint8_t>(stored >> 8);
    uint8_t ascii = static_cast<uint8_t>(stored);
    if (scan == 0xE0) {
        // Keypad Enter and keypad /: their main-keyboard twins.
        *word = static_cast<uint16_t>(((ascii == 0x2F ? 0x35 : 0x1C) << 8) | ascii);
        return true;
    }
    if (scan == 0) {  // a character typed with Alt and the keypad
        *word = stored;
        return true;
    }
    if (ascii == 0xF0 || scan > 0x84) return false;
    if (ascii == 0xE0) ascii = 0;
    *word = static_cast<uint16_t>((scan << 8) | ascii);
    return true;
}

uint16_t ToExtended(uint16_t stored)
{
    if ((stored & 0xFF) == 0xF0 && (stored >> 8) != 0) return static_cast<uint16_t>(stored & 0xFF00);
    return stored;
}

bool BufferPut(Cpu& cpu, uint16_t word)
{
    uint16_t tail = Bda16(cpu, kTail);
    uint16_t next = NextSlot(cpu, tail);
    if (next == Bda16(cpu, kHead)) return false;
    cpu.Write16(kBda + tail, word);
    SetBda16(cpu, kTail, next);
    return true;
}

void BufferClear(Cpu& cpu)
{
    uint16_t start = Bda16(cpu, kBufferStart);
    SetBda16(cpu, kHead, start);
    SetBda16(cpu, kTail, start);
}

KeyAction ProcessScanCode(Cpu& cpu, uint8_t code)
{
    uint8_t flags = Bda8(cpu, kFlags);
    uint8_t flags2 = Bda8(cpu, kFlags2);
    uint8_t flags3 = Bda8(cpu, kFlags3);

    auto store_flags = [&] {
        flags = static_cast<uint8_t>(flags & ~(kCtrl | kAlt));
        if ((flags2 & kLeftCtrlDown) || (flags3 & kRightCtrlDown)) flags |= kCtrl;
        if ((flags2 & kLeftAltDown) || (flags3 & kRightAltDown)) flags |= kAlt;
        SetBda8(cpu, kFlags, flags);
        SetBda8(cpu, kFlags2, flags2);
        SetBda8(cpu, kFlags3, flags3);
    };

    // Answers of the keyboard to commands, and errors: not keys.
    switch (code) {
    case 0xFA: SetBda8(cpu, kLeds, static_cast<uint8_t>(Bda8(cpu, kLeds) | 0x10)); return KeyAction::Done;
    case 0xFE: SetBda8(cpu, kLeds, static_cast<uint8_t>(Bda8(cpu, kLeds) | 0x20)); return KeyAction::Done;
    case 0x00: case 0xFF: return KeyAction::Beep;  // overrun
    case 0xEE: return KeyAction::Done;  // echo
    case 0xE0:
        flags3 = static_cast<uint8_t>((flags3 | kLastE0) & ~kLastE1);
        SetBda8(cpu, kFlags3, flags3);
        return KeyAction::Done;
    case 0xE1:
        flags3 = static_cast<uint8_t>((flags3 | kLastE1) & ~kLastE0);
        SetBda8(cpu, kFlags3, flags3);
        return KeyAction::Done;
    default: break;
    }

    const bool e0 = (flags3 & kLastE0) != 0;
    const bool e1 = (flags3 & kLastE1) != 0;
    const bool released = (code & 0x80) != 0;
    const uint8_t make = code & 0x7F;
    flags3 = static_cast<uint8_t>(flags3 & ~(kLastE0 | kLastE1));

    if (e1) {
        // Pause sends E1 1D 45 E1 9D C5.
        if (make == 0x1D) {
            SetBda8(cpu, kFlags3, static_cast<uint8_t>(flags3 | kLastE1));
            return KeyAction::Done;
        }
        SetBda8(cpu, kFlags3, flags3);
        if (code == 0x45 && !(flags2 & kPaused)) {
            SetBda8(cpu, kFlags2, static_cast<uint8_t>(flags2 | kPaused));
            return KeyAction::Pause;
        }
        return KeyAction::Done;
    }

    // The keyboard's own Shift presses and releases around grey keys.
    if (e0 && (make == 0x2A || make == 0x36)) {
        SetBda8(cpu, kFlags3, flags3);
        return KeyAction::Done;
    }

    // Shift keys.
    auto set = [&](uint8_t& byte, uint8_t bit) {
        byte = static_cast<uint8_t>(released ? byte & ~bit : byte | bit);
    };
    switch (make) {
    case 0x2A: set(flags, kLeftShift); store_flags(); return KeyAction::Done;
    case 0x36: set(flags, kRightShift); store_flags(); return KeyAction::Done;
    case 0x1D:
        if (e0) set(flags3, kRightCtrlDown); else set(flags2, kLeftCtrlDown);
        store_flags();
        return KeyAction::Done;
    case 0x38: {
        if (e0) set(flags3, kRightAltDown); else set(flags2, kLeftAltDown);
        store_flags();
        if (released) {
            uint8_t typed = Bda8(cpu, kAltKeypad);
            SetBda8(cpu, kAltKeypad, 0);
            if (typed != 0) return BufferPut(cpu, typed) ? KeyAction::Stored : KeyAction::Beep;
        }
        return KeyAction::Done;
    }
    default: break;
    }

    // Toggle keys: each press (not the keyboard's repeats) flips the state.
    if (!e0 && (make == 0x3A || make == 0x45 || make == 0x46)) {
        uint8_t down = make == 0x3A ? kCapsDown : make == 0x45 ? kNumDown : kScrollDown;
        uint8_t state = make == 0x3A ? kCapsLock : make == 0x45 ? kNumLock : kScrollLock;
        if (released) {
            flags2 = static_cast<uint8_t>(flags2 & ~down);
            store_flags();
            return KeyAction::Done;
        }
        if ((flags & kCtrl) && !(flags & kAlt)) {
            // The 84-key keyboard's Pause (Ctrl-Num Lock) and Break
            // (Ctrl-Scroll Lock).
            if (make == 0x45) {
                if (flags2 & kPaused) return KeyAction::Done;
                flags2 |= kPaused;
                store_flags();
                return KeyAction::Pause;
            }
            if (make == 0x46) {
                store_flags();
                return KeyAction::Break;
            }
        }
        if (flags2 & kPaused) {
            flags2 = static_cast<uint8_t>(flags2 & ~kPaused);
            store_flags();
            return KeyAction::Done;
        }
        if (!(flags2 & down)) {
            flags2 |= down;
            flags ^= state;
        }
        store_flags();
        UpdateLeds(cpu);
        return KeyAction::Done;
    }

    // SysRq (Alt-Print Screen on the 101-key keyboard).
    if (!e0 && make == 0x54) {
        if (released) {
            flags2 = static_cast<uint8_t>(flags2 & ~kSysReqDown);
            store_flags();
            return KeyAction::SysReqBreak;
        }
        if (flags2 & kSysReqDown) return KeyAction::Done;
        flags2 |= kSysReqDown;
        store_flags();
        return KeyAction::SysReqMake;
    }

    if (released) {
        if (make == 0x52) flags2 = static_cast<uint8_t>(flags2 & ~kInsertDown);
        store_flags();
        return KeyAction::Done;
    }

    // From here on: the press of a key that is not a shift key.
    store_flags();
    if (flags2 & kPaused) {
        // Any key ends the pause, and is not kept.
        SetBda8(cpu, kFlags2, static_cast<uint8_t>(flags2 & ~kPaused));
        return KeyAction::Done;
    }

    const bool ctrl = (flags & kCtrl) != 0;
    const bool alt = (flags & kAlt) != 0;

    // Ctrl-Break from the Pause key.
    if (e0 && make == 0x46) return ctrl ? KeyAction::Break : KeyAction::Done;

    // Print Screen.
    if (e0 && make == 0x37) {
        if (alt) return KeyAction::Done;
        if (ctrl) return BufferPut(cpu, 0x7200) ? KeyAction::Stored : KeyAction::Beep;
        return KeyAction::PrintScreen;
    }

    // Ctrl-Alt-Del restarts a real PC; here it is ignored.
    if (ctrl && alt && make == 0x53) return KeyAction::Done;

    if (alt && !ctrl && !e0 && IsKeypadDigitKey(make)) {
        int digit = KeypadDigit(make);
        if (digit >= 0)
            SetBda8(cpu, kAltKeypad, static_cast<uint8_t>(Bda8(cpu, kAltKeypad) * 10 + digit));
        return KeyAction::Done;
    }
    if (alt) SetBda8(cpu, kAltKeypad, 0);

    uint16_t word;
    if (!KeyWord(make, e0, flags, &word)) return KeyAction::Done;

    // Insert toggles its state when it gives the Insert function.
    if (make == 0x52 && (word == 0x5200 || word == 0x52E0)) {
        if (flags2 & kInsertDown) return KeyAction::Done;
        SetBda8(cpu, kFlags2, static_cast<uint8_t>(flags2 | kInsertDown));
        SetBda8(cpu, kFlags, static_cast<uint8_t>(flags ^ kInsert));
    }
    return BufferPut(cpu, word) ? KeyAction::Stored : KeyAction::Beep;
}

void Int16(Cpu& cpu)
{
    uint8_t function = cpu.GetHigh(Reg::AX);
    uint16_t word = 0;
    switch (function) {
    case 0x00:
    case 0x10:
    case 0x01:
    case 0x11:
        // 00h/10h take the key, 01h/11h only look; 10h/11h give the
        // enhanced keyboard's codes.
        if (NextKey(cpu, (function & 0x10) != 0, (function & 0x01) == 0, &word)) {
            cpu.Set(Reg::AX, word);
            cpu.SetFlag(flag::ZF, false);
        } else {
            cpu.SetFlag(flag::ZF, true);
        }
        break;
    case 0x02:
        cpu.SetLow(Reg::AX, Bda8(cpu, kFlags));
        break;
    case 0x12: {
        uint8_t flags2 = Bda8(cpu, kFlags2);
        uint8_t flags3 = Bda8(cpu, kFlags3);
        uint8_t high = static_cast<uint8_t>((flags2 & (kLeftCtrlDown | kLeftAltDown)) |
                                            (flags3 & (kRightCtrlDown | kRightAltDown)) |
                                            (flags2 & (kScrollDown | kNumDown | kCapsDown)) |
                                            ((flags2 & kSysReqDown) ? 0x80 : 0));
        cpu.Set(Reg::AX, static_cast<uint16_t>((high << 8) | Bda8(cpu, kFlags)));
        break;
    }
    case 0x05:
        cpu.SetLow(Reg::AX, BufferPut(cpu, cpu.Get(Reg::CX)) ? 0 : 1);
        break;
    case 0x03:  // typematic rate: accepted, nothing to set
    default:
        break;
    }
}

}  // namespace kbd
}  // namespace pcsim
