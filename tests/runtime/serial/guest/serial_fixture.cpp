// SERFIX.COM: the serial driver under the host's control (serial_fixture.h).
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/resident/resident.h"
#include "runtime/serial/serial_port.h"
#include "tests/runtime/serial/guest/serial_fixture.h"

DEFINE_STRING_SPACE(4096);
extern const uint16_t MainModuleFrameSize = 0;

using namespace serial_fixture;

volatile Record FixtureRecord = {{'S', 'E', 'R', 'I', 'A', 'L', 'F', 'X'}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};

namespace {

uint16_t g_taken_block;
StringDescriptor g_identifier;

StringDescriptor& CommandText()
{
    uint16_t length = FixtureRecord.text_length;
    if (length > kTextSize) length = kTextSize;
    return StrFromMemory(DataSegment(), NearOffset(const_cast<char*>(FixtureRecord.text)), length);
}

void SetText(const StringDescriptor& text)
{
    uint16_t length = text.length < kTextSize ? text.length : kTextSize;
    const char* from = StrText(text);
    for (uint16_t i = 0; i < length; ++i) FixtureRecord.text[i] = from[i];
    FixtureRecord.text_length = length;
}

uint16_t TickLow() { return FarRead16(0x0040, 0x006C); }

// Arithmetic and memory traffic for a number of ticks, interrupts enabled.
void Work(int16_t ticks)
{
    static uint16_t scratch[64];
    uint16_t start = TickLow();
    uint16_t value = 1;
    while (static_cast<uint16_t>(TickLow() - start) < static_cast<uint16_t>(ticks)) {
        for (uint16_t i = 0; i < 64; ++i) {
            value = static_cast<uint16_t>(value * 31 + i);
            scratch[i] = value;
            asm volatile("" : : "r"(scratch) : "memory");
        }
    }
}

uint16_t TakeMemory()
{
    uint16_t largest, result;
    uint8_t refused;
    asm volatile("int $0x21" : "=b"(largest), "=a"(result) : "a"(0x4800), "b"(0xFFFF) : "memory", "cc");
    if (largest == 0) return 0;
    asm volatile("int $0x21\n\tsetc %1" : "=a"(result), "=qm"(refused) : "a"(0x4800), "b"(largest) : "memory", "cc");
    return refused ? 0 : result;
}

void GiveMemory(uint16_t segment)
{
    uint16_t function = 0x4900;
    asm volatile("pushw %%es\n\tmov %1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(function) : "r"(segment) : "memory", "cc");
}

}  // namespace

void MainModule()
{
    // The first string: its text lies at the same place in every copy.
    StrAssign(StrLiteral("Serial fixture"), g_identifier);
    FixtureRecord.port_record = NearOffset(const_cast<ComPortRecord*>(&ComPort));
    FixtureRecord.handler = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&ComReceiveHandler));
    FixtureRecord.ready = 1;
    for (;;) {
        while (FixtureRecord.command == kNone) asm volatile("sti\n\thlt" ::: "memory");
        uint16_t command = FixtureRecord.command;
        int16_t argument = FixtureRecord.argument;
        int16_t result = 0;
        switch (command) {
        case kOpen: result = ComOpen(CommandText()); break;
        case kClose: ComClose(); break;
        case kInputCount: result = ComInputCount(); break;
        case kRead: {
            const StringDescriptor& text = ComRead(argument);
            result = static_cast<int16_t>(text.length);
            SetText(text);
            break;
        }
        case kWrite: result = ComWrite(CommandText()); break;
        case kWriteThenRead:
            result = ComWrite(CommandText());
            SetText(ComRead(argument));
            break;
        case kWork: Work(argument); break;
        case kCloseInstalled: ComCloseInstalled(static_cast<uint16_t>(argument)); break;
        case kTakeMemory: result = static_cast<int16_t>(g_taken_block = TakeMemory()); break;
        case kGiveMemory: GiveMemory(g_taken_block); g_taken_block = 0; break;
        default: break;
        }
        FixtureRecord.result = result;
        FixtureRecord.error = ErrorNumber();
        FixtureRecord.resume_position = ComResumePosition;
        FixtureRecord.command = kNone;
        FixtureRecord.sequence = static_cast<uint16_t>(FixtureRecord.sequence + 1);
        if (command == kExit) return;
        if (command == kStayResident) StayResident(g_identifier);
    }
}
