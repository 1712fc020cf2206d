// The interactive shell: each line typed at its prompt is a built-in
// command or a program on C:, and what it prints comes before a blank line
// and the next prompt, as at a DOS prompt.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/pit.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/chips/video.h"
#include "pcsim/dos/dos.h"
#include "pcsim/machine.h"
#include "tests/support/host/host_test.h"

namespace pcsim {
namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// TAIL.COM prints its command tail (the PSP's 80h), HELLOX.EXE a line from
// its own code segment; both end with 4C00h.
const unsigned char kTailCom[] = {0x8A, 0x0E, 0x80, 0x00, 0x30, 0xED, 0xBA, 0x81, 0x00, 0xBB, 0x01, 0x00,
                                  0xB4, 0x40, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
const unsigned char kHelloExe[] = {
    'M', 'Z', 56, 0, 1, 0, 0, 0, 2, 0, 0x10, 0, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x1C, 0, 0, 0,
    0, 0, 0, 0,  // header: 32 bytes
    0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21,
    'E', 'X', 'E', ' ', 'r', 'a', 'n', '\r', '\n', '$'};

class ShellTest : public ::testing::Test {
protected:
    std::unique_ptr<Machine> machine;
    std::string drive;

    void SetUp() override
    {
        drive = hosttest::ScratchDrive("shell");
        WriteFile(drive + "/README.TXT", "first line\r\nsecond line\r\n\x1Anot shown\r\n");
        WriteFile(drive + "/TAIL.COM", std::string(reinterpret_cast<const char*>(kTailCom), sizeof kTailCom));
        WriteFile(drive + "/HELLOX.EXE", std::string(reinterpret_cast<const char*>(kHelloExe), sizeof kHelloExe));
        PowerOn(false);
    }

    void PowerOn(bool upper_memory)
    {
        Settings settings;
        settings.drive_c = drive;
        settings.interactive_shell = true;
        settings.upper_memory = upper_memory;
        machine = std::make_unique<Machine>(settings);
        RunResult r = machine->RunTicks(5);
        ASSERT_TRUE(r.ok()) << r.message;
    }

    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int row = 1; row <= 25; ++row) {
            std::string text = machine->video().RowText(row);
            while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
            rows.push_back(text);
        }
        return rows;
    }

    // Types the line and gives the shell time to run it.
    RunResult Enter(const std::string& line)
    {
        machine->keyboard().Type(line + "\r");
        return machine->RunTicks(static_cast<uint32_t>(30 + line.size()));
    }
};

TEST_F(ShellTest, CommandsPrintTheirTextBeforeABlankLineAndThePrompt)
{
    struct Case {
        const char* typed;
        std::vector<std::string> shown;  // the rows after the command line, exactly
        bool ends_line = true;           // the text ends its line (a program's may not)
    };
    const Case cases[] = {
        {"VER", {"", "pcsim DOS version 5.00"}},
        {"echo  two  words", {" two  words"}},
        {"ECHO", {"ECHO is on"}},
        {"TYPE README.TXT", {"first line", "second line"}},
        {"type nosuch.txt", {"File not found - NOSUCH.TXT"}},
        {"TYPE", {"Required parameter missing"}},
        {"FROB", {"Bad command or file name"}},
        {"FROB.COM x", {"Bad command or file name"}},
        {"tail  one two", {"  one two"}, false},
        {"TAIL.COM/x", {"/x"}, false},
        {"HELLOX", {"EXE ran"}},
        {"A:", {"Invalid drive"}},
        {"DIR D:", {"Invalid drive"}},
        {"dir a:\\games", {"Invalid drive"}},
    };
    for (const auto& c : cases) {
        SetUp();
        RunResult r = Enter(c.typed);
        ASSERT_TRUE(r.ok()) << c.typed << ": " << r.message;
        std::vector<std::string> rows = Rows();
        ASSERT_EQ(rows[0], std::string("C:\\>") + c.typed);
        size_t n = c.shown.size();
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(rows[1 + i], c.shown[i]) << c.typed << ", row " << 2 + i;
        if (c.ends_line) EXPECT_EQ(rows[1 + n], "") << c.typed << ": a blank line";
        EXPECT_EQ(rows[(c.ends_line ? 2 : 1) + n], "C:\\>") << c.typed << ": the next prompt";
    }
}

TEST_F(ShellTest, EmptyLinesDriveLettersAndCls)
{
    // An empty line prompts again on the next row, without a blank line.
    ASSERT_TRUE(Enter("").ok());
    ASSERT_TRUE(Enter("  ").ok());
    ASSERT_TRUE(Enter("c:").ok());
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[0], "C:\\>");
    EXPECT_EQ(rows[1], "C:\\>");
    EXPECT_EQ(rows[2], "C:\\>c:");
    EXPECT_EQ(rows[3], "C:\\>");
    // CLS: the screen cleared, the prompt at the top.
    ASSERT_TRUE(Enter("VER").ok());
    ASSERT_TRUE(Enter("CLS").ok());
    rows = Rows();
    EXPECT_EQ(rows[0], "C:\\>");
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << "row " << i + 1;
    EXPECT_EQ(machine->video().Cursor().row, 1);
    EXPECT_EQ(machine->video().Cursor().column, 5);
}

TEST_F(ShellTest, DirListsTheDriveAndMemTheBlockChain)
{
    ASSERT_TRUE(Enter("DIR *.TXT").ok());
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[2], " Volume in drive C has no label");
    EXPECT_EQ(rows[3], " Directory of C:\\");
    EXPECT_EQ(rows[5].substr(0, 24), "README   TXT         37 ");
    EXPECT_EQ(rows[6], "        1 file(s)             37 bytes");
    EXPECT_NE(rows[7].find(" bytes free"), std::string::npos);
    ASSERT_TRUE(Enter("CLS").ok());
    ASSERT_TRUE(Enter("DIR *.BAT").ok());
    EXPECT_EQ(Rows()[5], "File not found");

    // MEM: every block of the chain, its size and its owner by name.
    ASSERT_TRUE(Enter("CLS").ok());
    ASSERT_TRUE(Enter("MEM").ok());
    rows = Rows();
    std::vector<MemoryBlock> blocks = machine->dos().MemoryBlocks();
    ASSERT_EQ(rows[2], "  Segment      Bytes  Owner");
    uint32_t free_bytes = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string& row = rows[3 + i];
        char segment[8];
        std::snprintf(segment, sizeof segment, "%04Xh", blocks[i].segment);
        EXPECT_EQ(row.substr(3, 5), segment) << row;
        EXPECT_EQ(row.substr(8, 11), std::string(11 - std::to_string(blocks[i].size * 16).size(), ' ') + std::to_string(blocks[i].size * 16)) << row;
        if (blocks[i].owner == 0) {
            EXPECT_EQ(row.substr(21), "(free)");
            free_bytes += blocks[i].size * 16u;
        } else if (blocks[i].owner == blocks[i].segment + 1) {
            EXPECT_EQ(row.substr(21), blocks[i].name);
        }
    }
    EXPECT_NE(rows[4 + blocks.size()].find(std::to_string(free_bytes) + " bytes free"), std::string::npos);
}

// MEM over a chain that a program damaged: the blocks as far as the chain
// is whole, and the prompt again.
TEST_F(ShellTest, MemOverADamagedChainListsWhatIsWholeAndEnds)
{
    std::vector<MemoryBlock> blocks = machine->dos().MemoryBlocks();
    ASSERT_GE(blocks.size(), 2u);
    const MemoryBlock last = blocks.back();
    Cpu& cpu = machine->cpu();
    struct Case {
        const char* what;
        char type;
        uint16_t size;
    };
    const Case cases[] = {
        {"the last block an 'M': nothing at A000h", 'M', last.size},
        {"a size past FFFFh", 'M', 0xFFF0},
        {"a bad signature", 'X', last.size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cpu.Write8(Linear(last.segment, 0), static_cast<uint8_t>(c.type));
        cpu.Write16(Linear(last.segment, 3), c.size);
        ASSERT_TRUE(Enter("CLS").ok());
        ASSERT_TRUE(Enter("MEM").ok());
        std::vector<std::string> rows = Rows();
        size_t listed = c.type == 'X' ? blocks.size() - 1 : blocks.size();
        ASSERT_EQ(rows[2], "  Segment      Bytes  Owner");
        char segment[8];
        std::snprintf(segment, sizeof segment, "%04Xh", blocks[listed - 1].segment);
        EXPECT_EQ(rows[2 + listed].substr(3, 5), segment);
        EXPECT_EQ(rows[3 + listed], "");
        EXPECT_NE(rows[4 + listed].find("bytes free"), std::string::npos);
        EXPECT_EQ(rows[6 + listed], "C:\\>");
    }
}

// LH (LOADHIGH): the program goes into upper memory, its blocks there, and
// the link and the strategy are the user's again afterwards; without upper
// memory, or without LH, it runs low.
TEST_F(ShellTest, LoadHighRunsTheProgramInUpperMemoryAndPutsTheLinkBack)
{
    // Stays resident with 1 KB.
    const unsigned char tsr[] = {0xB8, 0x00, 0x31, 0xBA, 0x40, 0x00, 0xCD, 0x21};
    WriteFile(drive + "/TSR.COM", std::string(reinterpret_cast<const char*>(tsr), sizeof tsr));
    struct Case { bool upper_memory; const char* line; bool high; };
    const Case cases[] = {
        {true, "LH TSR", true},
        {true, "loadhigh tsr.com", true},
        {true, "TSR", false},
        {false, "LH TSR", false},
    };
    for (const Case& c : cases) {
        PowerOn(c.upper_memory);
        ASSERT_TRUE(Enter(c.line).ok()) << c.line;
        ASSERT_EQ(1u, machine->dos().Programs().size()) << c.line;
        const ProgramRun& run = machine->dos().Programs()[0];
        EXPECT_TRUE(run.resident) << c.line;
        EXPECT_EQ(c.high, run.psp > 0xA000) << c.line << ": PSP " << std::hex << run.psp;
        // Its environment went up with it.
        for (const MemoryBlock& b : machine->dos().MemoryBlocks())
            if (b.owner == run.psp) EXPECT_EQ(c.high, b.segment > 0xA000) << c.line;
        EXPECT_FALSE(machine->dos().UpperMemoryLinked()) << c.line;
        EXPECT_EQ(0, machine->dos().AllocationStrategy()) << c.line;
    }
    // MEM lists upper memory too, unlinked as it is.
    PowerOn(true);
    ASSERT_TRUE(Enter("LH TSR").ok());
    ASSERT_TRUE(Enter("MEM").ok());
    std::string shown;
    for (const std::string& row : Rows()) shown += row + "\n";
    EXPECT_NE(std::string::npos, shown.find("9FFFh")) << shown;
    EXPECT_NE(std::string::npos, shown.find("D000h")) << shown;
    // LH alone.
    PowerOn(true);
    ASSERT_TRUE(Enter("LH").ok());
    EXPECT_NE(std::string::npos, machine->video().RowText(2).find("Required parameter missing"));
}

TEST_F(ShellTest, ExitStopsTheMachineAndLongTextComesInPieces)
{
    // A file longer than one piece of the shell's output buffer, whole.
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + " of a file longer than the output buffer\r\n";
    WriteFile(drive + "/LONG.TXT", text);
    ASSERT_TRUE(Enter("TYPE LONG.TXT").ok());
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[22], "line 59 of a file longer than the output buffer");
    EXPECT_EQ(rows[21], "line 58 of a file longer than the output buffer");
    EXPECT_EQ(rows[0], "line 37 of a file longer than the output buffer");
    EXPECT_FALSE(machine->dos().ShellExited());
    machine->keyboard().Type("EXIT\r");
    RunResult r = machine->Run();
    EXPECT_EQ(r.kind, RunResult::Kind::Finished) << r.message;
    EXPECT_TRUE(machine->dos().ShellExited());
}

// Keys pasted far faster than the line takes them: DOS beeps at the full
// line, the BIOS's 15-key buffer fills, and each key that finds it full is
// beeped and dropped.  Nothing else changes: the shell's handles are whole
// and the next command's text still goes to the screen.
TEST_F(ShellTest, APasteLongerThanTheLineBeepsAndDropsTheRest)
{
    machine->keyboard().Type("ECHO " + std::string(250, 'x') + "\r");
    ASSERT_TRUE(machine->RunTicks(700).ok());
    size_t tones = machine->pit().Tones().size();
    EXPECT_GT(tones, 10u);
    uint32_t psp = static_cast<uint32_t>(machine->dos().ShellPsp()) << 4;
    std::vector<uint8_t> handles;
    for (uint32_t i = 0; i < 20; ++i) handles.push_back(machine->cpu().Read8(psp + 0x18 + i));
    std::vector<uint8_t> whole = {1, 1, 1, 0, 2};
    whole.resize(20, 0xFF);
    EXPECT_EQ(handles, whole);
    // The paste's own Enter found the buffer full too: the line waits for one.
    ASSERT_TRUE(Enter("").ok());
    ASSERT_TRUE(Enter("VER").ok());
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[3], std::string(42, 'x')) << "ECHO's text, its 122 characters over two rows";
    EXPECT_EQ(rows[7], "pcsim DOS version 5.00");
    EXPECT_EQ(machine->serial_peer(0)->Received().size(), 0u) << "nothing reaches COM1";
}

}  // namespace
}  // namespace pcsim
