// The DOS-side test framework.  A test program checks values with the
// macros below; each failed case prints one line
//     FAIL file:line: what: expected X, got Y
// on standard output, and TestSummary() prints the closing count
//     cases: P passed, F failed
// which the host side turns into a test result.  The framework writes with
// DOS function 40h only and formats its own numbers, so it depends on none of
// the run-time operations that it is used to test.
#pragma once
#include <stdint.h>

namespace dostest {

void CheckNumber(int32_t expected, int32_t got, const char* file, int line, const char* what);
void CheckText(const char* expected, const char* got, uint16_t got_length,
               const char* file, int line, const char* what);
void CheckTrue(bool condition, const char* file, int line, const char* what);

// Plain output for a test's own notes (a line of context before a case).
void WriteBytes(const char* bytes, uint16_t count);  // nothing when count is 0
void Write(const char* text);
void WriteNumber(int32_t value);
void WriteHex(uint32_t value, int digits);
void WriteLine(const char* text);

// Prints the closing count; returns the number of failures.
int TestSummary();

}  // namespace dostest

#define CHECK_EQ(expected, got) \
    ::dostest::CheckNumber(static_cast<int32_t>(expected), static_cast<int32_t>(got), __FILE__, __LINE__, #got)
#define CHECK_TEXT(expected, text, length) \
    ::dostest::CheckText((expected), (text), (length), __FILE__, __LINE__, #text)
#define CHECK(condition) ::dostest::CheckTrue((condition), __FILE__, __LINE__, #condition)
