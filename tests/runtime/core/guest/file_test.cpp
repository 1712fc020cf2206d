// Numbered files and printed output on drive C:, checked from inside DOS:
// what reaches the files byte for byte, and the error word after each step.
// Runs in pcsim and in DOSBox; the full disk is a case of its own
// (DISKFULL.COM) because only pcsim can limit the free space.
#include "runtime/core/error_word.h"
#include "runtime/core/file_numbers.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "tests/support/guest/dos_test.h"
#include "tests/runtime/core/guest/dos_files.h"
#include "tests/runtime/core/guest/test_text.h"

const uint16_t MainModuleFrameSize = 0;
DEFINE_STRING_SPACE(512);

namespace {

uint8_t g_bytes[128];

// The file's bytes must be exactly `expected`.
void CheckFile(const char* name, const char* expected, int line)
{
    int16_t got = testdos::ReadFile(name, g_bytes, sizeof g_bytes);
    if (got < 0) got = 0;
    ::dostest::CheckText(expected, reinterpret_cast<const char*>(g_bytes), static_cast<uint16_t>(got),
                         __FILE__, line, name);
}
#define CHECK_FILE(name, expected) CheckFile((name), (expected), __LINE__)

void Open(const char* name, int16_t number, int16_t mode) { FileOpen(TextOf(name), number, -1, mode); }

void TestOpenModes()
{
    testdos::WriteFile("R4OLD.TXT", "HELLO WORLD", 11);

    // Output truncates an existing file.
    Open("R4OLD.TXT", 1, kFileOutput);
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(0, FileLength(1));
    FileClose(1, 1);
    CHECK_EQ(0, ErrorNumber());
    CHECK_FILE("R4OLD.TXT", "");

    // Append keeps the contents; the pointer stays at the start until the
    // caller seeks to the end.
    testdos::WriteFile("R4OLD.TXT", "HELLO WORLD", 11);
    Open("R4OLD.TXT", 2, kFileAppend);
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(11, FileLength(2));
    FileSeek(2, FileLength(2) + 1);
    CHECK_EQ(0, ErrorNumber());
    SelectOutput(2);
    PrintLine(TextOf("MORE"));
    CHECK_EQ(0, ErrorNumber());
    // FileSeek (n, 1) is offset 0; FileLength leaves the pointer alone.
    FileSeek(2, 1);
    SelectOutput(2);
    PrintText(TextOf("J"));
    FileSeek(2, 7);
    CHECK_EQ(17, FileLength(2));
    SelectOutput(2);
    PrintText(TextOf("w"));
    EndOutput();
    FileClose(1, 2);
    CHECK_FILE("R4OLD.TXT", "JELLO wORLDMORE\r\n");

    // Append creates a missing file, empty.
    testdos::DeleteFile("R4NEW.TXT");
    Open("R4NEW.TXT", 15, kFileAppend);
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(0, FileLength(15));
    FileClose(1, 15);
    CHECK_EQ(-1, FileExists(TextOf("R4NEW.TXT")));

    // Input: an existing file opens, a missing one is 53.
    Open("R4OLD.TXT", 3, kFileInput);
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(17, FileLength(3));
    FileClose(1, 3);
    testdos::DeleteFile("R4NONE.TXT");
    Open("R4NONE.TXT", 3, kFileInput);
    CHECK_EQ(53, ErrorNumber());

    // Only the low byte of the mode counts.
    Open("R4NEW.TXT", 4, 0x0102);
    CHECK_EQ(0, ErrorNumber());
    FileClose(1, 4);
    CHECK_EQ(0, ErrorNumber());
}

void TestBadNumbersAndModes()
{
    struct Case {
        int16_t number;
        int16_t mode;
        int16_t error;
    };
    const Case cases[] = {
        {0, kFileOutput, 52}, {16, kFileOutput, 52}, {-1, kFileOutput, 52}, {255, kFileOutput, 52},
        {1, 3, 54}, {1, 0, 54}, {1, 0x0203, 54}, {1, -1, 54},
    };
    for (const Case& c : cases) {
        Open("R4BAD.TXT", c.number, c.mode);
        CHECK_EQ(c.error, ErrorNumber());
    }
    CHECK_EQ(0, FileExists(TextOf("R4BAD.TXT")));  // nothing was created

    // The operations that look a number up.
    const int16_t bad_numbers[] = {0, 5 /* not open */, 16, -3};
    for (int16_t n : bad_numbers) {
        FileClose(1, n);
        CHECK_EQ(52, ErrorNumber());
        FileSeek(n, 1);
        CHECK_EQ(52, ErrorNumber());
        CHECK_EQ(0, FileLength(n));
        CHECK_EQ(52, ErrorNumber());
    }

    // A closed number is free again.
    Open("R4OLD.TXT", 5, kFileInput);
    FileClose(1, 5);
    CHECK_EQ(0, ErrorNumber());
    FileClose(1, 5);
    CHECK_EQ(52, ErrorNumber());
}

void TestDosFailures()
{
    // A directory that does not exist.
    Open("R4NODIR\\X.TXT", 1, kFileOutput);
    CHECK_EQ(76, ErrorNumber());
    Open("R4NODIR\\X.TXT", 1, kFileAppend);
    CHECK_EQ(76, ErrorNumber());

    // A read-only file can be read but not written.  (DOSBox takes the
    // attribute call but keeps no attribute on its host directory: there
    // the case cannot be made.)
    testdos::WriteFile("R4RO.TXT", "ro", 2);
    CHECK(testdos::SetAttributes("R4RO.TXT", 0x01));
    if ((testdos::GetAttributes("R4RO.TXT") & 0x01) == 0) {
        dostest::WriteLine("note: this DOS keeps no read-only attribute; read-only case skipped");
        testdos::DeleteFile("R4RO.TXT");
        return;
    }
    Open("R4RO.TXT", 1, kFileOutput);
    CHECK_EQ(75, ErrorNumber());
    Open("R4RO.TXT", 1, kFileAppend);  // not "not found": no fallback to create
    CHECK_EQ(75, ErrorNumber());
    Open("R4RO.TXT", 1, kFileInput);
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(2, FileLength(1));
    FileClose(1, 1);
    CHECK_FILE("R4RO.TXT", "ro");
    testdos::SetAttributes("R4RO.TXT", 0x00);
    testdos::DeleteFile("R4RO.TXT");
}

void TestNames()
{
    // 79 characters reach DOS whole; 80 are refused, never cut (cut to 79
    // this one would name an existing file).
    static char name[96];
    uint16_t n = 0;
    while (n < 70) {
        name[n++] = '.';
        name[n++] = '\\';
    }
    const char* tail = "R4OLD.TXT";
    for (uint16_t i = 0; tail[i]; ++i) name[n++] = tail[i];
    CHECK_EQ(79, n);
    FileOpen(TextOf(name, 79), 1, -1, kFileInput);
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(17, FileLength(1));
    FileClose(1, 1);
    name[79] = 'X';
    FileOpen(TextOf(name, 80), 1, -1, kFileInput);
    CHECK_EQ(76, ErrorNumber());
    CHECK_EQ(0, FileExists(TextOf(name, 80)));
    FileOpen(TextOf(name, 80), 1, -1, kFileOutput);
    CHECK_EQ(76, ErrorNumber());
    CHECK_EQ(17, testdos::ReadFile("R4OLD.TXT", g_bytes, sizeof g_bytes));  // not truncated
    // A name holding a 0 byte would reach DOS shortened: refused too.
    static const char with_nul[] = "R4OLD.TXT\0Z";
    FileOpen(TextOf(with_nul, 11), 1, -1, kFileInput);
    CHECK_EQ(76, ErrorNumber());

    // A temporary name is released.
    StringDescriptor& temporary = StrConcat(TextOf("R4OL"), TextOf("D.TXT"));
    CHECK(StrIsTemporary(temporary));
    FileOpen(temporary, 1, -1, kFileInput);
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(0, temporary.length);
    FileClose(1, 1);
}

void TestFileExists()
{
    Runtime.error_word = 6;
    CHECK_EQ(-1, FileExists(TextOf("R4OLD.TXT")));
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(-1, FileExists(TextOf("R4*.TXT")));
    CHECK_EQ(-1, FileExists(TextOf("r4old.txt")));
    Runtime.error_word = 6;
    CHECK_EQ(0, FileExists(TextOf("R4NONE.TXT")));
    CHECK_EQ(0, ErrorNumber());  // nothing is recorded when nothing matches

    // A pattern that matches only a directory.
    testdos::RemoveDirectory("R4DIR.D");
    CHECK(testdos::MakeDirectory("R4DIR.D"));
    CHECK_EQ(0, FileExists(TextOf("R4DIR*.*")));
    CHECK_EQ(0, FileExists(TextOf("R4DIR.D")));
    CHECK_EQ(0, FileExists(TextOf("R4DIR.D\\*.*")));  // only "." and ".."
    testdos::WriteFile("R4DIR.D\\IN.TXT", "x", 1);
    CHECK_EQ(-1, FileExists(TextOf("R4DIR.D\\*.*")));
    testdos::DeleteFile("R4DIR.D\\IN.TXT");
    testdos::RemoveDirectory("R4DIR.D");

    // The transfer area stays pointed at FileExists's own.
    uint32_t area = testdos::TransferArea();
    FileExists(TextOf("R4OLD.TXT"));
    CHECK(testdos::TransferArea() != area || (area & 0xFFFF) != 0x80);
}

void TestPrintedBytes()
{
    Open("R4OUT.TXT", 1, kFileOutput);
    SelectOutput(1);
    PrintText(TextOf("A"));
    PrintLine(TextOf("B"));
    CHECK_EQ(0, ErrorNumber());
    // After PrintLine the output is the screen again.
    PrintText(TextOf("(a note on the screen)\r\n"));
    CHECK_EQ(4, FileLength(1));
    SelectOutput(1);
    PrintNumber(-5);
    PrintText(TextOf("(after PrintNumber: the screen)\r\n"));
    SelectOutput(1);
    PrintNumber(52);
    SelectOutput(1);
    PrintText(TextOf(""));  // a zero-length write
    PrintText(TextOf("x"));
    EndOutput();
    PrintText(TextOf("(after EndOutput: the screen)\r\n"));
    SelectOutput(1);
    PrintNumber(-32768);
    SelectOutput(1);
    PrintNumber(0);
    // A temporary text is released once printed.
    StringDescriptor& joined = StrConcat(TextOf("j"), TextOf("k"));
    SelectOutput(1);
    PrintLine(joined);
    CHECK_EQ(0, joined.length);
    FileClose(1, 1);
    CHECK_FILE("R4OUT.TXT", "AB\r\n-5 \r\n52 \r\nx-32768 \r\n0 \r\njk\r\n");

    // A zero-length write puts the end of the file at the pointer.
    Open("R4OUT.TXT", 1, kFileAppend);
    FileSeek(1, 3);
    SelectOutput(1);
    PrintText(TextOf(""));
    EndOutput();
    CHECK_EQ(2, FileLength(1));
    FileClose(1, 1);

    // Standard error through 255: printing there is a print to a file.
    Runtime.error_word = 6;
    SelectOutput(255);
    CHECK_EQ(0, ErrorNumber());
    PrintText(TextOf(""));
    EndOutput();
    CHECK_EQ(0, ErrorNumber());
}

void TestPendingErrors()
{
    // A print to the screen leaves a pending error in place ...
    Open("R4OUT.TXT", 0, kFileOutput);
    CHECK_EQ(52, ErrorNumber());
    PrintText(TextOf("Error - "));
    PrintNumber(ErrorNumber());
    CHECK_EQ(52, ErrorNumber());
    PrintLine(TextOf("(pending error kept)"));
    CHECK_EQ(52, ErrorNumber());

    // ... a print to a file clears it.
    Open("R4OUT.TXT", 1, kFileOutput);
    Open("R4OUT.TXT", 16, kFileOutput);
    CHECK_EQ(52, ErrorNumber());
    SelectOutput(1);  // the lookup clears it too
    CHECK_EQ(0, ErrorNumber());
    Runtime.error_word = 6;
    PrintText(TextOf("a"));
    CHECK_EQ(0, ErrorNumber());
    Runtime.error_word = 2;
    PrintLine(TextOf("b"));
    CHECK_EQ(0, ErrorNumber());

    // A number that is not open: nothing written anywhere, 52.
    SelectOutput(9);
    CHECK_EQ(52, ErrorNumber());
    PrintLine(TextOf("lost"));
    CHECK_EQ(52, ErrorNumber());
    // Writing to a file opened for input fails in DOS: its code is kept.
    FileClose(1, 1);
    Open("R4OUT.TXT", 1, kFileInput);
    SelectOutput(1);
    PrintLine(TextOf("refused"));
    CHECK_EQ(75, ErrorNumber());
    FileClose(1, 1);
    CHECK_FILE("R4OUT.TXT", "ab\r\n");
}

void TestCloseStandardError()
{
    // 255 closes DOS handle 2 once; after that it is a number that is not
    // open, so a file that DOS hands handle 2 next is not reached through it.
    FileClose(1, 255);
    CHECK_EQ(0, ErrorNumber());
    FileClose(1, 255);
    CHECK_EQ(52, ErrorNumber());
    SelectOutput(255);
    CHECK_EQ(52, ErrorNumber());
    Open("R4OUT.TXT", 1, kFileOutput);
    SelectOutput(255);
    PrintText(TextOf("stderr"));
    SelectOutput(1);
    PrintText(TextOf("one"));
    FileClose(1, 1);
    CHECK_FILE("R4OUT.TXT", "one");
}

}  // namespace

void MainModule()
{
    CHECK_EQ(0, ErrorNumber());
    TestOpenModes();
    TestBadNumbersAndModes();
    TestDosFailures();
    TestNames();
    TestFileExists();
    TestPrintedBytes();
    TestPendingErrors();
    TestCloseStandardError();
    testdos::DeleteFile("R4OLD.TXT");
    testdos::DeleteFile("R4NEW.TXT");
    testdos::DeleteFile("R4OUT.TXT");
    dostest::TestSummary();
}
