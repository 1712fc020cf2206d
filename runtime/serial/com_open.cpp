// Opening and closing the serial port: the open string, the ring's memory
// block, the UART's line settings, the 8259 mask and the port's vector.
#include <stddef.h>

#include "runtime/core/blocks_kept.h"
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/memory_access.h"
#include "runtime/core/numbers.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/strings.h"
#include "runtime/core/system_calls.h"
#include "runtime/serial/driver_support.h"
#include "runtime/serial/serial_port.h"
#include "runtime/core/startup_only.h"

using namespace serial_io;

volatile ComPortRecord ComPort;
StringDescriptor ComOpenText;
StringDescriptor ComFlowWord;

namespace {


// The line settings of the open string, from the parse to the UART.
struct LineSettings {
    int32_t baud;
    int16_t parity;     // the parity field's first character
    int16_t data_bits;  // first character of the field, less 48
    int16_t stop_bits;
};

constexpr uint16_t kOpen = 0xFFFF;
constexpr uint16_t kSmallestRing = 128;
constexpr uint16_t kLargestRing = 32767;

// Where each COM port's base address lies when the BIOS data area has none.
constexpr uint16_t kCom3Default = 0x3E8;
constexpr uint16_t kCom4Default = 0x2E8;

char FirstCharacter(const StringDescriptor& field) { return StrText(field)[0]; }

// Parses ComOpenText into ComPort.portNumber, the line settings,
// ComPort.ringSize and ComFlowWord.  False for a missing required field, a baud of 0 or below, or
// a ring size the ring cannot hold.
START_UP_ONLY(ParseOpenText) bool ParseOpenText(LineSettings& line)
{
    ResetTokens();
    SetTokenDelimiter(StrLiteral(":"));
    const StringDescriptor& device = NextToken(ComOpenText);
    if (device.length == 0) return false;
    ComPort.portNumber = static_cast<uint16_t>(StrText(device)[device.length - 1] - 48);

    SetTokenDelimiter(StrLiteral(","));
    const StringDescriptor& baud = NextToken(ComOpenText);
    if (baud.length == 0) return false;
    line.baud = StrToNum(baud);
    // 115200 / 0 has no divisor, and a negative rate none that means
    // anything.
    if (line.baud <= 0) return false;

    const StringDescriptor& parity = NextToken(ComOpenText);
    if (parity.length == 0) return false;
    line.parity = static_cast<uint8_t>(FirstCharacter(parity));

    const StringDescriptor& data_bits = NextToken(ComOpenText);
    if (data_bits.length == 0) return false;
    line.data_bits = static_cast<int16_t>(static_cast<uint8_t>(FirstCharacter(data_bits)) - 48);

    const StringDescriptor& stop_bits = NextToken(ComOpenText);
    if (stop_bits.length == 0) return false;
    line.stop_bits = static_cast<int16_t>(static_cast<uint8_t>(FirstCharacter(stop_bits)) - 48);

    for (;;) {
        const StringDescriptor& option = NextToken(ComOpenText);
        if (option.length == 0) break;
        const char* text = StrText(option);
        if (option.length >= 2 && text[0] == 'R' && text[1] == 'B') {
            StringDescriptor rest = {static_cast<uint16_t>(option.length - 2),
                                     static_cast<uint16_t>(option.offset + 2)};
            uint16_t size = static_cast<uint16_t>(StrToNum(rest));
            // Positions and the count are signed 16-bit numbers.
            if (size > kLargestRing) return false;
            ComPort.ringSize = size;
        } else {
            StrAssign(option, ComFlowWord);
        }
    }
    return true;
}

START_UP_ONLY(FlowModeOf) uint16_t FlowModeOf(const StringDescriptor& word)
{
    if (word.length == 0) return COM_FLOW_NONE;
    switch (FirstCharacter(word)) {
    case 'C': return COM_FLOW_RTS_CTS;
    case 'X': return COM_FLOW_XON_XOFF;
    default: return COM_FLOW_NONE;
    }
}

START_UP_ONLY(GetVector) ComFarPointer GetVector(uint8_t vector)
{
    ComFarPointer owner;
    GetDosVector(vector, owner.offset, owner.segment);
    return owner;
}

// Programs the divisor and the line control register.  False when the
// divisor latch does not read back (no UART there); the line control
// register is then left with the latch selected.
START_UP_ONLY(ProgramLine) bool ProgramLine(const LineSettings& settings)
{
    uint16_t divisor = static_cast<uint16_t>(LongDivide(115200, settings.baud));
    uint8_t parity = settings.parity == 'E' ? 0x18 : settings.parity == 'O' ? 0x08 : 0;
    uint8_t data = static_cast<uint8_t>(settings.data_bits);
    uint8_t stop = static_cast<uint8_t>(settings.stop_bits);
    uint8_t line = static_cast<uint8_t>((data >> 3) | 0x02 | parity | ((stop >> 1) << 2));

    uint8_t low = static_cast<uint8_t>(divisor);
    InterruptsOff();
    OutByte(ComPort.lcrReg, static_cast<uint8_t>(line | 0x80));
    OutByte(ComPort.dataReg, low);
    if (InByte(ComPort.dataReg) != low) {
        InterruptsOn();
        return false;
    }
    OutByte(ComPort.ierReg, static_cast<uint8_t>(divisor >> 8));
    OutByte(ComPort.lcrReg, line);
    InterruptsOn();
    return true;
}

// The 8259 mask bit of the port: IRQ4 for ports 1 and 3, IRQ3 for 2 and 4.
uint8_t MaskBit() { return ComPort.irqVector == 0x0C ? 0x10 : 0x08; }

}  // namespace

START_UP_ONLY(ComOpen) int16_t ComOpen(const StringDescriptor& openString)
{
    ClearError();
    if (ComPort.state != 0) {
        StrConsume(openString);
        SetError(ERROR_ILLEGAL_FUNCTION_CALL);
        return 0;
    }

    int16_t failure = ERROR_ILLEGAL_FUNCTION_CALL;
    uint16_t ring = 0;
    uint16_t base = 0;
    LineSettings line;
    StrAssign(StrUpper(openString), ComOpenText);
    // The copy did not fit in the string space: error 14 stays.
    if (Runtime.error_word != 0) {
        failure = Runtime.error_word;
        goto failed;
    }
    if (ComOpenText.length == 0) goto failed;

    {
        uint16_t bases[4];
        for (uint16_t i = 0; i < 4; ++i) bases[i] = FarRead16(0x0040, static_cast<uint16_t>(i * 2));
        if (bases[2] == 0) bases[2] = kCom3Default;
        if (bases[3] == 0) bases[3] = kCom4Default;

        if (!ParseOpenText(line)) goto failed;
        // The flow word may have run the string space out.
        if (Runtime.error_word != 0) {
            failure = Runtime.error_word;
            goto failed;
        }
        if (ComPort.portNumber < 1 || ComPort.portNumber > 4) goto failed;
        base = bases[ComPort.portNumber - 1];
        if (base == 0) goto failed;
        ComPort.irqVector = (ComPort.portNumber & 1) ? 0x0C : 0x0B;
    }

    ComPort.dataReg = base;
    ComPort.ierReg = static_cast<uint16_t>(base + 1);
    ComPort.lcrReg = static_cast<uint16_t>(base + 3);
    ComPort.mcrReg = static_cast<uint16_t>(base + 4);
    ComPort.lsrReg = static_cast<uint16_t>(base + 5);
    ComPort.msrReg = static_cast<uint16_t>(base + 6);

    if (ComPort.ringSize < kSmallestRing) ComPort.ringSize = kSmallestRing;
    ring = DosAllocate(static_cast<uint16_t>((ComPort.ringSize >> 4) + 1));
    if (ring == 0) {
        failure = ERROR_OUT_OF_MEMORY;
        goto failed;
    }
    ComPort.ringSegment = ring;
    ComPort.highWater = static_cast<int16_t>(ComPort.ringSize - 64);
    ComPort.lowWater = 32;
    ComPort.flowMode = FlowModeOf(ComFlowWord);

    ComPort.state = kOpen;
    ComPort.senderStopped = 0;
    ComPort.transmitHeld = 0;
    ComPort.writePos = 0;
    ComPort.readPos = 0;
    ComPort.count = 0;

    if (!ProgramLine(line)) {
        failure = ERROR_BAD_FILE_MODE;
        goto failed;
    }

    {
        ComFarPointer owner = GetVector(static_cast<uint8_t>(ComPort.irqVector));
        ComPort.savedVector.offset = owner.offset;
        ComPort.savedVector.segment = owner.segment;
    }
    SetDosVectorFar(static_cast<uint8_t>(ComPort.irqVector),
                    static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&ComReceiveHandler)), DataSegment());

    InterruptsOff();
    ComPort.savedMcr = InByte(ComPort.mcrReg);
    OutByte(ComPort.mcrReg, static_cast<uint8_t>(ComPort.savedMcr | kMcrDtr | kMcrRts | kMcrOut2));
    InByte(ComPort.lsrReg);
    InByte(ComPort.dataReg);
    OutByte(kPicMask, static_cast<uint8_t>(InByte(kPicMask) & ~MaskBit()));
    OutByte(ComPort.ierReg, 0x01);
    InterruptsOn();
    return 1;

failed:
    SetError(failure);
    ComPort.state = 0;
    if (ring != 0) DosFreeBlock(ring);
    return 0;
}

// The ring was taken while the start-up code still lay below it: once the
// program's block has shrunk, it moves down into the room that code gave
// back, so that the room above the program is one free block.  This lies
// here, beside the allocation, because StayResident's weak reference pulls
// in no object of its own (blocks_kept.h).
START_UP_LOW(GatherBlocksKept) void GatherBlocksKept(uint16_t room)
{
    if (ComPort.state == 0) return;
    uint16_t ring = DosAllocate(static_cast<uint16_t>((ComPort.ringSize >> 4) + 1));
    if (ring == 0) return;
    // A last-fit strategy, or a ring too large for the room, puts the new
    // block elsewhere: the old one is as good as it.
    if (ring != room) {
        DosFreeBlock(ring);
        return;
    }
    // The ring is copied whole with interrupts on.  Meanwhile the handler
    // goes on storing into the old ring, from the write position on, one
    // more in the count for each character (nothing reads the ring here);
    // those characters are copied again with interrupts off, a character
    // or two, and the handler is switched to the new ring in the same
    // stretch: it sees the old ring or the new one, never a part of each.
    uint16_t old = ComPort.ringSegment;
    uint16_t size = ComPort.ringSize;
    InterruptsOff();
    uint16_t from = ComPort.writePos;
    int16_t held = ComPort.count;
    InterruptsOn();
    CopyMemory(old, 0, ring, 0, size);
    InterruptsOff();
    uint16_t arrived = static_cast<uint16_t>(ComPort.count - held);
    uint16_t to_end = static_cast<uint16_t>(size - from);
    uint16_t first = arrived < to_end ? arrived : to_end;
    CopyMemory(old, from, ring, from, first);
    CopyMemory(old, 0, ring, 0, static_cast<uint16_t>(arrived - first));
    ComPort.ringSegment = ring;
    InterruptsOn();
    DosFreeBlock(old);
}

void ComClose() { ComCloseInstalled(DataSegment()); }

START_UP_ONLY(ComCloseInstalled) void ComCloseInstalled(uint16_t segment)
{
    ClearError();
    // The copy's record lies where this copy's does.
    uint16_t at = NearOffset(const_cast<ComPortRecord*>(&ComPort));
    ComPortRecord port;
    CopyMemory(segment, at, DataSegment(), NearOffset(&port), sizeof port);
    if (port.state == 0) {
        SetError(ERROR_BAD_FILE_NUMBER);
        return;
    }
    // From here on the handler stores nothing, so the ring can go -- unless
    // it has gone already: removing a resident copy frees every block its
    // PSP owns, the ring among them, and a block is not given back twice.
    FarWrite16(segment, static_cast<uint16_t>(at + offsetof(ComPortRecord, state)), 0);
    uint16_t ring_owner = FarRead16(static_cast<uint16_t>(port.ringSegment - 1), 1);
    if (ring_owner != 0) DosFreeBlock(port.ringSegment);

    uint8_t mask_bit = port.irqVector == 0x0C ? 0x10 : 0x08;
    InterruptsOff();
    OutByte(kPicMask, static_cast<uint8_t>(InByte(kPicMask) | mask_bit));
    OutByte(port.ierReg, 0);
    OutByte(port.mcrReg, static_cast<uint8_t>(port.savedMcr));
    InterruptsOn();

    SetDosVectorFar(static_cast<uint8_t>(port.irqVector), port.savedVector.offset, port.savedVector.segment);
}
