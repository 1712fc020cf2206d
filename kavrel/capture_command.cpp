// The capture file: Alt-L opens it (asking about an existing file) or
// closes it.  While it is open the command loop and the dial command write
// the terminal's traffic into it as file number 1.
#include "kavrel/terminal_state.h"
#include "runtime/core/cursor.h"
#include "runtime/core/error_word.h"
#include "runtime/core/file_numbers.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/strings.h"
#include "runtime/core/timer_ticks.h"

namespace {

constexpr uint16_t kNameLength = 30;
constexpr int16_t kYes = 89;
constexpr int16_t kNo = 78;

void ShowDiskError()
{
    Beep();
    WriteAt(StrConcat(StrLiteral("Disk Error - "), ErrorMessage(Terminal.DiskError)),
            kStatusRow, 1, kNormalAttribute);
}

void SwitchOff()
{
    Terminal.CaptureOn = 0;
    CursorOff();
    FileClose(0, kCaptureFile);
    Terminal.DiskError = ErrorNumber();
    ClearStatusLine();
    if (Terminal.DiskError != 0)
        ShowDiskError();
    else
        WriteAt(StrConcat(StrLiteral("Closing "), Terminal.CaptureFileName), kStatusRow, 1,
                kNormalAttribute);
    Delay(kMessagePause);
}

void SwitchOn()
{
    StrAssign(StrRepeat(kNameLength, 32), Terminal.CaptureFileName);
    ClearStatusLine();
    WriteAt(StrLiteral("Enter File Name:"), kStatusRow, 1, kNormalAttribute);
    LocateAt(kStatusRow, 18);
    InputField(Terminal.CaptureFileName, kReverseAttribute);
    CursorOff();
    StrAssign(StrUpper(StrTrimRight(StrTrimLeft(Terminal.CaptureFileName))), Terminal.CaptureFileName);
    int16_t length = static_cast<int16_t>(StrLength(Terminal.CaptureFileName));
    if (length == 0) return;

    int16_t overwrite = -1;
    int16_t append = 0;
    if (FileExists(Terminal.CaptureFileName) != 0) {
        ClearStatusLine();
        WriteAt(StrConcat(Terminal.CaptureFileName, StrLiteral(" Exists, Overwrite it? (Y/N)")),
                kStatusRow, 1, kNormalAttribute);
        Beep();
        LocateAt(kStatusRow, static_cast<int16_t>(length + 30));
        if (AskYesNo() == kNo) overwrite = 0;
        if (overwrite == 0) {
            ClearStatusLine();
            WriteAt(StrConcat(StrConcat(StrLiteral("Append to "), Terminal.CaptureFileName),
                              StrLiteral("? (Y/N)")),
                    kStatusRow, 1, kNormalAttribute);
            LocateAt(kStatusRow, static_cast<int16_t>(length + 19));
            append = AskYesNo() == kNo ? 0 : -1;
        }
    }

    if (overwrite == -1) {
        FileOpen(Terminal.CaptureFileName, kCaptureFile, 0, kFileOutput);
        Terminal.DiskError = ErrorNumber();
    } else if (append == -1) {
        FileOpen(Terminal.CaptureFileName, kCaptureFile, 0, kFileAppend);
        Terminal.DiskError = ErrorNumber();
        if (Terminal.DiskError == 0) {
            int32_t end = FileLength(kCaptureFile) + 1;
            FileSeek(kCaptureFile, end);
            Terminal.DiskError = ErrorNumber();
        }
    } else {
        ClearStatusLine();
        return;
    }

    ClearStatusLine();
    if (Terminal.DiskError != 0) {
        ShowDiskError();
        Terminal.CaptureOn = 0;
    } else {
        Terminal.CaptureOn = -1;
        WriteAt(StrConcat(StrLiteral("Opening: "), Terminal.CaptureFileName), kStatusRow, 1,
                kNormalAttribute);
    }
    Delay(kMessagePause);
}

}  // namespace

void CaptureCommand()
{
    Terminal.SavedRow = CursorRow();
    Terminal.SavedColumn = CursorColumn();
    if (Terminal.CaptureOn != 0)
        SwitchOff();
    else
        SwitchOn();
    ShowStatusLine();
    LocateAt(Terminal.SavedRow, Terminal.SavedColumn);
    CursorOn();
}

int16_t AskYesNo()
{
    CursorOn();
    int16_t column = CursorColumn();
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
