// The pop-up routine: swaps the interrupted program's screen for the
// terminal's, then runs the command loop until Alt-X swaps them back.
#include "kavrel/terminal_state.h"
#include "runtime/core/cursor.h"
#include "runtime/core/error_word.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/keys.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/strings.h"
#include "runtime/resident/break_trap.h"
#include "runtime/resident/popup.h"
#include "runtime/serial/serial_port.h"

namespace {

enum : KeyCode {
    kAltX = AltKey(ScanX),
    kAltD = AltKey(ScanD),
    kAltH = AltKey(ScanH),
    kAltE = AltKey(ScanE),
    kAltL = AltKey(ScanL),
    kCodeThree = 3,
};

void EchoCommand()
{
    Terminal.EchoOn = static_cast<int16_t>(~Terminal.EchoOn);  // 0 and -1 swap
    ShowStatusLine();
}

[[noreturn]] void LeaveTerminal()
{
    SaveCursorPlace();
    SaveScreen(Terminal.TerminalScreen);
    RestoreScreen(ForegroundScreen);
    LocateAt(Terminal.ForegroundRow, Terminal.ForegroundColumn);
    BreakTrapOff();
    PopUpReturn();
}

const StringDescriptor kNoText = {0, 0};

// CR is a line end: CR LF in the file.  Output is on the screen again
// afterwards (it stays there when it was).
void Print(int16_t code)
{
    if (code == 13) {
        PrintLine(kNoText);
    } else {
        PrintText(StrChar(code));
        EndOutput();
    }
}

// A character on the screen and, with capture on, in the file.
void PutCharacter(int16_t code)
{
    Print(code);
    if (Terminal.CaptureOn == 0) return;
    SelectOutput(kCaptureFile);
    Print(code);
}

void SendKey(KeyCode key)
{
    ComWrite(StrChar(static_cast<int16_t>(key & 0xFF)));
}

void KeyStep()
{
    // Code 3 keys typed another way than Ctrl-C, which the break trap keeps
    // out of DOS's sight: sent, never echoed or captured.
    for (uint16_t held = BreakHeldCodeThrees(); held != 0; --held) SendKey(kCodeThree);
    KeyCode key = ReadKey();
    switch (key) {
    case kAltX: LeaveTerminal();
    case kAltD: DialCommand(); return;
    case kAltH: HangUpCommand(); return;
    case kAltE: EchoCommand(); return;
    case kAltL: CaptureCommand(); return;
    default: break;
    }
    if (key <= 0) return;
    SendKey(key);
    if (key == kCodeThree || Terminal.EchoOn == 0) return;
    PutCharacter(key);  // Enter is 13, a line end
    CheckScroll();
}

// Shows, and captures, everything waiting in the receive ring.  The
// terminal interprets CR (a line end) and LF (dropped) itself.
void ReceiveStep()
{
    for (;;) {
        // A closed port answers 52 with its error: nothing to read then.
        int16_t waiting = ComInputCount();
        if (waiting <= 0 || ErrorNumber() != 0) return;
        int16_t code = ReadCharacter();
        if (code != 10) PutCharacter(code);
        CheckScroll();
        KeepStatusLine();
    }
}

}  // namespace

int16_t ReadCharacter()
{
    const StringDescriptor& read = ComRead(1);
    return read.length != 0 ? static_cast<uint8_t>(*StrText(read)) : -1;
}

void TerminalPopUp()
{
    BreakTrapOn();
    Terminal.ForegroundRow = CursorRow();
    Terminal.ForegroundColumn = CursorColumn();
    SaveScreen(ForegroundScreen);
    RestoreScreen(Terminal.TerminalScreen);
    PutCursorBack();
    for (;;) {
        KeyStep();
        ReceiveStep();
    }
}
