// Kavrel: the pop-up terminal.  Started from the prompt it opens COM1,
// resets the modem, registers the pop-up routine on Alt-C and stays
// resident.  Started again while a copy is resident, it removes that copy.
// All of this file runs only at start-up (runtime/core/startup_only.h).
#include "kavrel/terminal_state.h"
#include "runtime/core/cursor.h"
#include "runtime/core/dos_program.h"
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/file_handle_table.h"
#include "runtime/core/keys.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/startup_only.h"
#include "runtime/core/strings.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/timer_ticks.h"
#include "runtime/resident/kernel_services.h"
#include "runtime/resident/popup.h"
#include "runtime/resident/resident.h"
#include "runtime/serial/serial_port.h"

DOS_PROGRAM(4, 2048);

TerminalState Terminal;
// Written by the first pop-up before anything reads it: it may lie over the
// start-up code.
RESIDENT_ONLY(ForegroundScreen) ScreenImage ForegroundScreen;

namespace {

constexpr int32_t kModemWait = 72;  // ticks per reset attempt
constexpr int32_t kTicksPerDay = 0x1800B0;  // where the BIOS count restarts

// The start-up's texts: copied or printed before the program is resident.
START_UP_TEXT(kRemoved) const char kRemoved[] = "Kavrel removed from memory";
START_UP_TEXT(kNotRemoved) const char kNotRemoved[] = "Could not deinstall. Please reboot!!!";
START_UP_TEXT(kBanner) const char kBanner[] = "Kavrel 1.1 Press ALT-C to Pop Up.";
START_UP_TEXT(kReset) const char kReset[] = "ATZ\r";
START_UP_TEXT(kHelp) const char kHelp[] = "Alt-X-Exit  ALT-D-Dial  Alt-H-HangUp  Alt-E-Echo:On/Off  Alt-L-Log-On/Off";
START_UP_TEXT(kOpenString) constexpr char kOpenString[] = "COM1:1200,N,8,1,RB512,XON";
static_assert(kOpenString[3] == kPortDigit, "the capture command knows the port by its digit");
START_UP_TEXT(kDialPrefix) const char kDialPrefix[] = "ATDT";
START_UP_TEXT(kStandby) const char kStandby[] = "Initializing Port - Standby";
START_UP_TEXT(kNoPort) const char kNoPort[] = "Sorry, Unable to Open Com Port";
START_UP_TEXT(kError) const char kError[] = "Error - ";
START_UP_TEXT(kNoModem) const char kNoModem[] = "WARNING: - No Modem Recognized";

// Empties the receive ring: what was waiting is dropped (the driver's next
// read replaces what this one took).
START_UP_ONLY(DiscardInput) void DiscardInput()
{
    int16_t waiting = ComInputCount();
    if (waiting != 0) ComRead(waiting);
}

// Two resets, each followed by 72 ticks of listening for "OK" anywhere in
// what comes back: an O followed by a K.  True once it came.
START_UP_ONLY(CheckModem) bool CheckModem()
{
    DiscardInput();
    for (int attempt = 0; attempt < 2; ++attempt) {
        ComWrite(StrLiteral(kReset));
        int16_t previous = -1;
        int32_t start = TickCount();
        for (;;) {
            if (ComInputCount() != 0) {
                int16_t code = ReadCharacter();
                if (previous == 'O' && code == 'K') return true;
                previous = code;
            }
            // The count restarts at midnight: a negative difference is the
            // wait across it, short of the day's ticks.
            int32_t elapsed = TickCount() - start;
            if (elapsed < 0) elapsed += kTicksPerDay;
            if (elapsed >= kModemWait) break;
        }
    }
    return false;
}

// Closes the capture file of the resident copy.
START_UP_ONLY(CloseInstalledCapture) void CloseInstalledCapture(uint16_t segment)
{
    if (static_cast<int16_t>(FarRead16(segment, NearOffset(&Terminal.CaptureOn))) == 0) return;
    FileCloseInstalled(segment, kCaptureFile);
    FarWrite16(segment, NearOffset(&Terminal.CaptureOn), 0);
}

// The resident copy goes first: only once the kernel has given its vectors
// back and freed its memory are its port and capture file closed, so a
// refused removal leaves the copy with both still open.  Nothing allocates
// memory in between, so the copy's image is intact for the two closes.
START_UP_ONLY(RemoveResidentCopy) [[noreturn]] void RemoveResidentCopy(const uint16_t& segment)
{
    if (RemoveInstalled(segment, Terminal.Identifier) != 0) {
        ComCloseInstalled(segment);
        CloseInstalledCapture(segment);
        PrintLine(StrLiteral(kRemoved));
    } else {
        PrintLine(StrLiteral(kNotRemoved));
    }
    EndProgram();
}

}  // namespace

START_UP_ONLY(MainModule) void MainModule()
{
    // First string of all: its text lies at the same place in every copy.
    StrAssign(StrLiteral(kBanner), Terminal.Identifier);
    StrAssign(StrRepeat(79, 32), Terminal.BlankLine);
    StrAssign(StrLiteral(kHelp),
              Terminal.HelpLine);
    const uint16_t hot_key = HotKey(Alt, ScanC);

    const uint16_t installed = FindInstalled(Terminal.Identifier);
    if (installed != 0) RemoveResidentCopy(installed);

    ClearScreen();
    ShowStatusLine();
    Terminal.TerminalRow = 1;
    Terminal.TerminalColumn = 1;
    SaveScreen(Terminal.TerminalScreen);
    ClearScreen();
    PrintLine(Terminal.Identifier);

    for (uint16_t i = 0; i < 4; ++i) Terminal.DialCommand[i] = kDialPrefix[i];
    PrintLine(StrLiteral(kStandby));
    ComOpen(StrLiteral(kOpenString));
    if (ErrorNumber() != 0) {
        int16_t error = ErrorNumber();
        ClearScreen();
        PrintLine(StrLiteral(kNoPort));
        PrintText(StrLiteral(kError));
        PrintNumber(error);
        CursorOn();
        EndProgram();
    }

    if (!CheckModem()) PrintLine(StrLiteral(kNoModem));

    PopUpHere(hot_key, Terminal.Identifier, TerminalPopUp);
    StayResident(Terminal.Identifier);
}
