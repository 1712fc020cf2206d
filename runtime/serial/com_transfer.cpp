// Taking received characters from the ring, releasing a stopped sender, and
// polled sending.
#include "runtime/core/error_word.h"
#include "runtime/core/memory_access.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/strings.h"
#include "runtime/serial/driver_support.h"
#include "runtime/serial/serial_port.h"

using namespace serial_io;

uint16_t ComResumePosition = 1;

namespace {

StringDescriptor g_read_result;

// Every operation but ComOpen starts here: the error word cleared, and on a
// closed port error 52 stored and true.
bool PortClosed()
{
    ClearError();
    if (ComPort.state != 0) return false;
    SetError(ERROR_BAD_FILE_NUMBER);
    return true;
}

// Sends one character as soon as the transmitter takes it, waiting no more
// than 90 ticks; false when the time ran out and nothing was sent.  In
// RTS/CTS mode it also waits for CTS; a hold_mask of FFFFh waits while
// the far end's XOFF holds sending, but no longer than 18 ticks: a hold
// that has outlasted that is forgotten, as if XON had come (the next XOFF
// holds again).  The test and the write are one step with interrupts off,
// so the handler's XOFF cannot slip into the holding register between them.
bool SendCharacter(uint8_t character, uint16_t hold_mask)
{
    uint8_t cts_mask = ComPort.flowMode == COM_FLOW_RTS_CTS ? kMsrCts : 0;
    TickTimer timer = StartTimer();
    for (;;) {
        uint16_t elapsed = TicksElapsed(timer);
        if (elapsed >= kSendTimeLimit) return false;
        InterruptsOff();
        if (elapsed >= kXoffHoldLimit) ComPort.transmitHeld &= static_cast<uint16_t>(~hold_mask);
        if ((InByte(ComPort.lsrReg) & kThrEmpty) &&
            (cts_mask == 0 || (InByte(ComPort.msrReg) & cts_mask) == cts_mask) &&
            (ComPort.transmitHeld & hold_mask) == 0) {
            OutByte(ComPort.dataReg, character);
            InterruptsOn();
            return true;
        }
        InterruptsOn();
    }
}

// Tells a sender that flow control stopped to go on, once the ring has room
// again.  XON waits its turn behind a character still in the holding
// register (a write there would replace it); a transmitter that stays full
// keeps the sender stopped until the next read.  Only a mode with flow
// control ever stops the sender.
void ReleaseSender()
{
    if (ComPort.senderStopped == 0 || ComPort.count > ComPort.lowWater) return;
    if (ComPort.flowMode == COM_FLOW_RTS_CTS) {
        uint16_t mcr = ComPort.mcrReg;
        InterruptsOff();
        OutByte(mcr, static_cast<uint8_t>(InByte(mcr) | kMcrRts));
        InterruptsOn();
    } else if (!SendCharacter(kXon, 0)) {
        return;
    }
    ComPort.senderStopped = 0;
}

}  // namespace

void ComReleaseHold()
{
    ComPort.transmitHeld = 0;
}

int16_t ComInputCount()
{
    if (PortClosed()) return ERROR_BAD_FILE_NUMBER;
    return ComPort.count;
}

const StringDescriptor& ComRead(int16_t n)
{
    StrRelease(g_read_result);
    if (PortClosed()) return g_read_result;
    int16_t waiting = ComPort.count;
    if (waiting == 0) {
        SetError(ERROR_INPUT_PAST_END);
        return g_read_result;
    }
    if (n <= 0) return g_read_result;

    // Room first: characters leave the ring only once they have a place in
    // the result, so a string space that runs short (error 14) loses none.
    StringDescriptor& taken = StrSpaces(static_cast<uint16_t>(n < waiting ? n : waiting));
    uint16_t length = taken.length;
    char* to = StrText(taken);
    // In arrival order, from the oldest on round the end of the ring.
    uint16_t read_pos = ComPort.readPos;
    for (uint16_t i = 0; i != length; ++i) {
        to[i] = static_cast<char>(FarRead8(ComPort.ringSegment, read_pos));
        if (++read_pos == ComPort.ringSize) read_pos = 0;
    }
    ComPort.readPos = read_pos;
    InterruptsOff();
    ComPort.count = static_cast<int16_t>(ComPort.count - length);
    InterruptsOn();

    StrAssign(taken, g_read_result);
    if (length != 0) ReleaseSender();
    return g_read_result;
}

int16_t ComWrite(const StringDescriptor& text)
{
    int16_t result = ERROR_BAD_FILE_NUMBER;
    if (!PortClosed()) {
        uint16_t length = text.length;
        // A position left over from a longer text: this text goes whole.
        if (static_cast<uint16_t>(ComResumePosition - 1) >= length) ComResumePosition = 1;
        const char* characters = StrText(text);
        result = 1;
        InterruptsOn();
        // The far end's XOFF is held only in XON/XOFF mode (the handler sets
        // it in no other), so its hold applies to every text.
        for (; ComResumePosition <= length; ++ComResumePosition) {
            if (!SendCharacter(static_cast<uint8_t>(characters[ComResumePosition - 1]), 0xFFFF)) {
                SetError(ERROR_DEVICE_TIMEOUT);
                result = -1;
                break;
            }
        }
        if (result == 1) ComResumePosition = 1;
    }
    StrConsume(text);
    return result;
}
