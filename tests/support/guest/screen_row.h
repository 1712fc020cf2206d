// Row 1 of the text screen, seen straight in video memory.
#pragma once
#include <stdint.h>

struct ScreenRow {
    char text[81];        // NUL-terminated, all 80 characters
    uint8_t attribute[80];
};

// The video segment of the current mode: B000h in mode 7, B800h otherwise.
uint16_t VideoSegment();

// Fills row 1 with '#' in attribute 4Eh, a pattern no service line has.
void FillRowOne();
void ReadRowOne(ScreenRow& row);

// Checks that row 1 holds the service line "Service: " hex " " and the
// description padded to 66 in attribute 09h, and (unless only_line) the
// fill pattern past it.
void CheckServiceLine(const ScreenRow& row, const char* hex, const char* description,
                      const char* file, int line, bool only_line = false);
#define CHECK_SERVICE_LINE(row, hex, description) \
    CheckServiceLine((row), (hex), (description), __FILE__, __LINE__)
// The line only: what lies past it is not known.
#define CHECK_SERVICE_LINE_ONLY(row, hex, description) \
    CheckServiceLine((row), (hex), (description), __FILE__, __LINE__, true)
