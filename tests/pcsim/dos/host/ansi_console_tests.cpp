// CON's escape sequences.  ANSISCR.COM writes each case to standard output
// on a fresh screen and copies the screen, the cursor and what the console
// then has to be read; the cases run in pcsim and in DOSBox, whose console
// has an ANSI driver of its own, and the two screens must agree cell by
// cell.  Where DOSBox does otherwise than the DOS console drivers did, the
// case says how and pcsim is held to the drivers alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/line/demo_host.h"
#include "pcsim/machine.h"
#include "tests/support/host/host_test.h"

namespace pcsim {
namespace {

constexpr size_t kShotSize = 4035;

// What a case must show in pcsim: text from a cell on (row and column from
// 1), each of its cells in one attribute.
struct Shown {
    int row, column;
    std::string text;
    int attribute;  // -1: any
};

struct Case {
    std::string name;
    std::string bytes;
    std::vector<Shown> shows;
    int cursor_row, cursor_column;  // from 1
    std::string keys;               // waiting to be read afterwards
    const char* dosbox;             // how DOSBox differs, or nullptr
};

const std::string E = "\x1b[";

std::vector<Case> SequenceCases()
{
    return {
        {"colours", E + "1;31mRED" + E + "0m N " + E + "5;42mBL" + E + "0;34;47mW" + E + "33;41mY" + E + "0m",
         {{1, 1, "RED", 0x0C}, {1, 4, " N ", 0x07}, {1, 7, "BL", 0xA7}, {1, 9, "W", 0x71}, {1, 10, "Y", 0x46}},
         1, 11, "", nullptr},
        {"bold then colour", E + "31;1mA" + E + "0;32mB" + E + "1mC" + E + "22;39;49mD" + E + "mE",
         {{1, 1, "A", 0x0C}, {1, 2, "B", 0x02}, {1, 3, "CD", 0x0A}, {1, 5, "E", 0x07}}, 1, 6, "", nullptr},
        {"reverse", E + "5;42mX" + E + "7mR" + E + "1;34;47m" + E + "7mS",
         {{1, 1, "X", 0xA7}, {1, 2, "RS", 0x70}}, 1, 4, "", nullptr},
        {"hidden", E + "0;34;47mA" + E + "8mB" + E + "0mC", {{1, 1, "A", 0x71}, {1, 2, "B", 0x77}, {1, 3, "C", 0x07}},
         1, 4, "", "ignores 8, concealed, which the drivers showed as foreground = background"},
        {"cursor position", E + "5;10HA" + E + "HB" + E + ";5HC" + E + "3fD" + E + "99;99H",
         {{5, 10, "A", 0x07}, {1, 1, "B", -1}, {1, 5, "C", -1}, {3, 1, "D", -1}}, 25, 80, "",
         nullptr},
        {"cursor moves", E + "10;10H" + E + "3AU" + E + "2BD" + E + "5CF" + E + "20DB" + E + "0AZ" + E + "99BQ",
         {{7, 10, "U", -1}, {9, 11, "D", -1}, {9, 17, "F", -1}, {9, 1, "B", -1}, {8, 2, "Z", -1}, {25, 3, "Q", -1}},
         25, 4, "", nullptr},
        {"save and restore", E + "5;5H" + E + "sXX" + E + "20;1HYY" + E + "uZ",
         {{5, 5, "ZX", -1}, {20, 1, "YY", -1}}, 5, 6, "", nullptr},
        {"clear screen", "old text" + E + "44m" + E + "2Jnew" + E + "0m",
         {{1, 1, "new", 0x17}, {1, 4, "     ", 0x17}, {25, 75, "      ", 0x17}}, 1, 4, "", nullptr},
        {"clear whatever the number", "abc\r\ndef" + E + "0Jx" + E + "Jz", {{1, 1, "z ", 0x07}, {2, 1, "   ", 0x07}},
         1, 2, "", nullptr},
        {"erase in line", "abcdefghij" + E + "5D" + E + "41m" + E + "Kx" + E + "0m\r\nsecond" + E + "3D" + E + "1Kq",
         {{1, 1, "abcde", 0x07}, {1, 6, "x     ", 0x47}, {1, 80, " ", 0x47}, {2, 1, "secq  ", 0x07}}, 2, 5, "",
         nullptr},
        {"erase from the last column", E + "1;80H" + E + "42m" + E + "K", {{1, 79, " ", 0x07}, {1, 80, " ", 0x27}}, 1,
         80, "", nullptr},
        {"cursor report", E + "7;12H" + E + "6n", {}, 7, 12, "\x1b[07;12R\r",
         "does not answer 6n; the drivers put the report in the key buffer"},
        {"wrap off and on", E + "=7l" + E + "1;75H0123456789" + E + "=7h" + E + "2;75H0123456789",
         {{1, 75, "012349", -1}, {2, 75, "012345", -1}, {3, 1, "6789 ", -1}}, 3, 5, "",
         "knows no ESC[=7h or ESC[=7l: it shows the 7h and wraps always"},
        {"wrap off with ?", E + "?7l" + E + "4;75Habcdefghij" + E + "?7h", {{4, 75, "abcdej", -1}, {5, 1, " ", -1}},
         4, 80, "", "knows no ESC[?7h or ESC[?7l: it shows them and wraps"},
        {"wrap at the bottom", E + "44m" + E + "25;78Habcdef" + E + "0m", {{24, 78, "abc", 0x17}, {25, 1, "def", 0x17}},
         25, 4, "", nullptr},
        {"a lone escape", "a\x1b" "bc\r\nd" + E + "12;\r\ne", {{1, 1, "ac ", 0x07}, {2, 1, "d ", 0x07}, {3, 1, "e ", -1}},
         3, 2, "", nullptr},
        {"escape twice", "\x1b" + E + "31mc", {{1, 1, "c", 0x04}, {1, 2, " ", 0x07}}, 1, 2, "",
         "drops the second ESC with the first and shows the rest, [31m"},
        {"unknown sequences", E + "3xa" + E + "0;68;\"dir\";13pb" + E + "999999999999Hc" + E + "1;2;3;4;5;6;7;8sd",
         {{25, 1, "cd", -1}, {1, 1, "ab ", -1}}, 25, 3, "",
         "breaks a sequence off at a quote and shows the rest of a key reassignment"},
        {"private sequences", E + "?25lx" + E + "=1hy", {{1, 1, "xy ", 0x07}}, 1, 3, "",
         "knows no = or ? after ESC[ and shows what follows them"},
        {"many parameters", E + std::string(40, '2') + ";" + "2;2;2;2;2;2;31mE", {{1, 1, "E", 0x04}}, 1, 2, "",
         nullptr},
        {"too many parameters", E + "2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;2;31mE" + E + "0m", {{1, 1, "E ", 0x07}}, 1, 2,
         "", "takes the 31 after sixteen parameters, and not after twelve"},
        {"control characters", "abc\b\bX\a\t|t" + E + "32m\tg\x01\x7f",
         {{1, 1, "aX      ", 0x07}, {1, 9, "|t", 0x07}, {1, 11, "      ", 0x02}, {1, 17, "g\x01\x7f", 0x02}}, 1, 20, "",
         nullptr},
        {"line feed", "ab\ncd", {{1, 1, "ab", -1}, {2, 3, "cd", -1}}, 2, 5, "",
         "returns the carriage on a line feed; the BIOS, and the drivers, do not"},
        {"scrolling in colour", E + "44m" + E + "2J" + E + "25;1Hline\r\nnext\r\n" + E + "0m",
         {{23, 1, "line", 0x17}, {24, 1, "next", 0x17}, {25, 1, "    ", 0x17}}, 25, 1, "",
         "scrolls lines in in 07h; the BIOS teletype the drivers called gives them the cursor cell's attribute"},
    };
}

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(ANSI_FIXTURES) + "/ansi/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Cases the screens of the two PCs are compared on, whole.
std::vector<Case> PictureCases()
{
    return {
        {"the demo host's colour menu", DemoHost::ColourMenu(), {}, 0, 0, "", nullptr},
        {"ANSI art of 80 x 25", Fixture("art.ans"), {}, 0, 0, "", nullptr},
    };
}

void WriteCases(const std::string& drive, const std::vector<Case>& cases)
{
    std::ofstream out(drive + "/CASES.DAT", std::ios::binary);
    for (const Case& c : cases) {
        // Each starts in the normal attribute, with the cursor saved at home.
        std::string bytes = E + "0m" + E + "s" + c.bytes;
        uint16_t n = static_cast<uint16_t>(bytes.size());
        out.put(static_cast<char>(n & 0xFF)).put(static_cast<char>(n >> 8)) << bytes;
    }
}

std::vector<std::string> ReadScreens(const std::string& drive)
{
    std::string path;
    if (DIR* d = opendir(drive.c_str())) {
        while (dirent* e = readdir(d))
            if (strcasecmp(e->d_name, "SCREENS.DAT") == 0) path = drive + "/" + e->d_name;
        closedir(d);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string all = s.str();
    std::vector<std::string> screens;
    for (size_t at = 0; at + kShotSize <= all.size(); at += kShotSize) screens.push_back(all.substr(at, kShotSize));
    return screens;
}

std::vector<std::string> ScreensInPcsim(const std::vector<Case>& cases)
{
    std::string drive = hosttest::ScratchDrive("ansi");
    WriteCases(drive, cases);
    Settings settings;
    settings.drive_c = drive;
    settings.ansi_console = true;
    Machine machine(settings);
    machine.dos().AddProgram(ANSI_SCREENS_PROGRAM);
    RunResult r = machine.Run();
    EXPECT_TRUE(r.ok()) << r.message;
    return ReadScreens(drive);
}

std::vector<std::string> ScreensInDosbox(const std::vector<Case>& cases)
{
    std::string drive = hosttest::ScratchDrive("ansi-dosbox");
    WriteCases(drive, cases);
    // --drive puts the cases on drive C:, --drive-back brings the screens.
    std::string command = std::string("sh ") + RUN_IN_DOSBOX + " --console --drive " + drive + " --drive-back " + drive + " " +
              ANSI_SCREENS_PROGRAM + " </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadScreens(drive);
}

int Cursor(const std::string& shot, int& row)
{
    row = static_cast<uint8_t>(shot[4001]) + 1;
    return static_cast<uint8_t>(shot[4000]) + 1;
}

std::string Keys(const std::string& shot)
{
    return shot.substr(4003, static_cast<uint8_t>(shot[4002]));
}

// The first cells in which two screens differ, for the message.
std::string Differences(const std::string& a, const std::string& b)
{
    std::ostringstream s;
    int shown = 0;
    for (int cell = 0; cell < 2000 && shown < 8; ++cell) {
        if (a.compare(2 * cell, 2, b, 2 * cell, 2) == 0) continue;
        char line[96];
        std::snprintf(line, sizeof line, "  row %d column %d: %02X/%02X against %02X/%02X\n", cell / 80 + 1,
                      cell % 80 + 1, static_cast<uint8_t>(a[2 * cell]), static_cast<uint8_t>(a[2 * cell + 1]),
                      static_cast<uint8_t>(b[2 * cell]), static_cast<uint8_t>(b[2 * cell + 1]));
        s << line;
        ++shown;
    }
    return s.str();
}

TEST(AnsiConsole, EachSequenceShowsAsTheDriversShowedIt)
{
    std::vector<Case> cases = SequenceCases();
    std::vector<std::string> screens = ScreensInPcsim(cases);
    ASSERT_EQ(screens.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string& shot = screens[i];
        SCOPED_TRACE(c.name);
        for (const Shown& s : c.shows) {
            for (size_t k = 0; k < s.text.size(); ++k) {
                size_t cell = static_cast<size_t>((s.row - 1) * 80 + s.column - 1) + k;
                EXPECT_EQ(shot[2 * cell], s.text[k]) << "row " << s.row << " column " << s.column + k;
                if (s.attribute >= 0) {
                    EXPECT_EQ(static_cast<uint8_t>(shot[2 * cell + 1]), s.attribute)
                        << "row " << s.row << " column " << s.column + k;
                }
            }
        }
        int row = 0;
        int column = Cursor(shot, row);
        EXPECT_EQ(row, c.cursor_row);
        EXPECT_EQ(column, c.cursor_column);
        EXPECT_EQ(Keys(shot), c.keys);
        // Nothing of a sequence shows: no ESC glyph, no '[' anywhere.
        for (int cell = 0; cell < 2000; ++cell) {
            EXPECT_NE(shot[2 * cell], '\x1b') << "cell " << cell;
            EXPECT_NE(shot[2 * cell], '[') << "cell " << cell;
        }
    }
}

TEST(AnsiConsole, ScreensAreDosboxsScreens)
{
    std::vector<Case> cases = SequenceCases();
    for (Case& c : PictureCases()) cases.push_back(c);
    std::vector<std::string> ours = ScreensInPcsim(cases);
    std::vector<std::string> theirs = ScreensInDosbox(cases);
    ASSERT_EQ(ours.size(), cases.size());
    ASSERT_EQ(theirs.size(), cases.size());
    int compared = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.dosbox) {
            std::printf("not compared: %s: DOSBox %s\n", c.name.c_str(), c.dosbox);
            continue;
        }
        ++compared;
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ours[i].compare(0, 4000, theirs[i], 0, 4000) == 0)
            << "pcsim against DOSBox:\n" << Differences(ours[i], theirs[i]);
        int our_row = 0, their_row = 0;
        EXPECT_EQ(Cursor(ours[i], our_row), Cursor(theirs[i], their_row));
        EXPECT_EQ(our_row, their_row);
        EXPECT_EQ(Keys(ours[i]), Keys(theirs[i]));
    }
    EXPECT_GE(compared, 14);
}

// A tab with wrap off, from a cursor a program put past the last column
// (int 10h 02h takes any column): the driver leaves the cursor where it
// is, and the tab still ends.
TEST(AnsiConsole, ATabFromPastTheLastColumnEnds)
{
    const unsigned char program[] = {
        0xB4, 0x02, 0xB7, 0x00, 0xBA, 0x64, 0x00, 0xCD, 0x10,                    // cursor to column 100
        0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x06, 0x00, 0xBA, 0x1B, 0x01, 0xCD, 0x21,  // write 6 bytes
        0xB8, 0x00, 0x4C, 0xCD, 0x21,                                            // end
        0x1B, '[', '=', '7', 'l', '\t'};
    std::string drive = hosttest::ScratchDrive("ansi-tab");
    std::ofstream(drive + "/TAB.COM", std::ios::binary).write(reinterpret_cast<const char*>(program), sizeof program);
    Settings settings;
    settings.drive_c = drive;
    settings.ansi_console = true;
    settings.instruction_limit = 5'000'000;
    Machine machine(settings);
    machine.dos().AddProgram(drive + "/TAB.COM");
    RunResult r = machine.Run();
    EXPECT_EQ(r.kind, RunResult::Kind::Finished) << r.message;
}

// The pictures use their colours: the art has its runs, the menu its box.
TEST(AnsiConsole, PicturesShowInColour)
{
    std::vector<Case> cases = PictureCases();
    std::vector<std::string> screens = ScreensInPcsim(cases);
    ASSERT_EQ(screens.size(), cases.size());
    const std::string& menu = screens[0];
    EXPECT_EQ(static_cast<uint8_t>(menu[2 * (80 + 2)]), 0xC9);       // the box's corner on row 2
    EXPECT_EQ(static_cast<uint8_t>(menu[2 * (80 + 2) + 1]), 0x1B);   // bright cyan on blue
    const std::string& art = screens[1];
    int runs = 0;
    for (int cell = 1; cell < 2000; ++cell) runs += art[2 * cell + 1] != art[2 * cell - 1];
    EXPECT_GT(runs, 150);
    int row = 0;
    Cursor(art, row);
    EXPECT_EQ(row, 25);
    EXPECT_NE(static_cast<uint8_t>(art[1]), 0x07);   // row 1 is sky, not a scrolled-in line
}

}  // namespace
}  // namespace pcsim
