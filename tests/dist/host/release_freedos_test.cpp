// The release's floppy image on FreeDOS in QEMU, as the manual tells a user
// with a second drive to use it: the image as drive B:, COM1 on pcsim's
// modem (`pcsim modem --listen`), KAVREL started from B:, popped up over a
// program, the modem's demo host dialled and left, the program's screen
// given back, and the copy removed again from B:.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host/child_process.h"
#include "tests/support/host/freedos_session.h"
#include "tests/support/host/host_test.h"

namespace {

using hosttest::FreedosSession;
using hosttest::Pause;
using hosttest::TextScreen;

const std::string kVersion = RELEASE_VERSION;

// The release of this build, made in a directory of the test's own; the
// image's path.
std::string MakeRelease(const std::string& directory)
{
    std::string command = std::string("sh ") + MAKE_TEST_RELEASE + " " + directory + " >" + directory + ".log 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    return directory + "/kavrel-" + kVersion + ".img";
}

// `pcsim modem --listen 127.0.0.1:0` for as long as it lives; the port it
// chose.
class PcsimModem {
public:
    explicit PcsimModem(const std::string& directory) : log_(directory + "/modem.log")
    {
        int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = hosttest::Spawn({PCSIM, "modem", "--listen", "127.0.0.1:0"}, {}, out);
        close(out);
        const std::string said = "pcsim modem: listening on 127.0.0.1:";
        for (int i = 0; i < 100 && port_ == 0; ++i) {
            std::string text = hosttest::ReadAll(log_);
            size_t at = text.find(said), end = text.find('\n', at);
            if (at != std::string::npos && end != std::string::npos)
                port_ = std::stoi(text.substr(at + said.size(), end - at - said.size()));
            else
                Pause(0.05);
        }
    }
    ~PcsimModem() { hosttest::Stop(pid_, SIGTERM); }
    int Port() const { return port_; }
    std::string Log() const { return hosttest::ReadAll(log_); }

private:
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A figure of the memory table of the manual on the image ("    KAVREL.COM
// 24,592 ..."), in bytes: column 1 the program block, 2 the receive buffer.
long ManualFigure(const std::string& manual_text, const std::string& program, int column)
{
    std::istringstream manual(manual_text);
    for (std::string line; std::getline(manual, line);) {
        std::istringstream words(line);
        std::string name, figure;
        words >> name;
        if (name != program || line.find(" bytes") == std::string::npos) continue;
        for (int i = 0; i < column; ++i) words >> figure;
        std::string digits;
        for (char c : figure)
            if (c != ',') digits += c;
        return std::stol(digits);
    }
    return -1;
}

// The blocks of CHAIN.COM's listing whose owner is the program whose block
// is named `name`: sizes in bytes, the program's own block first.
std::vector<long> BlocksOf(const std::string& listing, const std::string& name)
{
    struct Block {
        unsigned segment, owner, size;
        std::string label;
    };
    std::vector<Block> blocks;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, segment, owner, size, label;
        words >> kind >> segment >> owner >> size >> label;
        if (kind != "block") continue;
        blocks.push_back({static_cast<unsigned>(std::stoul(segment, nullptr, 16)),
                          static_cast<unsigned>(std::stoul(owner, nullptr, 16)),
                          static_cast<unsigned>(std::stoul(size, nullptr, 16)), label});
    }
    unsigned psp = 0;
    for (const Block& b : blocks)
        if (b.label.rfind(name, 0) == 0 && b.owner == b.segment + 1) psp = b.owner;
    std::vector<long> sizes;
    for (const Block& b : blocks)
        if (psp != 0 && b.owner == psp && b.segment + 1 == psp) sizes.insert(sizes.begin(), b.size * 16L);
        else if (psp != 0 && b.owner == psp) sizes.push_back(b.size * 16L);
    return sizes;
}

TEST(ReleaseOnFreedos, KavrelFromDriveBPopsUpDialsAndIsRemoved)
{
    SKIP_WITHOUT_FREEDOS();
    std::string release = hosttest::ScratchDrive("release_freedos");
    std::string image = MakeRelease(release + "/dist");
    ASSERT_NE("", image) << "make_release.sh failed: see " << release << "/dist.log";
    PcsimModem modem(release);
    ASSERT_NE(0, modem.Port()) << modem.Log();
    FreedosSession freedos({"CHAIN.COM", "FOREGND.COM"});
    freedos.AttachDriveB(image);
    freedos.Start({"CHAIN > BEFORE.TXT", "B:KAVREL", "CHAIN > DURING.TXT", "ECHO up> UP.TXT", "FOREGND",
                   "B:KAVREL > REMOVE.TXT", "CHAIN > AFTER.TXT", "ECHO done> DONE.TXT"},
                  FreedosSession::TcpLine(modem.Port()));
    ASSERT_TRUE(freedos.WaitFile("UP.TXT", 30)) << freedos.Log() << modem.Log();
    ASSERT_TRUE(freedos.WaitText("AAAAAAAAAA", 10)) << freedos.Screen().Text();
    TextScreen program = freedos.SettledScreen();

    auto status_line = [](const TextScreen& s) { return s.Row(25).rfind("Alt-X-Exit", 0) == 0; };
    freedos.Key("alt-c");
    ASSERT_TRUE(freedos.WaitScreen(status_line, 10)) << freedos.Screen().Text();
    freedos.Key("alt-d");
    ASSERT_TRUE(freedos.WaitText("Enter Number to Dial: - ", 10)) << freedos.Screen().Text();
    freedos.Type("555-0100\r");
    ASSERT_TRUE(freedos.WaitText("Welcome to the pcsim demo host.", 15)) << freedos.Screen().Text();
    ASSERT_TRUE(freedos.WaitText("Choice: ", 10)) << freedos.Screen().Text();
    // 3 at the menu: the host says goodbye and hangs up.
    freedos.Type("3\r");
    ASSERT_TRUE(freedos.WaitText("Goodbye.", 10)) << freedos.Screen().Text();
    ASSERT_TRUE(freedos.WaitScreen(status_line, 10)) << freedos.Screen().Text();
    TextScreen terminal = freedos.SettledScreen();
    EXPECT_EQ(std::string::npos, terminal.Text().find("AAAAAAAAAA")) << terminal.Text();
    EXPECT_NE(std::string::npos, terminal.Text().find("CONNECT")) << terminal.Text();

    freedos.Key("alt-x");
    Pause(0.3);
    TextScreen back = freedos.SettledScreen();
    EXPECT_EQ(0, std::memcmp(program.cells, back.cells, sizeof program.cells)) << back.Text();
    EXPECT_EQ(program.cursor_row, back.cursor_row);
    EXPECT_EQ(program.cursor_column, back.cursor_column);
    freedos.Type("q");
    ASSERT_TRUE(freedos.WaitFile("DONE.TXT", 30)) << freedos.Screen().Text();

    EXPECT_EQ("Kavrel removed from memory\r\n", freedos.FileText("REMOVE.TXT"));
    // On FreeDOS too the copy keeps what the manual on the image says:
    // its program block and its receive buffer (and its environment).
    std::string manual = freedos.FileText("KAVREL.TXT", 'B');
    std::vector<long> kept = BlocksOf(freedos.FileText("DURING.TXT"), "KAVREL");
    ASSERT_GE(kept.size(), 2u) << freedos.FileText("DURING.TXT");
    EXPECT_EQ(ManualFigure(manual, "KAVREL.COM", 1), kept[0]);
    EXPECT_NE(kept.end(), std::find(kept.begin() + 1, kept.end(), ManualFigure(manual, "KAVREL.COM", 2)))
        << freedos.FileText("DURING.TXT");
    // Removed, it leaves the chain and the vectors as they were.
    std::string before = freedos.FileText("BEFORE.TXT");
    EXPECT_NE(std::string::npos, before.find("block ")) << before;
    EXPECT_EQ(before, freedos.FileText("AFTER.TXT"));
}

}  // namespace
