#include "tests/support/guest/dos_test.h"

namespace dostest {
namespace {

uint16_t g_passed;
uint16_t g_failed;

uint16_t Length(const char* text)
{
    uint16_t n = 0;
    while (text[n]) ++n;
    return n;
}

void WriteTextLiteral(const char* text, uint16_t length)
{
    WriteBytes("\"", 1);
    WriteBytes(text, length);
    WriteBytes("\"", 1);
}

void FailPrefix(const char* file, int line, const char* what)
{
    Write("FAIL ");
    Write(file);
    Write(":");
    WriteNumber(line);
    Write(": ");
    Write(what);
    Write(": expected ");
}

}  // namespace

void WriteBytes(const char* bytes, uint16_t count)
{
    if (count == 0) return;
    uint16_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax), "+c"(count)
                 : "b"(1), "d"(bytes)
                 : "memory", "cc");
}

void Write(const char* text) { WriteBytes(text, Length(text)); }

void WriteLine(const char* text)
{
    Write(text);
    WriteBytes("\r\n", 2);
}

void WriteNumber(int32_t value)
{
    char digits[12];
    int n = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[n++] = '-';
    char out[12];
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    WriteBytes(out, static_cast<uint16_t>(n));
}

void WriteHex(uint32_t value, int digits)
{
    char out[8];
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    }
    WriteBytes(out, static_cast<uint16_t>(digits));
}

void CheckNumber(int32_t expected, int32_t got, const char* file, int line, const char* what)
{
    if (expected == got) {
        ++g_passed;
        return;
    }
    ++g_failed;
    FailPrefix(file, line, what);
    WriteNumber(expected);
    Write(", got ");
    WriteNumber(got);
    WriteBytes("\r\n", 2);
}

void CheckText(const char* expected, const char* got, uint16_t got_length,
               const char* file, int line, const char* what)
{
    uint16_t expected_length = Length(expected);
    bool same = expected_length == got_length;
    for (uint16_t i = 0; same && i < got_length; ++i) same = expected[i] == got[i];
    if (same) {
        ++g_passed;
        return;
    }
    ++g_failed;
    FailPrefix(file, line, what);
    WriteTextLiteral(expected, expected_length);
    Write(", got ");
    WriteTextLiteral(got, got_length);
    WriteBytes("\r\n", 2);
}

void CheckTrue(bool condition, const char* file, int line, const char* what)
{
    if (condition) {
        ++g_passed;
        return;
    }
    ++g_failed;
    FailPrefix(file, line, what);
    Write("true, got false\r\n");
}

int TestSummary()
{
    Write("cases: ");
    WriteNumber(g_passed);
    Write(" passed, ");
    WriteNumber(g_failed);
    WriteLine(" failed");
    return g_failed;
}

}  // namespace dostest
