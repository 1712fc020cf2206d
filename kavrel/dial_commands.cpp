// Dialling and hanging up the modem with AT commands.
#include "kavrel/terminal_state.h"
#include "runtime/core/cursor.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/strings.h"
#include "runtime/core/timer_ticks.h"
#include "runtime/serial/serial_port.h"

namespace {

constexpr uint16_t kNumberLength = 30;

StringDescriptor g_number_field;
StringDescriptor g_number;
StringDescriptor g_command;

}  // namespace

void DialCommand()
{
    SaveCursorPlace();
    StrAssign(StrRepeat(kNumberLength, 32), g_number_field);
    ShowStatus(StrLiteral("Enter Number to Dial: - "));
    LocateAt(kStatusRow, 25);
    InputField(g_number_field, kReverseAttribute);
    StrAssign(StrTrimRight(StrTrimLeft(g_number_field)), g_number);
    if (StrLength(g_number) != 0) {
        CursorOff();
        StrAssign(StrConcat(StrConcat(Terminal.DialPrefix, g_number), StrChar(13)), g_command);
        ShowStatus("Dialing - ", g_number);
        ComWrite(g_command);
        if (Terminal.EchoOn != 0 && Terminal.CaptureOn != 0) {
            SelectOutput(kCaptureFile);
            PrintText(StrLiteral("Dialing - "));
            PrintLine(g_number);
        }
        Delay(kMessagePause);
    }
    EndStatusCommand();
}

void HangUpCommand()
{
    CursorOff();
    ShowStatus(StrLiteral("Hanging Up Modem - Standby"));
    // Whatever was waiting is dropped, neither shown nor captured.
    int16_t waiting = ComInputCount();
    if (waiting > 0) StrAssign(ComRead(waiting), Terminal.ReplyText);
    // The escape and ATH are for the modem: a host's XOFF (a stray 13h
    // among its data, say) must never keep the user from hanging up.
    ComReleaseHold();
    ComWrite(StrLiteral("+++"));
    Delay(kMessagePause);
    ComReleaseHold();
    ComWrite(StrConcat(StrLiteral("ATH"), StrChar(13)));
    ShowStatusLine();
    CursorOn();
}
