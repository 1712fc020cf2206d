// Dialling and hanging up the modem with AT commands.
#include "kavrel/terminal_state.h"
#include "runtime/core/cursor.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/strings.h"
#include "runtime/core/timer_ticks.h"
#include "runtime/serial/serial_port.h"

void DialCommand()
{
    SaveCursorPlace();
    uint16_t length = AskOnStatusLine("Enter Number to Dial: - ");
    if (length != 0) {
        CursorOff();
        // The number stands after the prefix; CR follows it.
        kFieldText[length] = 13;
        const StringDescriptor& number = StrLiteral(kFieldText, length);
        ShowStatus("Dialing - ", number);
        ComWrite(StrLiteral(Terminal.DialCommand, static_cast<uint16_t>(4 + length + 1)));
        if (Terminal.EchoOn != 0 && Terminal.CaptureOn != 0) {
            SelectOutput(kCaptureFile);
            PrintText(StrLiteral("Dialing - "));
            PrintLine(number);
        }
        Delay(kMessagePause);
    }
    EndStatusCommand();
}

void HangUpCommand()
{
    CursorOff();
    ShowStatus(StrLiteral("Hanging Up Modem - Standby"));
    // Whatever was waiting is dropped, neither shown nor captured: the
    // driver's next read replaces what this one took.
    int16_t waiting = ComInputCount();
    if (waiting > 0) ComRead(waiting);
    // The escape and ATH are for the modem: a host's XOFF (a stray 13h
    // among its data, say) must never keep the user from hanging up.
    ComReleaseHold();
    ComWrite(StrLiteral("+++"));
    Delay(kMessagePause);
    ComReleaseHold();
    ComWrite(StrLiteral("ATH\r"));
    ShowStatusLine();
    CursorOn();
}
