#include "tests/support/guest/screen_row.h"
#include "runtime/core/far_memory.h"
#include "tests/support/guest/dos_test.h"

uint16_t VideoSegment()
{
    return FarRead8(0x0040, 0x0049) == 7 ? 0xB000 : 0xB800;
}

void FillRowOne()
{
    uint16_t segment = VideoSegment();
    for (uint16_t column = 0; column < 80; ++column) FarWrite16(segment, column * 2, 0x4E23);
}

void ReadRowOne(ScreenRow& row)
{
    uint16_t segment = VideoSegment();
    for (uint16_t column = 0; column < 80; ++column) {
        row.text[column] = static_cast<char>(FarRead8(segment, column * 2));
        row.attribute[column] = FarRead8(segment, column * 2 + 1);
    }
    row.text[80] = 0;
}

void CheckServiceLine(const ScreenRow& row, const char* hex, const char* description,
                      const char* file, int line, bool only_line)
{
    char expected[81];
    uint16_t length = 0;
    for (const char* p = "Service: "; *p; ++p) expected[length++] = *p;
    for (const char* p = hex; *p; ++p) expected[length++] = *p;
    expected[length++] = ' ';
    uint16_t described = 0;
    for (const char* p = description; *p && described < 66; ++p, ++described) expected[length++] = *p;
    for (; described < 66; ++described) expected[length++] = ' ';
    uint16_t line_length = length;
    while (length < 80) expected[length++] = '#';
    expected[80] = 0;
    uint16_t compared = only_line ? line_length : 80;
    bool same = true;
    for (uint16_t i = 0; i < compared; ++i) same = same && expected[i] == row.text[i];
    if (!same) {
        // Both rows in full, for the reader of the log.
        dostest::WriteBytes("row 1 expected: ", 16);
        dostest::WriteBytes(expected, 80);
        dostest::WriteBytes("\r\nrow 1 got:      ", 18);
        dostest::WriteBytes(row.text, 80);
        dostest::WriteBytes("\r\n", 2);
    }
    dostest::CheckTrue(same, file, line, "row 1 as expected");

    uint16_t wrong = 0xFFFF;
    for (uint16_t column = 0; column < compared && wrong == 0xFFFF; ++column) {
        uint8_t want = column < line_length ? 0x09 : 0x4E;
        if (row.attribute[column] != want) wrong = column;
    }
    dostest::CheckNumber(-1, wrong == 0xFFFF ? -1 : wrong, file, line,
                         "first column of row 1 with a wrong attribute");
}
