// Keys by name: the scan codes of the keys, the shift keys of a hot key, and
// the key codes that ReadKey (keyboard.h) answers for keys without a
// character.
//
//     PopUpHere(HotKey(Alt, ScanT), ...)       // Alt-T pops the program up
//     if (ReadKey() == AltKey(ScanX)) ...      // Alt-X was pressed
#pragma once
#include <stdint.h>
#include "runtime/core/keyboard.h"

// The make codes of the keys of the standard keyboard, as the keyboard sends
// them (set 1) and the BIOS reports them.
enum ScanCode : uint8_t {
    ScanEsc = 0x01,
    Scan1 = 0x02, Scan2, Scan3, Scan4, Scan5, Scan6, Scan7, Scan8, Scan9, Scan0,
    ScanMinus = 0x0C, ScanEquals, ScanBackspace, ScanTab,
    ScanQ = 0x10, ScanW, ScanE, ScanR, ScanT, ScanY, ScanU, ScanI, ScanO, ScanP,
    ScanEnter = 0x1C,
    ScanA = 0x1E, ScanS, ScanD, ScanF, ScanG, ScanH, ScanJ, ScanK, ScanL,
    ScanZ = 0x2C, ScanX, ScanC, ScanV, ScanB, ScanN, ScanM,
    ScanSpace = 0x39,
    ScanF1 = 0x3B, ScanF2, ScanF3, ScanF4, ScanF5, ScanF6, ScanF7, ScanF8, ScanF9, ScanF10,
    ScanHome = 0x47, ScanUp, ScanPageUp,
    ScanLeft = 0x4B,
    ScanRight = 0x4D,
    ScanEnd = 0x4F, ScanDown, ScanPageDown, ScanInsert, ScanDelete,
};

// The shift keys of a hot key, as the BIOS keyboard flags (0040:0017h) show
// them held.
enum HotKeyShift : uint8_t {
    RightShift = 0x01,
    LeftShift = 0x02,
    Ctrl = 0x04,
    Alt = 0x08,
};

// The hot-key word of PopUpHere (popup.h): the shift keys that must be held,
// exactly these (HotKeyShift values or-ed), and the key.  HotKey(Alt, ScanC)
// is 082Eh.
constexpr uint16_t HotKey(uint8_t shift, ScanCode key)
{
    return static_cast<uint16_t>((shift << 8) | key);
}

// ReadKey's code for a letter typed with Alt held: minus the letter's scan
// code, which the BIOS gives for it (AltKey(ScanX) is -45).  Alt with a
// digit or a function key has codes of its own.
constexpr KeyCode AltKey(ScanCode letter)
{
    return static_cast<KeyCode>(-static_cast<int16_t>(letter));
}

// ReadKey's codes of the keys without a character.
enum : KeyCode {
    kKeyF1 = -ScanF1, kKeyF2 = -ScanF2, kKeyF3 = -ScanF3, kKeyF4 = -ScanF4, kKeyF5 = -ScanF5,
    kKeyF6 = -ScanF6, kKeyF7 = -ScanF7, kKeyF8 = -ScanF8, kKeyF9 = -ScanF9, kKeyF10 = -ScanF10,
    kKeyHome = -ScanHome, kKeyUp = -ScanUp, kKeyPageUp = -ScanPageUp,
    kKeyEnd = -ScanEnd, kKeyDown = -ScanDown, kKeyPageDown = -ScanPageDown,
    kKeyInsert = -ScanInsert, kKeyDelete = -ScanDelete,
    kKeyTab = 9,
};
