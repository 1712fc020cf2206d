// PrintNumber: a number's decimal text as one print.
#include "runtime/core/printed_output.h"

#include "runtime/core/numbers.h"
#include "runtime/core/print_steps.h"

using namespace print_steps;

void PrintNumber(int16_t n)
{
    StringDescriptor& digits = NumToStr(n);
    StartPrint();
    WriteText(digits);
    WriteBytes(" \r\n", 3);
    EndOutput();
}
