// The capture file: Alt-L opens it (asking about an existing file) or
// closes it.  While it is open the command loop and the dial command write
// the terminal's traffic into it as file number 1.
#include "kavrel/terminal_state.h"
#include "runtime/core/cursor.h"
#include "runtime/core/error_numbers.h"
#include "runtime/core/error_word.h"
#include "runtime/core/file_handle_table.h"
#include "runtime/core/file_numbers.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/strings.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/timer_ticks.h"

namespace {

constexpr int16_t kYes = 89;
constexpr int16_t kNo = 78;

const char* Text(const StringDescriptor& string)
{
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(string.offset));
}

// The capture file opened onto a character device the terminal itself
// uses: the console (each character would show twice) or its own serial
// port, under either name (every captured byte would go back out on the
// line).  Printers, NUL and the other devices are captures like files.
bool OntoOwnDevice()
{
    constexpr uint16_t kCharacterDevice = 0x80, kConsole = 0x03;
    uint16_t info;
    if (DosDeviceInformation(LookUpFileHandle(kCaptureFile), info) || (info & kCharacterDevice) == 0)
        return false;
    if ((info & kConsole) != 0) return true;
    // The name's base, as DOS finds a device by it: its last part (after
    // a backslash, '/' or ':'; a ':' at its very end, as in "COM1:", left
    // out) up to any extension, its characters packed into one number, the
    // first in the highest byte, when there are no more than four.
    const char* text = Text(Terminal.CaptureFileName);
    const char* end = text + Terminal.CaptureFileName.length;
    if (end != text && end[-1] == ':') --end;
    const char* start = end;
    while (start != text && start[-1] != '\\' && start[-1] != '/' && start[-1] != ':') --start;
    uint32_t base = 0;
    for (; start != end && *start != '.'; ++start) {
        if (base >> 24 != 0) return false;
        base = base << 8 | static_cast<uint8_t>(*start);
    }
    // The serial port: COM with the digit of the open string ("COM1:..."),
    // and AUX, which is COM1 unless redirected.
    return base == (0x434F4D00 | kPortDigit) ||  // "COM" and the digit
           (kPortDigit == '1' && base == 0x415558);  // "AUX"
}

// The outcome of the close or the open, left standing for the pause: the
// disk error, with a beep, or the message and the file's name.
void ShowOutcome(const char* message)
{
    const StringDescriptor* name = &Terminal.CaptureFileName;
    if (Terminal.DiskError != 0) {
        ClearStatusLine();
        Beep();
        message = "Disk Error - ";
        name = &ErrorMessage(Terminal.DiskError);
    }
    ShowStatus(message, *name);
    Delay(kMessagePause);
}

void SwitchOff()
{
    Terminal.CaptureOn = 0;
    CursorOff();
    FileClose(0, kCaptureFile);
    Terminal.DiskError = ErrorNumber();
    ShowOutcome("Closing ");
}

void SwitchOn()
{
    // The field one blank after the prompt's 16 characters, at column 18.
    uint16_t length = AskOnStatusLine("Enter File Name: ");
    CursorOff();
    StrAssign(StrUpper(StrLiteral(kFieldText, length)), Terminal.CaptureFileName);
    if (length == 0) return;

    // An existing file is overwritten, appended to, or left alone.  Each
    // question takes its answer one blank after it.
    int16_t mode = kFileOutput;
    if (FileExists(Terminal.CaptureFileName) != 0) {
        int16_t end = ShowStatus("", Terminal.CaptureFileName, " Exists, Overwrite it? (Y/N)");
        Beep();
        if (AskYesNo(static_cast<int16_t>(end + 1)) == kNo) {
            end = ShowStatus("Append to ", Terminal.CaptureFileName, "? (Y/N)");
            if (AskYesNo(static_cast<int16_t>(end + 1)) == kNo) {
                ClearStatusLine();
                return;
            }
            mode = kFileAppend;
        }
    }

    FileOpen(Terminal.CaptureFileName, kCaptureFile, 0, mode);
    Terminal.DiskError = ErrorNumber();
    if (mode == kFileAppend && Terminal.DiskError == 0) {
        int32_t end = FileLength(kCaptureFile) + 1;
        FileSeek(kCaptureFile, end);
        Terminal.DiskError = ErrorNumber();
    }

    if (Terminal.DiskError == 0 && OntoOwnDevice()) {
        FileClose(0, kCaptureFile);
        Terminal.DiskError = ERROR_DEVICE_UNAVAILABLE;
    }
    Terminal.CaptureOn = Terminal.DiskError == 0 ? -1 : 0;
    ShowOutcome("Opening: ");
}

}  // namespace

void CaptureCommand()
{
    SaveCursorPlace();
    if (Terminal.CaptureOn != 0)
        SwitchOff();
    else
        SwitchOn();
    EndStatusCommand();
}

int16_t AskYesNo(int16_t column)
{
    LocateAt(kStatusRow, column);
    CursorOn();
    KeyCode key;
    do {
        LocateAt(kStatusRow, column);
        key = ReadKey();
        if (key != 0) {
            if (key > 90) key = static_cast<KeyCode>(key - 32);
            PrintText(StrChar(static_cast<int16_t>(key & 0xFF)));
        }
    } while (key != kYes && key != kNo);
    CursorOff();
    return key;
}
