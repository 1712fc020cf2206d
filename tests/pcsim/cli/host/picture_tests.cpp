// Pictures of the screen: the installed VGA console font gives every
// character of code page 437; a known screen written as PNG and read back
// has the expected glyph pixels, colours and cursor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "pcsim/cli/console_font.h"
#include "pcsim/cli/picture.h"
#include "pcsim/code_page_437.h"

namespace pcsim {
namespace {

class PictureTest : public ::testing::Test {
protected:
    ConsoleFont font;
    std::string dir;
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(font.LoadDefault(&error)) << error;
        char pattern[] = "/tmp/pcsim_picture_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
};

TEST_F(PictureTest, TheFontIsEightBySixteenWithTheBlockElementsWhereTheyBelong)
{
    ASSERT_EQ(font.Width(), 8);
    ASSERT_EQ(font.Height(), 16);
    for (int c = 1; c < 256; ++c) EXPECT_TRUE(font.Has(CodePage437ToUnicode(static_cast<uint8_t>(c)))) << c;
    // The block elements: the full block, the left and right halves, and
    // the lower and upper blocks, which share the cell between them (the
    // VGA's split the 16 lines 7 + 9) with the top line in one, the bottom
    // line in the other.
    auto pixel = [&](uint8_t c, int x, int y) { return font.Pixel(CodePage437ToUnicode(c), x, y); };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_TRUE(pixel(0xDB, x, y)) << x << "," << y;
            EXPECT_EQ(pixel(0xDD, x, y), x < 4) << x << "," << y;
            EXPECT_EQ(pixel(0xDE, x, y), x >= 4) << x << "," << y;
            EXPECT_NE(pixel(0xDC, x, y), pixel(0xDF, x, y)) << x << "," << y;
            EXPECT_EQ(pixel(0xDF, x, y), pixel(0xDF, 0, y)) << x << "," << y;
            EXPECT_FALSE(pixel(0x20, x, y)) << x << "," << y;
        }
    EXPECT_TRUE(pixel(0xDF, 0, 0));
    EXPECT_TRUE(pixel(0xDC, 0, 15));
}

TEST_F(PictureTest, AKnownScreenGivesItsGlyphsColoursAndCursor)
{
    ScreenFrame frame = ScreenFrame::Blank(25, 80);
    frame.At(1, 1) = {'A', 0x1E};   // yellow on blue
    frame.At(1, 2) = {0xDF, 0x4A};  // upper half block, light green on red
    frame.At(25, 80) = {0xC9, 0x8F};  // a corner, blinking white on black
    frame.cursor = CursorState{3, 5, 14, 15, true};
    std::string path = dir + "/screen.png", error;
    ASSERT_TRUE(WritePng(DrawScreen(frame, font), path, &error)) << error;
    Picture back;
    ASSERT_TRUE(ReadPng(path, &back, &error)) << error;
    ASSERT_EQ(back.width, 640);
    ASSERT_EQ(back.height, 400);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(back.At(x, y), font.Pixel(U'A', x, y) ? 14 : 1) << x << "," << y;
            EXPECT_EQ(back.At(8 + x, y), font.Pixel(U'▀', x, y) ? 10 : 4) << x << "," << y;
            EXPECT_EQ(back.At(632 + x, 384 + y), font.Pixel(U'╔', x, y) ? 15 : 0) << x << "," << y;
            // The cursor: scan lines 14 and 15 in the cell's light grey.
            EXPECT_EQ(back.At(32 + x, 32 + y), y >= 14 ? 7 : 0) << x << "," << y;
            // A blank cell: its background only.
            EXPECT_EQ(back.At(80 + x, 80 + y), 0) << x << "," << y;
        }
    // Without the cursor the cell is blank.
    frame.cursor.visible = false;
    Picture hidden = DrawScreen(frame, font);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(hidden.At(32 + x, 47), 0);
}

TEST_F(PictureTest, FilesThatAreNotFontsOrCannotBeWritten)
{
    ConsoleFont other;
    std::string error;
    std::string junk = dir + "/junk";
    ASSERT_EQ(std::system(("printf 'not a font at all' > '" + junk + "'").c_str()), 0);
    EXPECT_FALSE(other.Load(junk, &error));
    EXPECT_NE(error.find("not a PC Screen Font"), std::string::npos) << error;
    EXPECT_FALSE(other.Load(dir + "/missing.psf", &error));
    EXPECT_FALSE(WritePng(DrawScreen(ScreenFrame::Blank(25, 80), font), dir + "/no/such/dir.png", &error));
}

}  // namespace
}  // namespace pcsim
