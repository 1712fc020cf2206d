// The serial port driver: one port, COM1 to COM4, on an 8250/16450-style
// UART, opened from an open string such as "COM1:1200,N,8,1,RB512,XON".
// Reception is by interrupt into a ring buffer (a DOS memory block) with
// optional RTS/CTS or XON/XOFF flow control; sending is polled.
//
// Open string (letters in either case): the device field up to ":" (only its
// last character counts, "1" to "4"), then baud, parity (E, O, anything
// else none), data bits (7, or 8/9 for 8), stop bits (1, or 2/3 for 2), each
// after ",", then options: "RBn" sets the ring size (at least 128, below
// 32768), any other field is the flow word ("C..." RTS/CTS, "X..."
// XON/XOFF, else none).  An empty option ends the list.  The ring size and
// the flow word carry over from one open to the next when a string leaves
// them out.  The base address is the BIOS's word for the port at 0040:0000
// (COM1) to 0040:0006 (COM4); COM3 and COM4 fall back to 3E8h and 2E8h
// when the word is 0.  Ports 1 and 3 interrupt on IRQ4 (vector 0Ch), 2 and
// 4 on IRQ3 (vector 0Bh).
//
// Every operation clears the error word when it starts and stores its own
// failure there:
//   -1 (ErrorNumber 5)  ComOpen: bad or incomplete open string, a port
//                       digit other than 1-4, a port with no base address, a
//                       baud of 0 or below, a ring size of 32768 or more, or
//                       the port already open
//   7                   ComOpen: DOS refused the ring's memory block
//   54                  ComOpen: no UART answers at the port's address
//   52                  any other operation while the port is closed
//   62                  ComRead with nothing received
//   24                  ComWrite timed out (90 ticks on one character)
//   14                  ComOpen or ComRead: the string space ran out (the
//                       open fails; the read takes only what fits and leaves
//                       the rest waiting)
// The driver prints nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "runtime/core/layout_check.h"
#include "runtime/core/string_descriptor.h"
#include "runtime/serial/com_port_layout.h"

struct ComFarPointer {
    uint16_t offset;
    uint16_t segment;
};

// The port record.  The receive handler (receive_handler.S) reaches it
// through CS, which in a .COM is the data segment; the layout is fixed and
// checked against the handler's offsets.
struct ComPortRecord {
    uint16_t state;          // 0 closed, FFFFh open
    // writePos and ringSegment are the far pointer to where the next
    // character goes, in that order: the handler loads both with one LDS.
    uint16_t writePos;       // where the handler stores the next character
    uint16_t ringSegment;    // the ring's DOS memory block; the ring starts at offset 0
    uint16_t portNumber;     // 1 to 4
    uint16_t irqVector;      // 0Ch (ports 1, 3: IRQ4) or 0Bh (ports 2, 4: IRQ3)
    uint16_t readPos;        // the oldest unread character
    int16_t count;           // unread characters, 0 to ringSize
    uint16_t ringSize;       // bytes, 128 to 32767
    uint16_t flowMode;       // COM_FLOW_NONE (0), COM_FLOW_RTS_CTS (1) or COM_FLOW_XON_XOFF (2)
    uint16_t senderStopped;  // FFFFh while the far end has been told to stop
    uint16_t dataReg;        // base+0: receive / transmit data
    uint16_t ierReg;         // base+1: interrupt enable
    uint16_t lcrReg;         // base+3: line control
    uint16_t mcrReg;         // base+4: modem control
    uint16_t lsrReg;         // base+5: line status
    uint16_t msrReg;         // base+6: modem status
    uint16_t savedMcr;       // the modem control register before ComOpen
    int16_t highWater;       // ringSize - 64: above it the sender is stopped
    int16_t lowWater;        // 32: at or below it the sender is released
    ComFarPointer savedVector;  // the previous owner of irqVector
    uint16_t transmitHeld;   // XON/XOFF: FFFFh after the far end sent XOFF, 0 after XON
};
// receive_handler.S reaches these fields by offset.
CHECK_LAYOUT(ComPortRecord, state, COM_PORT_STATE);
CHECK_LAYOUT(ComPortRecord, ringSegment, COM_PORT_RING_SEGMENT);
CHECK_LAYOUT(ComPortRecord, writePos, COM_PORT_WRITE_POS);
CHECK_LAYOUT(ComPortRecord, count, COM_PORT_COUNT);
CHECK_LAYOUT(ComPortRecord, ringSize, COM_PORT_RING_SIZE);
CHECK_LAYOUT(ComPortRecord, flowMode, COM_PORT_FLOW_MODE);
CHECK_LAYOUT(ComPortRecord, senderStopped, COM_PORT_SENDER_STOPPED);
CHECK_LAYOUT(ComPortRecord, dataReg, COM_PORT_DATA_REG);
CHECK_LAYOUT(ComPortRecord, mcrReg, COM_PORT_MCR_REG);
CHECK_LAYOUT(ComPortRecord, lsrReg, COM_PORT_LSR_REG);
CHECK_LAYOUT(ComPortRecord, highWater, COM_PORT_HIGH_WATER);
CHECK_LAYOUT(ComPortRecord, transmitHeld, COM_PORT_TRANSMIT_HELD);

extern "C" volatile ComPortRecord ComPort;

// The driver's string variables: the upper-cased copy of the last open
// string and the flow word of the last open string that had one.
extern StringDescriptor ComOpenText;
extern StringDescriptor ComFlowWord;

// Opens the port: parses the string, takes (ringSize >> 4) + 1 paragraphs
// from DOS for the ring, programs the UART (divisor 115200 / baud), takes
// over the port's interrupt vector (keeping the previous owner), raises
// DTR, RTS and OUT2 and unmasks the port's level at the 8259.  1 on
// success (1, not the -1 of the run-time's other yes/no answers: callers
// test for non-zero); 0 after a failure, which leaves the port closed, no memory held
// and no vector taken (a port already open is left exactly as it was).
// Consumes the string.
int16_t ComOpen(const StringDescriptor& openString);

// Closes the port: masks its level at the 8259, clears the interrupt enable
// register, puts back the modem control register and the previous vector,
// and frees the ring.  Sends nothing; error 52 when the port is closed.
void ComClose();

// The same for the port of another copy of this program, the copy whose
// data segment is `segment` (a resident copy that is about to be removed):
// its record lies at the same offset as this copy's.  ComClose() is
// ComCloseInstalled of this copy's own segment.
void ComCloseInstalled(uint16_t segment);

// Characters waiting in the ring (0 to ringSize); 52 (and error 52) when
// the port is closed.
int16_t ComInputCount();

// Takes up to n characters from the ring, in the order they arrived.  The
// result is the driver's own variable, which the next ComRead replaces:
// assign it to a variable of your own to keep it.  Empty with error 62 when
// nothing is waiting, empty (no error) for n of 0 or below, empty with
// error 52 when the port is closed.  A read that leaves 32 or fewer
// characters waiting releases a sender that flow control had stopped.
const StringDescriptor& ComRead(int16_t n);

// Sends the text, one character at a time as the transmitter takes it;
// in RTS/CTS mode each character waits for CTS, in XON/XOFF mode for an
// XON after the far end sent XOFF, but for no more than 18 ticks: a hold
// that long is forgotten and sending goes on.  1 when all of it is sent (an empty
// text too); -1 with error 24 when one character could not go within 90
// ticks: the driver then remembers that character's position, and the next
// ComWrite starts there (send the same text again to send the rest; a text
// shorter than that position is sent from its start).  52 (error 52) when
// the port is closed.  Consumes the text.
int16_t ComWrite(const StringDescriptor& text);

// Forgets the far end's XOFF, as its XON would, so that the next
// ComWrite goes at once: for a text that is not for the far end at all
// (the modem's escape and hang-up commands), or when the call it came
// from is over.
void ComReleaseHold();

// The position (1-based) the next ComWrite starts at.
extern uint16_t ComResumePosition;

// The receive interrupt handler (receive_handler.S).
extern "C" void ComReceiveHandler();
