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

bool Closed() { return ComPort.state == 0; }

// Tells a sender that flow control stopped to go on, once the ring has room
// again.
void ReleaseSender()
{
    if (ComPort.flowMode == COM_FLOW_NONE || ComPort.senderStopped == 0 || ComPort.count > ComPort.lowWater) return;
    if (ComPort.flowMode == COM_FLOW_RTS_CTS) {
        InterruptsOff();
        OutByte(ComPort.mcrReg, static_cast<uint8_t>(InByte(ComPort.mcrReg) | kMcrRts));
        InterruptsOn();
    } else {
        // XON waits its turn behind a character still in the holding
        // register (a write there would replace it); the check and the
        // write are one step, so the handler's XOFF cannot come between.
        // A transmitter that stays full keeps the sender stopped until the
        // next read.
        TickTimer timer = StartTimer();
        for (;;) {
            if (TicksElapsed(timer) >= kSendTimeLimit) return;
            InterruptsOff();
            if (InByte(ComPort.lsrReg) & kThrEmpty) {
                OutByte(ComPort.dataReg, kXon);
                InterruptsOn();
                break;
            }
            InterruptsOn();
        }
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
    ClearError();
    if (Closed()) {
        SetError(ERROR_BAD_FILE_NUMBER);
        return ERROR_BAD_FILE_NUMBER;
    }
    return ComPort.count;
}

const StringDescriptor& ComRead(int16_t n)
{
    ClearError();
    StrRelease(g_read_result);
    int16_t waiting = ComPort.count;
    int16_t failure = Closed() ? ERROR_BAD_FILE_NUMBER : waiting == 0 ? ERROR_INPUT_PAST_END : 0;
    if (failure != 0) {
        SetError(failure);
        return g_read_result;
    }
    if (n <= 0) return g_read_result;

    uint16_t wanted = static_cast<uint16_t>(n < waiting ? n : waiting);
    // Room first: characters leave the ring only once they have a place in
    // the result, so a string space that runs short (error 14) loses none.
    StringDescriptor& taken = StrSpaces(wanted);
    uint16_t length = taken.length;
    uint16_t ring_size = ComPort.ringSize;
    uint16_t read_pos = ComPort.readPos;
    // Up to the ring's end, then (when the characters wrap) from its start.
    for (uint16_t done = 0; done != length;) {
        uint16_t part = static_cast<uint16_t>(length - done);
        if (part > ring_size - read_pos) part = static_cast<uint16_t>(ring_size - read_pos);
        CopyMemory(ComPort.ringSegment, read_pos, DataSegment(), static_cast<uint16_t>(taken.offset + done), part);
        done = static_cast<uint16_t>(done + part);
        read_pos = static_cast<uint16_t>(read_pos + part);
        if (read_pos == ring_size) read_pos = 0;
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
    ClearError();
    if (Closed()) {
        StrConsume(text);
        SetError(ERROR_BAD_FILE_NUMBER);
        return ERROR_BAD_FILE_NUMBER;
    }
    uint8_t cts_mask = ComPort.flowMode == COM_FLOW_RTS_CTS ? kMsrCts : 0;
    bool honour_xoff = ComPort.flowMode == COM_FLOW_XON_XOFF;
    if (text.length == 0) {
        ComResumePosition = 1;
        StrConsume(text);
        return 1;
    }
    // A position left over from a longer text: this text goes whole.
    if (ComResumePosition == 0 || ComResumePosition > text.length) ComResumePosition = 1;

    const char* characters = StrText(text);
    InterruptsOn();
    while (ComResumePosition <= text.length) {
        TickTimer timer = StartTimer();
        for (;;) {
            if (TicksElapsed(timer) >= kSendTimeLimit) {
                StrConsume(text);
                SetError(ERROR_DEVICE_TIMEOUT);
                return -1;
            }
            // The test and the write are one step: the handler's XOFF
            // cannot slip into the holding register between them.
            InterruptsOff();
            // A hold that has outlasted its limit is forgotten, as if XON
            // had come; the next XOFF holds again.
            if (honour_xoff && ComPort.transmitHeld != 0 && TicksElapsed(timer) >= kXoffHoldLimit)
                ComPort.transmitHeld = 0;
            if ((InByte(ComPort.lsrReg) & kThrEmpty) &&
                (cts_mask == 0 || (InByte(ComPort.msrReg) & cts_mask) == cts_mask) &&
                !(honour_xoff && ComPort.transmitHeld != 0)) {
                OutByte(ComPort.dataReg, static_cast<uint8_t>(characters[ComResumePosition - 1]));
                InterruptsOn();
                break;
            }
            InterruptsOn();
        }
        ++ComResumePosition;
    }
    ComResumePosition = 1;
    StrConsume(text);
    return 1;
}
