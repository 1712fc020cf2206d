// bench_strings: instruction counts of a few string, number and error
// operations between marks written to port E0h, in a program that uses
// every operation of the strings, numbers and error word (so that its
// linker map shows the code they all take).
//   marks 1-2  StrConcat of two 40-character variables
//   marks 3-4  StrChar in a full 2048-byte space whose lowest text is
//              released: the compaction moves every other text
//   marks 5-6  StrChar in a space with room (what 3-4 costs without the
//              compaction)
//   marks 7-8  NumToStr of -2147483648
//   marks 9-10 ErrorMessage of 127 (the last entry of the block)
//   marks 11-12 nothing: the cost of the marks themselves
#include "runtime/core/critical_error_flag.h"
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/numbers.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"

DEFINE_STRING_SPACE(2048);
const uint16_t MainModuleFrameSize = 4;

namespace {

inline void Mark(uint8_t number) { asm volatile("outb %%al, $0xE0" : : "a"(number)); }

StringDescriptor g_left, g_right, g_texts[32], g_scratch;
volatile int32_t g_sink;

// Every operation once, outside the measured parts.
void UseEverything()
{
    static char field[10];
    FixedField f = {DataSegment(), NearOffset(field), 10};
    StrAssign(StrLiteral("a,b"), g_scratch);
    StrAssignFixed(g_scratch, f);
    StrAssignFixed(StrLiteral("x"), g_scratch);
    StrAssignFixed(f, g_scratch);
    StrAssignFixed(f, f);
    g_sink = StrCompare(StrConcat(StrChar('a'), StrRepeat(2, 'b')), StrSpaces(1)) + StrLength(StrLeft(g_scratch, 1)) +
             StrCode(StrRight(g_scratch, 1)) + StrFind(StrMid(g_scratch, 1, 2), StrUpper(StrLiteral("b", 1))) +
             StrLength(StrTrimLeft(StrTrimRight(StrFromMemory(DataSegment(), NearOffset(field), 3)))) +
             StrToNum(NumToStr(static_cast<int16_t>(5))) + StrLength(NumToHex(255)) + LongCompare(1, 2) +
             LongMultiply(3, 4) + LongDivide(9, 2) + ErrorNumber() + ErrorMessage(5).length +
             FindCriticalErrorFlag(DataSegment()) + StrIsTemporary(g_scratch);
    ResetTokens();
    SetTokenDelimiter(StrLiteral(","));
    StrAssign(NextToken(g_scratch), g_scratch);
    RecordError(0);
    StrConsume(g_scratch);
    StrRelease(g_scratch);
}

}  // namespace

void MainModule()
{
    UseEverything();
    // Let the releases above come back: the space starts empty.
    for (int i = 0; i < 20; ++i) StrLiteral("", 0);
    StrAssign(StrSpaces(2046), g_scratch);
    StrRelease(g_scratch);
    Runtime.error_word = 0;

    StrAssign(StrRepeat(40, 'L'), g_left);
    StrAssign(StrRepeat(40, 'R'), g_right);
    Mark(1);
    StringDescriptor& joined = StrConcat(g_left, g_right);
    Mark(2);
    StrConsume(joined);
    StrRelease(g_left);
    StrRelease(g_right);

    // 32 texts of 62 characters fill the 2048 bytes exactly (64 each with
    // their owner words).
    for (auto& text : g_texts) StrAssign(StrRepeat(62, 'T'), text);
    StrRelease(g_texts[0]);
    Mark(3);
    StrChar('x');
    Mark(4);
    Mark(5);
    StrChar('y');
    Mark(6);

    Mark(7);
    NumToStr(-2147483647 - 1);
    Mark(8);

    Mark(9);
    ErrorMessage(127);
    Mark(10);

    // Nothing between two marks: what every count above includes besides
    // the operation.
    Mark(11);
    Mark(12);
}
