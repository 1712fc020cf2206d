// The DOS-call monitor on FreeDOS in QEMU, over FreeDOS's own shell and
// programs: its line on row 1 is watched while a batch file runs DIR, TYPE,
// COPY and then EDIT, and the calls it describes are the calls those
// programs make, as what they leave behind shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/host/child_process.h"
#include "tests/support/host/freedos_session.h"

namespace {

using hosttest::Clock;
using hosttest::FreedosSession;
using hosttest::Since;

struct RowOne {
    std::string text;   // the 78 columns a service line can fill
    uint8_t attribute;  // column 1's
};

// Row 1 read over and over until `done` holds or `seconds` pass: each new
// content once, in order.  A call that names a file holds its line 8 ticks,
// long enough to be read; the others may be gone before the next read.
std::vector<RowOne> WatchRowOne(FreedosSession& freedos, const std::function<bool(const std::vector<RowOne>&)>& done,
                                double seconds)
{
    std::vector<RowOne> seen;
    Clock::time_point start = Clock::now();
    while (Since(start) < seconds && !done(seen)) {
        std::string cells = freedos.Memory(0xB8000, 160);
        RowOne row{"", static_cast<uint8_t>(cells[1])};
        for (size_t column = 0; column < 78; ++column) row.text.push_back(cells[2 * column]);
        if (seen.empty() || seen.back().text != row.text) seen.push_back(row);
    }
    return seen;
}

// A service line as the monitor writes it: 78 columns, blank after the text.
std::string ServiceLine(const std::string& text)
{
    std::string line = "Service: " + text;
    line.resize(78, ' ');
    return line;
}

bool Saw(const std::vector<RowOne>& seen, const std::string& text)
{
    for (const RowOne& row : seen)
        if (row.text == ServiceLine(text)) return true;
    return false;
}

TEST(OstrumFreedos, ItsLineDescribesTheCallsOfFreedosOwnProgramsAndNothingHangs)
{
    SKIP_WITHOUT_FREEDOS();
    const std::string note = "A note to edit.\r\nSecond line.\r\n";
    FreedosSession freedos({"OSTRUM.COM"});
    freedos.AddFile("NOTE.TXT", note);
    freedos.AddFile("JOB.BAT", "@echo off\r\nDIR > DIR.TXT\r\nTYPE NOTE.TXT\r\nCOPY NOTE.TXT COPY.TXT\r\n"
                               "EDIT NOTE.TXT\r\n");
    freedos.Start({"OSTRUM", "JOB"});
    const std::string edit_opens = "3D Open file A:\\NOTE.TXT";
    std::vector<RowOne> seen = WatchRowOne(freedos, [&](const std::vector<RowOne>& s) { return Saw(s, edit_opens); },
                                           60);

    // In the order the shell and the programs make them.
    const std::vector<std::string> expected = {
        "4E Find first file that matches JOB.BAT",    // the shell looks for the command
        "3D Open file A:\\JOB.BAT",                    // and reads the batch file line by line
        "3C Create file DIR.TXT",                      // DIR's redirection
        "4E Find first file that matches A:\\*.*",     // DIR's listing
        "3D Open file NOTE.TXT",                       // TYPE
        "3C Create file COPY.TXT",                     // COPY: the target, then the source
        "3D Open file NOTE.TXT",
        "4B Exec program A:\\FDOS\\EDIT.EXE",           // EDIT found on the path
        edit_opens,                                    // EDIT opens its file
    };
    size_t next = 0;
    for (const RowOne& row : seen)
        if (next < expected.size() && row.text == ServiceLine(expected[next])) ++next;
    std::string lines;
    for (const RowOne& row : seen) lines += row.text + "\n";
    EXPECT_EQ(expected.size(), next) << "missing: " << (next < expected.size() ? expected[next] : "") << "\nseen:\n"
                                     << lines;
    for (const RowOne& row : seen)
        if (row.text.compare(0, 9, "Service: ") == 0) EXPECT_EQ(0x09, row.attribute) << row.text;

    // What the programs did is what the line said: the listing, the copy,
    // the editor on its file; none of them hung under the monitor.
    EXPECT_NE(std::string::npos, freedos.FileText("DIR.TXT").find("NOTE     TXT")) << freedos.FileText("DIR.TXT");
    EXPECT_EQ(note, freedos.FileText("COPY.TXT"));
    EXPECT_TRUE(freedos.WaitText("A note to edit.", 10)) << freedos.Screen().Text();
}

}  // namespace
