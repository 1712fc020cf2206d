// Dialling and hanging up the modem with AT commands.
#include "kavrel/terminal_state.h"
#include "runtime/core/cursor.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/strings.h"
#include "runtime/core/timer_ticks.h"
#include "runtime/serial/serial_port.h"

namespace {

StringDescriptor g_number_field;

}  // namespace

void DialCommand()
{
    SaveCursorPlace();
    AskOnStatusLine("Enter Number to Dial: - ", g_number_field);
    // A temporary: the few texts made before its last use leave it valid.
    const StringDescriptor& number = StrTrimRight(StrTrimLeft(g_number_field));
    uint16_t length = number.length;
    if (length != 0) {
        CursorOff();
        // The number (at most the field's 30 characters) and CR after the
        // prefix.
        char* to = Terminal.DialCommand + 4;
        const char* from = reinterpret_cast<const char*>(static_cast<uintptr_t>(number.offset));
        for (uint16_t count = length; count != 0; --count) *to++ = *from++;
        *to = 13;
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
    // Whatever was waiting is dropped, neither shown nor captured.
    int16_t waiting = ComInputCount();
    if (waiting > 0) StrConsume(ComRead(waiting));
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
