// Checks of the screen copies GRAB.COM makes (and of the copies the
// FreeDOS harness reads out of video memory, laid out alike), shared by the
// terminal's tests on DOSBox and on FreeDOS: cells, rows, the cursor, the
// status line, FOREGND.COM's own screen; and of CHAIN.COM's listings.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/kavrel/guest/screen_grab.h"
#include "tests/kavrel/host/status_line.h"

namespace kavreltest::grabs {

struct Cell {
    char character;
    uint8_t attribute;
};

inline Cell At(const ScreenGrab& grab, int row, int column)
{
    size_t i = static_cast<size_t>(((row - 1) * 80 + column - 1) * 2);
    return Cell{static_cast<char>(grab.cells[i]), grab.cells[i + 1]};
}

inline std::string Row(const ScreenGrab& grab, int row)
{
    std::string text;
    for (int column = 1; column <= 80; ++column) text.push_back(At(grab, row, column).character);
    return text;
}

inline std::string Padded(std::string text)
{
    text.resize(80, ' ');
    return text;
}

// 1-based row and column of the BIOS cursor.
inline std::pair<int, int> CursorOf(const ScreenGrab& grab)
{
    return {grab.cursor_row + 1, grab.cursor_column + 1};
}

inline bool CursorVisible(const ScreenGrab& grab)
{
    return (grab.cursor_shape & 0x2000) == 0 && (grab.cursor_shape >> 8) <= (grab.cursor_shape & 0xFF);
}

// Row 25 as the terminal draws it, cell by cell, columns 1-79.
inline void ExpectStatusLine(const ScreenGrab& grab, bool echo, bool capture)
{
    const std::string text = kavreltest::StatusLineText();
    for (int column = 1; column <= 79; ++column) {
        Cell cell = At(grab, 25, column);
        EXPECT_EQ(text[static_cast<size_t>(column - 1)], cell.character) << "row 25 column " << column;
        EXPECT_EQ(kavreltest::StatusLineAttribute(column, echo, capture), cell.attribute)
            << "row 25 column " << column;
    }
}

// Rows first..last hold the texts, blank to column 80, in attribute 7.
inline void ExpectRows(const ScreenGrab& grab, int first, const std::vector<std::string>& texts)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        int row = first + static_cast<int>(i);
        EXPECT_EQ(Padded(texts[i]), Row(grab, row)) << "row " << row;
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(0x07, At(grab, row, column).attribute) << "row " << row << " column " << column;
    }
}

inline void ExpectSameScreen(const ScreenGrab& expected, const ScreenGrab& got, const char* what)
{
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            Cell e = At(expected, row, column), g = At(got, row, column);
            ASSERT_TRUE(e.character == g.character && e.attribute == g.attribute)
                << what << ": row " << row << " column " << column;
        }
    EXPECT_EQ(CursorOf(expected), CursorOf(got)) << what;
}

// FOREGND.COM's own screen: row r all 'A' + r - 1 in attribute 1Dh + r,
// the cursor at row 12, column 30.
inline void ExpectForegroundScreen(const ScreenGrab& grab)
{
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            Cell cell = At(grab, row, column);
            ASSERT_EQ('A' + row - 1, cell.character) << "row " << row << " column " << column;
            ASSERT_EQ(0x1D + row, cell.attribute) << "row " << row << " column " << column;
        }
    EXPECT_EQ(std::make_pair(12, 30), CursorOf(grab));
}

// The block lines of a CHAIN.COM listing, or its line for one vector.
inline std::string ChainLines(const std::string& listing, const std::string& prefix)
{
    std::string lines;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        if (listing.compare(start, prefix.size(), prefix) == 0) lines += listing.substr(start, end + 1 - start);
        start = end + 1;
    }
    return lines;
}

// A CHAIN.COM listing made while the terminal is resident: the block right
// after its program block (the one named KAVREL) is its 512-byte receive
// ring, 33 paragraphs, so that no free block lies between the two.
inline void ExpectRingRightAfterTheProgram(const std::string& listing)
{
    struct Block { unsigned segment = 0, owner = 0, size = 0; std::string name; };
    std::vector<Block> blocks;
    std::istringstream lines(ChainLines(listing, "block "));
    std::string line;
    while (std::getline(lines, line)) {
        Block b;
        char name[16] = {};
        if (std::sscanf(line.c_str(), "block %x %x %x %15s", &b.segment, &b.owner, &b.size, name) < 3) continue;
        b.name = name;
        blocks.push_back(b);
    }
    size_t program = 0;
    while (program < blocks.size() && blocks[program].name != "KAVREL") ++program;
    ASSERT_LT(program + 1, blocks.size()) << listing;
    EXPECT_EQ(blocks[program].owner, blocks[program + 1].owner) << listing;
    EXPECT_EQ(0x21u, blocks[program + 1].size) << listing;
}

}  // namespace kavreltest::grabs
