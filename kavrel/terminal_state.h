// The terminal's variables, shared by start-up, the pop-up routine, the
// screen operations and the commands.  One instance, in the program's data,
// for as long as the program is resident.
#pragma once
#include <stdint.h>
#include "runtime/core/screen.h"
#include "runtime/core/string_descriptor.h"

constexpr uint16_t kFieldLength = 30;  // the status line's input field

struct TerminalState {
    StringDescriptor Identifier;      // banner, and how a resident copy is found
    StringDescriptor BlankLine;       // 79 spaces: columns 1-79 of the status line
    StringDescriptor HelpLine;        // the status line's text
    // The terminal's cursor between pop-ups; while the terminal is up
    // (when nothing reads it) the dial and capture commands keep the
    // cursor there while they ask on the status line.
    int16_t TerminalRow, TerminalColumn;
    int16_t ForegroundRow, ForegroundColumn;  // the interrupted program's cursor
    // The dial command: "ATDT" from start-up on, then the number and CR.
    // The number's place is the status line's input field, where the dial
    // and capture commands have the number and the file name typed.
    char DialCommand[4 + kFieldLength + 1];
    int16_t EchoOn;                   // local echo of typed characters
    int16_t CaptureOn;                // capture file (number 1) open
    StringDescriptor CaptureFileName;
    int16_t DiskError;
    ScreenImage TerminalScreen;       // the terminal's screen while it is closed
};

extern TerminalState Terminal;

// The interrupted program's screen while the terminal is open.  Apart from
// the other variables: it is used only once the program is resident, and
// shares its place with the start-up code (kavrel.cpp).
extern ScreenImage ForegroundScreen;

constexpr int16_t kStatusRow = 25;
constexpr int16_t kNormalAttribute = 7;
constexpr int16_t kReverseAttribute = 112;
constexpr int16_t kCaptureFile = 1;
constexpr int16_t kMessagePause = 27;  // ticks
constexpr char kPortDigit = '1';       // of the open string's COM1

// terminal_screen.cpp
void ShowStatusLine();
void ClearStatusLine();
// A message on a cleared status line, in the normal attribute; the column
// after it.  The second form writes a text, a name and a text in turn, each
// where the one before it ended.
int16_t ShowStatus(const StringDescriptor& message);
int16_t ShowStatus(const char* before, const StringDescriptor& name, const char* after = "");
// The cursor's place into the terminal's cursor (TerminalRow and
// TerminalColumn), and back from there, the cursor shown.  A command that
// asks on the status line keeps the cursor's place first and, done, draws
// the status line again and puts the cursor back (EndStatusCommand); Alt-X
// keeps it, and the pop-up puts it back.
void SaveCursorPlace();
void PutCursorBack();
void EndStatusCommand();
// The prompt on a cleared status line, then the input field, 30 blanks in
// reverse video, right after it to be typed into.  The length of what was
// typed, without leading and trailing blanks and NULs; the field then
// holds it from its start.
char* const kFieldText = Terminal.DialCommand + 4;
uint16_t AskOnStatusLine(const char* prompt);
void CheckScroll();
// Draws the status line again when what the host sent has cleared it or
// written over it (a host's ESC[2J clears the whole screen under an ANSI
// console; the line is the terminal's, so it stays).
void KeepStatusLine();
void SaveScreen(ScreenImage& image);
void RestoreScreen(const ScreenImage& image);
void Beep();

// popup_routine.cpp
void TerminalPopUp();
// The next character received (ComRead of one), -1 when the read gave none.
int16_t ReadCharacter();

// dial_commands.cpp
void DialCommand();
void HangUpCommand();

// capture_command.cpp
void CaptureCommand();
// Y or N (89 or 78), typed at that column of the status line.
int16_t AskYesNo(int16_t column);
