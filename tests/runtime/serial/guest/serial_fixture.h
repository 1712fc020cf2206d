// The serial fixture (SERFIX.COM) and the host tests that drive it share
// this record.  The fixture opens the port and moves characters only when
// the host asks: the host writes the argument (and the text), then the
// command, and runs the machine until `sequence` has moved on; the fixture
// then has left its results here.  Between commands the fixture waits with
// HLT, interrupts enabled.
#pragma once
#include <stdint.h>

namespace serial_fixture {

enum Command : uint16_t {
    kNone = 0,
    kOpen = 1,        // ComOpen(text) -> result, error
    kClose = 2,       // ComClose() -> error
    kInputCount = 3,  // ComInputCount() -> result, error
    kRead = 4,        // ComRead(argument) -> text, error
    kWrite = 5,       // ComWrite(text) -> result, error
    kWork = 6,        // computes for `argument` ticks without touching the driver
    kTakeMemory = 7,  // takes every free paragraph from DOS (result: the segment, 0 if none)
    kGiveMemory = 8,  // gives that block back
    kExit = 9,        // ends the program (the port stays as it is)
    kWriteThenRead = 10,  // ComWrite(text), then at once ComRead(argument) -> the write's result
    kStayResident = 11,   // stays resident with its port as it is (the sequence moves on first)
    kCloseInstalled = 12, // ComCloseInstalled(argument): the port of the copy at that segment -> error
};

constexpr uint16_t kTextSize = 6000;

struct Record {
    char signature[8];  // "SERIALFX"
    uint16_t ready;     // 1 once the fixture waits for commands
    uint16_t command;
    uint16_t sequence;  // +1 after each command
    int16_t argument;
    int16_t result;
    int16_t error;      // ErrorNumber() after the command
    uint16_t port_record;      // data-segment offset of the driver's port record
    uint16_t handler;          // offset of the receive handler
    uint16_t resume_position;  // the driver's send resume position after the command
    uint16_t text_length;
    char text[kTextSize];
};

}  // namespace serial_fixture
