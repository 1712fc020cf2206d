// The emulated DOS against what DOS does.  Each test runs small .COM
// programs (dos/programs/*.S) through the shell in one machine; the programs
// show their registers at the probe port, recorded here with DOS's state.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/chips/keyboard.h"
#include "pcsim/machine.h"
#include "tests/pcsim/dos/guest/programs/calls_steps.h"
#include "tests/support/guest/test_ports.h"
#include "tests/support/host/host_test.h"

namespace pcsim {
namespace {

namespace fs = std::filesystem;

struct Probe {
    uint16_t ax, bx, cx, dx, si, di, sp, cs, ds, es, ss;
    bool cf, zf;
    uint8_t indos;
    uint16_t psp;
    uint64_t tick;
    int step;  // the step named before the probe (PROBE_AS), 0 when none
};

class DosTest : public ::testing::Test {
protected:
    Settings settings;
    std::unique_ptr<Machine> machine;
    fs::path drive;
    std::vector<Probe> probes;
    int next_step = 0;
    std::function<void()> on_probe;  // runs at each probe, while the program is there

    void SetUp() override
    {
        drive = hosttest::ScratchDrive("pcsim_dos");
        settings.drive_c = drive.string();
        settings.instruction_limit = 200'000'000;
    }

    Cpu& cpu() { return machine->cpu(); }
    Dos& dos() { return machine->dos(); }

    void PowerOn()
    {
        machine = std::make_unique<Machine>(settings);
        cpu().MapPort(TEST_PORT_PROBE, nullptr, [this](uint16_t, uint8_t) {
            Cpu& c = cpu();
            probes.push_back({c.Get(Reg::AX), c.Get(Reg::BX), c.Get(Reg::CX), c.Get(Reg::DX), c.Get(Reg::SI),
                              c.Get(Reg::DI), c.Get(Reg::SP), c.Get(Reg::CS), c.Get(Reg::DS), c.Get(Reg::ES),
                              c.Get(Reg::SS), c.Flag(flag::CF), c.Flag(flag::ZF), dos().InDos(), dos().CurrentPsp(),
                              machine->Ticks(), next_step});
            next_step = 0;
            if (on_probe) on_probe();
        });
        cpu().MapPort(TEST_PORT_PROBE_STEP, nullptr, [this](uint16_t, uint8_t step) { next_step = step; });
    }

    void Queue(const std::vector<std::string>& programs)
    {
        if (!machine) PowerOn();
        for (auto& p : programs) dos().AddProgram(std::string(PCSIM_DOS_PROGRAMS) + "/" + p);
    }

    RunResult Run(const std::vector<std::string>& programs)
    {
        Queue(programs);
        RunResult r = machine->Run();
        EXPECT_TRUE(r.ok()) << r.message;
        return r;
    }

    void WriteHostFile(const std::string& name, const std::string& content)
    {
        std::ofstream(drive / name, std::ios::binary) << content;
    }

    // The probe of a named step; a step that never came fails the test.
    const Probe& Step(int step)
    {
        for (const Probe& p : probes)
            if (p.step == step) return p;
        ADD_FAILURE() << "no probe of step " << step;
        static const Probe none{};
        return none;
    }

    std::string Text(uint16_t seg, uint16_t off, size_t max = 128)
    {
        return cpu().ReadAsciiz(Linear(seg, off), static_cast<uint32_t>(max));
    }
};

// ---------------------------------------------------------------------------

TEST_F(DosTest, CallsGiveDosResultsAndErrorCodes)
{
    WriteHostFile("DATA.TXT", "0123456789");
    WriteHostFile("READONLY.TXT", "r");
    fs::permissions(drive / "READONLY.TXT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directory(drive / "SUBDIR");
    Run({"CALLS.COM"});
    ASSERT_EQ(36u, probes.size());

    struct Case {
        int step;
        const char* what;
        std::optional<bool> cf;
        std::optional<uint16_t> ax;
    };
    const Case cases[] = {
        {CALL_OPEN_MISSING, "open a missing file", true, 2},
        {CALL_OPEN_MISSING_DIR, "open in a missing directory", true, 3},
        {CALL_OPEN_READ_ONLY_FOR_WRITING, "open a read-only file for writing", true, 5},
        {CALL_OPEN_DIRECTORY, "open a directory", true, 5},
        {CALL_OPEN_BAD_ACCESS, "open with a bad access code", true, 12},
        {CALL_OPEN_TO_READ, "open to read (first free handle)", false, 5},
        {CALL_READ_4, "read 4 bytes", false, 4},
        {CALL_SEEK_BAD_MODE, "seek with a bad mode", true, 1},
        {CALL_SEEK_END, "seek to the end", false, 10},
        {CALL_WRITE_READ_ONLY_HANDLE, "write through a read-only handle", true, 5},
        {CALL_CLOSE, "close", false, {}},
        {CALL_CLOSE_AGAIN, "close a closed handle", true, 6},
        {CALL_ALLOCATE_TOO_MUCH, "allocate more than there is", true, 8},
        {CALL_ALLOCATE_16, "allocate 16 paragraphs", false, {}},
        {CALL_GROW_PAST_ALL, "grow a block past the free memory", true, 8},
        {CALL_SHRINK_AGAIN, "shrink it again", false, {}},
        {CALL_FREE_BLOCK, "free it", false, {}},
        {CALL_FREE_NO_BLOCK, "free a segment that is no block", true, 9},
        {CALL_DELETE_READ_ONLY, "delete a read-only file", true, 5},
        {CALL_DELETE_MISSING, "delete a missing file", true, 2},
        {CALL_CREATE_OVER_READ_ONLY, "create over a read-only file", true, 5},
        {CALL_ATTRIBUTES, "get attributes", false, {}},
        {CALL_MAKE_FILE_DIRECTORY, "give a file the directory attribute", true, 5},
        {CALL_CHDIR_MISSING, "change to a missing directory", true, 3},
        {CALL_FREE_SPACE_A, "free space of a drive that is not there", {}, 0xFFFF},
        {CALL_OPEN_AGAIN, "open again", false, 5},
        {CALL_CHDIR, "change directory", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Probe& p = Step(c.step);
        if (c.cf) {
            EXPECT_EQ(*c.cf, p.cf);
        }
        if (c.ax) {
            EXPECT_EQ(*c.ax, p.ax);
        }
    }
    EXPECT_EQ(0x0005, Step(CALL_VERSION).ax);                        // 5.0
    EXPECT_EQ(0x02, Step(CALL_CURRENT_DRIVE).ax & 0xFF);             // C:
    EXPECT_EQ(0, Step(CALL_SEEK_END).dx);
    EXPECT_EQ(0x21, Step(CALL_ATTRIBUTES).cx);                       // read-only, archive
    const Probe& too_much = Step(CALL_ALLOCATE_TOO_MUCH);
    EXPECT_GE(too_much.bx, 0x8000);                                  // the largest free block
    EXPECT_EQ(too_much.bx, Step(CALL_GROW_PAST_ALL).bx);             // the block takes everything it can reach
    const Probe& extended = Step(CALL_EXTENDED_ERROR);
    EXPECT_EQ(3, extended.ax);                                       // extended error: path not found,
    EXPECT_EQ(0x0803, extended.bx);                                  // class "not found", action "user",
    EXPECT_EQ(0x02, extended.cx >> 8);                               // locus "block device"
    EXPECT_EQ(0x00, Step(CALL_NO_SUCH_FUNCTION).ax & 0xFF);          // unknown function
    const Probe& space = Step(CALL_FREE_SPACE_CURRENT);
    EXPECT_EQ(32u << 20, static_cast<uint32_t>(space.ax) * space.bx * space.cx);
    EXPECT_EQ(0x80D3, Step(CALL_DEVICE_INFO_STDOUT).dx);             // CON: device, stdin, stdout, special
    EXPECT_EQ(0x0042, Step(CALL_DEVICE_INFO_FILE).dx);               // a file on C:, not written
    const Probe& cwd = Step(CALL_CURRENT_DIRECTORY);
    EXPECT_EQ("SUBDIR", Text(cwd.ds, cwd.si));
    EXPECT_EQ(0, Step(CALL_BREAK_FLAG).dx & 0xFF);                   // Ctrl-C checking off
    EXPECT_EQ("0123", Text(Step(CALL_READ_4).ds, Step(CALL_READ_4).dx, 4));
    ASSERT_EQ(1u, dos().Programs().size());
    EXPECT_EQ(7, dos().Programs()[0].exit_code);
    EXPECT_EQ(0, dos().Programs()[0].exit_type);
}

// Creating a file where the host will not write: Access denied, as DOS
// answers for a directory it cannot add to; a directory that is not there
// is Path not found.  The directory is made immutable (which binds root
// too); where the host cannot do that the case is skipped.
TEST_F(DosTest, CreateWhereTheHostWillNotWriteIsAccessDenied)
{
    // mov ah,3Ch; xor cx,cx; mov dx,name; int 21h; jc +2; xor ax,ax;
    // mov ah,4Ch; int 21h: the exit code is the error (0: created).
    auto program = [](const std::string& name) {
        std::string code = {'\xB4', '\x3C', '\x31', '\xC9', '\xBA', '\x11', '\x01', '\xCD', '\x21',
                            '\x72', '\x02', '\x31', '\xC0', '\xB4', '\x4C', '\xCD', '\x21'};
        return code + name + '\0';
    };
    fs::create_directory(drive / "LOCKED");
    if (std::system(("chattr +i '" + (drive / "LOCKED").string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the host cannot make a directory immutable here";
    WriteHostFile("LOCKED.COM", program("LOCKED\\NEW.TXT"));
    WriteHostFile("MISSING.COM", program("NOWHERE\\NEW.TXT"));
    PowerOn();
    dos().AddProgram((drive / "LOCKED.COM").string());
    dos().AddProgram((drive / "MISSING.COM").string());
    RunResult r = machine->Run();
    std::system(("chattr -i '" + (drive / "LOCKED").string() + "'").c_str());
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(dos().Programs().size(), 2u);
    EXPECT_EQ(dos().Programs()[0].exit_code, 5) << "Access denied";
    EXPECT_EQ(dos().Programs()[1].exit_code, 3) << "Path not found";
}

TEST_F(DosTest, DirectoriesRenamesDuplicatesAndNames)
{
    WriteHostFile("longname.tex", "cut to 8.3");
    Run({"FILES.COM"});
    ASSERT_EQ(16u, probes.size());
    struct Case {
        int index;
        const char* what;
        bool cf;
        std::optional<uint16_t> ax;
    };
    const Case cases[] = {
        {0, "make a directory", false, {}},
        {1, "make it again", true, 5},
        {2, "create new", false, 5},
        {3, "create new over an existing file", true, 80},
        {4, "duplicate a handle", false, 6},
        {5, "write through the copy", false, 5},
        {6, "close the copy", false, {}},
        {7, "the original shares the position", false, 5},
        {8, "rename into a directory", false, {}},
        {9, "open a long name, cut to 8.3", false, 5},
        {10, "remove a directory that is not empty", true, 5},
        {11, "delete", false, {}},
        {12, "remove the empty directory", false, {}},
        {13, "open a device by name", false, 6},
        {15, "find with wildcards", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.cf, probes[c.index].cf);
        if (c.ax) {
            EXPECT_EQ(*c.ax, probes[c.index].ax);
        }
    }
    EXPECT_EQ(0x8084, probes[14].dx);           // NUL: a device, the null device bit
    EXPECT_FALSE(fs::exists(drive / "NEWDIR"));
    EXPECT_FALSE(fs::exists(drive / "NEW.TXT"));
}

TEST_F(DosTest, VersionFollowsTheSetting)
{
    settings.dos_major = 3;
    settings.dos_minor = 30;
    WriteHostFile("DATA.TXT", "0123456789");
    Run({"CALLS.COM"});
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(0x1E03, probes[0].ax);
}

TEST_F(DosTest, ComProgramStartsWithItsPspStackAndEnvironment)
{
    bool checked = false;
    on_probe = [&] {
        checked = true;
        Cpu& c = cpu();
        uint16_t psp = dos().CurrentPsp();
        EXPECT_EQ(psp, c.Get(Reg::CS));
        EXPECT_EQ(psp, c.Get(Reg::DS));
        EXPECT_EQ(psp, c.Get(Reg::ES));
        EXPECT_EQ(psp, c.Get(Reg::SS));
        EXPECT_EQ(0x0100, c.Get(Reg::IP));              // the probe is the first instruction
        EXPECT_EQ(0xFFFE, c.Get(Reg::SP));
        EXPECT_EQ(0, c.Read16(Linear(psp, 0xFFFE)));    // a zero word to return to
        EXPECT_EQ(0x20CD, c.Read16(Linear(psp, 0)));   // INT 20h
        EXPECT_EQ(dos().ShellPsp(), c.Read16(Linear(psp, 0x16)));  // parent
        const uint8_t jft[6] = {1, 1, 1, 0, 2, 0xFF};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(jft[i], c.Read8(Linear(psp, static_cast<uint16_t>(0x18 + i)))) << i;
        EXPECT_EQ(20, c.Read16(Linear(psp, 0x32)));
        EXPECT_EQ(Linear(psp, 0x18), Linear(c.Read16(Linear(psp, 0x36)), c.Read16(Linear(psp, 0x34))));
        EXPECT_EQ(0xCB21CDu, c.Read32(Linear(psp, 0x50)) & 0xFFFFFF);  // INT 21h / RETF
        EXPECT_EQ(0x0D00, c.Read16(Linear(psp, 0x80)));                 // empty tail
        // The terminate address is the shell's way back, also in int 22h.
        EXPECT_EQ(c.Read32(0x22 * 4), c.Read32(Linear(psp, 0x0A)));
        EXPECT_EQ(dos().KernelSegment(), c.Read16(Linear(psp, 0x0C)));
        // The block and the environment belong to the program; the block
        // reaches the top of memory, as PSP:2 says, and carries its name.
        uint16_t env = c.Read16(Linear(psp, 0x2C));
        EXPECT_EQ(psp, c.Read16(Linear(static_cast<uint16_t>(psp - 1), 1)));
        EXPECT_EQ(psp, c.Read16(Linear(static_cast<uint16_t>(env - 1), 1)));
        EXPECT_EQ(0xA000, c.Read16(Linear(psp, 2)));
        EXPECT_EQ("PSP", Text(static_cast<uint16_t>(psp - 1), 8, 8));
        // Environment: the strings, an empty one, the word 1 and the full name.
        EXPECT_EQ("COMSPEC=C:\\COMMAND.COM", Text(env, 0));
        uint32_t at = Linear(env, 0);
        while (c.Read16(at) != 0) ++at;
        EXPECT_EQ(1, c.Read16(at + 2));
        EXPECT_EQ("C:\\PSP.COM", c.ReadAsciiz(at + 4, 64));
    };
    Run({"PSP.COM"});
    EXPECT_TRUE(checked);
    // int 20h ended it with code 0 and everything it had went back.
    uint16_t psp = dos().Programs()[0].psp;
    EXPECT_EQ(0, dos().Programs()[0].exit_code);
    EXPECT_TRUE(dos().Programs()[0].finished);
    for (const MemoryBlock& b : dos().MemoryBlocks()) EXPECT_NE(psp, b.owner) << std::hex << b.segment;
}

TEST_F(DosTest, ProgramStartsAChildAndGetsItsExitCode)
{
    fs::copy_file(std::string(PCSIM_DOS_PROGRAMS) + "/PSP.COM", drive / "CHILD.COM");
    uint16_t child_parent = 0, tail_length = 0;
    std::string tail;
    on_probe = [&] {
        if (probes.size() != 1) return;
        uint16_t psp = dos().CurrentPsp();
        child_parent = cpu().Read16(Linear(psp, 0x16));
        tail_length = cpu().Read8(Linear(psp, 0x80));
        tail = cpu().ReadAsciiz(Linear(psp, 0x81), 4);
    };
    Run({"EXEC.COM"});
    ASSERT_EQ(4u, probes.size());
    const auto& runs = dos().Programs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ("C:\\CHILD.COM", runs[1].dos_name);
    EXPECT_EQ(runs[0].psp, child_parent);
    EXPECT_EQ(3, tail_length);
    EXPECT_EQ(" /X\r", tail);
    EXPECT_FALSE(probes[1].cf);                 // 4Bh came back ...
    EXPECT_EQ(probes[1].di, probes[1].sp);      // ... with the caller's stack
    EXPECT_EQ(0x0000, probes[2].ax);            // normal end, code 0
    EXPECT_TRUE(probes[3].cf);
    EXPECT_EQ(2, probes[3].ax);
    EXPECT_TRUE(runs[1].finished);
    EXPECT_EQ(0, runs[0].exit_code);
}

TEST_F(DosTest, ShellIdlesAtItsPromptAndRunsProgramsAddedLater)
{
    Run({"PSP.COM"});
    EXPECT_EQ(1u, probes.size());
    RunResult idle = machine->RunTicks(20);
    EXPECT_TRUE(idle.ok()) << idle.message;
    EXPECT_EQ(dos().ShellPsp(), dos().CurrentPsp());
    EXPECT_EQ(1, dos().InDos());                // inside function 0Ah
    Run({"AFTER.COM"});
    EXPECT_EQ(3u, probes.size());
    EXPECT_TRUE(dos().AllProgramsDone());
}

TEST_F(DosTest, ExeProgramIsRelocatedAndStartsWhereItsHeaderSays)
{
    // Two header paragraphs, one relocation (the word at offset 1 of the
    // code), then: mov ax,0001h (a segment: relocated) / out E3h / mov
    // ax,4C03h / int 21h.
    std::vector<uint8_t> exe(0x20, 0);
    const uint8_t code[] = {0xB8, 0x01, 0x00, 0xE6, 0xE3, 0xB8, 0x03, 0x4C, 0xCD, 0x21};
    exe.insert(exe.end(), code, code + sizeof code);
    auto put = [&](size_t at, uint16_t v) { exe[at] = static_cast<uint8_t>(v); exe[at + 1] = static_cast<uint8_t>(v >> 8); };
    put(0x00, 0x5A4D);
    put(0x02, static_cast<uint16_t>(exe.size() % 512));
    put(0x04, 1);             // pages
    put(0x06, 1);             // relocations
    put(0x08, 2);             // header paragraphs
    put(0x0A, 0x20);          // at least 20h paragraphs more
    put(0x0C, 0x40);          // at most 40h
    put(0x0E, 0x0001);        // SS, relative
    put(0x10, 0x0100);        // SP
    put(0x14, 0x0000);        // IP
    put(0x16, 0x0000);        // CS, relative
    put(0x18, 0x1C);          // relocation table
    put(0x1C, 0x0001);        // offset 1 ...
    put(0x1E, 0x0000);        // ... of segment 0
    std::string host = (drive / "PROG.EXE").string();
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    PowerOn();
    dos().AddProgram(host);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(1u, probes.size());
    uint16_t psp = dos().Programs()[0].psp;
    uint16_t load = static_cast<uint16_t>(psp + 0x10);
    EXPECT_EQ(load + 1, probes[0].ax);
    EXPECT_EQ(load, probes[0].cs);
    EXPECT_EQ(load + 1, probes[0].ss);
    EXPECT_EQ(0x0100, probes[0].sp);
    EXPECT_EQ(psp, probes[0].ds);
    EXPECT_EQ(psp, probes[0].es);
    EXPECT_EQ(3, dos().Programs()[0].exit_code);
}

TEST_F(DosTest, MemoryChainStartsAtListOfListsAndEndsWithZ)
{
    PowerOn();
    std::vector<MemoryBlock> blocks = dos().MemoryBlocks();
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(dos().FirstMcb(), blocks[0].segment);
    EXPECT_EQ('Z', blocks.back().type);
    uint32_t end = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i + 1 < blocks.size()) {
            EXPECT_EQ('M', blocks[i].type);
            EXPECT_EQ(blocks[i + 1].segment, blocks[i].segment + blocks[i].size + 1);
        }
        end = blocks[i].segment + blocks[i].size + 1u;
    }
    EXPECT_EQ(0xA000u, end);
    EXPECT_EQ(dos().ShellPsp(), blocks[0].owner);
    EXPECT_EQ("COMMAND", blocks[0].name);
}

TEST_F(DosTest, FreedNeighboursAreJoinedWhenMemoryIsAllocated)
{
    Run({"MERGE.COM"});
    ASSERT_EQ(3u, probes.size());
    EXPECT_EQ(probes[0].ax + 0x11, probes[1].ax);   // B follows A
    EXPECT_FALSE(probes[2].cf);
    EXPECT_EQ(probes[0].ax, probes[2].ax);          // first fit: the joined block
}

TEST_F(DosTest, AllocationStrategies)
{
    Run({"STRATEGY.COM"});
    ASSERT_EQ(11u, probes.size());
    uint16_t a = probes[0].ax, b = probes[2].ax;
    EXPECT_EQ(b, probes[5].ax);                  // best fit: the 10h hole
    EXPECT_EQ(0xA000 - 8, probes[7].ax);         // last fit: the top of memory
    EXPECT_EQ(2, probes[8].ax);
    EXPECT_EQ(a, probes[10].ax);                 // first fit: the lowest hole
}

// DOS 5 with upper memory: conventional memory ends at 9FFFh, where a block
// of DOS's shuts out the adapters' memory and leads on to the upper block
// at D000h; unlinked, the chain ends below it.
TEST_F(DosTest, UpperMemoryLiesBeyondTheAdaptersAndIsLinkedOnRequest)
{
    settings.upper_memory = true;
    PowerOn();
    EXPECT_EQ(0x9FFF, cpu().Read16(dos().ListOfLists() + 0x66));
    std::vector<MemoryBlock> blocks = dos().MemoryBlocks();
    ASSERT_GE(blocks.size(), 4u);
    const MemoryBlock& low_end = blocks[blocks.size() - 3];
    const MemoryBlock& system = blocks[blocks.size() - 2];
    const MemoryBlock& upper = blocks.back();
    EXPECT_EQ('Z', low_end.type) << "not linked at power-on";
    EXPECT_EQ(0x9FFFu, low_end.segment + low_end.size + 1u);
    EXPECT_EQ(0x9FFF, system.segment);
    EXPECT_EQ('M', system.type);
    EXPECT_EQ(8, system.owner);
    EXPECT_EQ("SC", system.name);
    EXPECT_EQ(0xD000, upper.segment);
    EXPECT_EQ('Z', upper.type);
    EXPECT_EQ(0, upper.owner);
    EXPECT_EQ(0xF000u, upper.segment + upper.size + 1u);

    Run({"UPPER.COM"});
    ASSERT_EQ(17u, probes.size());
    EXPECT_EQ(0, probes[0].ax & 0xFF);
    EXPECT_FALSE(probes[1].cf);
    EXPECT_LT(probes[2].ax, 0x9FFF) << "unlinked, upper memory is not looked at";
    EXPECT_FALSE(probes[3].cf);
    EXPECT_EQ(1, probes[4].ax & 0xFF);
    EXPECT_EQ(0xD001, probes[5].ax);
    EXPECT_TRUE(probes[7].cf);
    EXPECT_EQ(8, probes[7].ax);
    EXPECT_EQ(0xF000 - 0xD011 - 1, probes[7].bx) << "the largest upper block";
    EXPECT_FALSE(probes[9].cf);
    EXPECT_LT(probes[9].ax, 0x9FFF);
    EXPECT_FALSE(probes[10].cf);
    EXPECT_EQ(0, probes[11].ax & 0xFF);
    EXPECT_FALSE(probes[12].cf) << "an upper block is freed whatever the link";
    for (int step : {13, 14, 15}) {
        EXPECT_TRUE(probes[step].cf) << step;
        EXPECT_EQ(1, probes[step].ax) << step;
    }
    EXPECT_EQ(0, probes[16].ax);
    // The program's blocks went at its end, the upper one too.
    uint16_t psp = dos().Programs()[0].psp;
    for (const MemoryBlock& b : dos().MemoryBlocks()) EXPECT_NE(psp, b.owner) << std::hex << b.segment;
}

// A damaged upper chain counts while upper memory is not linked too: a
// free block whose size runs round past FFFFh must not be taken into the
// block before it (the walk would go round it for ever).
TEST_F(DosTest, DamagedUpperMemoryAnswersError7WhileUnlinked)
{
    settings.upper_memory = true;
    Run({"UPPERBAD.COM"});
    ASSERT_EQ(7u, probes.size());
    EXPECT_EQ(0xD001, probes[2].ax);
    for (int step : {4, 5}) {
        EXPECT_TRUE(probes[step].cf) << step;
        EXPECT_EQ(7, probes[step].ax) << step;
    }
    EXPECT_FALSE(probes[6].cf) << "repaired, the block grows";
    ASSERT_EQ(1u, dos().Programs().size());
    EXPECT_TRUE(dos().Programs()[0].finished);
    std::vector<MemoryBlock> blocks = dos().MemoryBlocks();
    auto a = std::find_if(blocks.begin(), blocks.end(), [](const MemoryBlock& b) { return b.segment == 0xD000; });
    ASSERT_NE(blocks.end(), a);
    EXPECT_EQ(0x20, a->size);
    EXPECT_EQ(0, a->owner) << "freed at the program's end";
}

// Upper memory asked for before DOS 5, or DOS 5 without it: 5803h is an
// invalid function and memory ends at 640 KB.
TEST_F(DosTest, WithoutUpperMemoryTheLinkCannotBeMade)
{
    struct Case { uint8_t major, minor; bool upper_memory; };
    for (Case c : {Case{5, 0, false}, Case{3, 30, true}}) {
        probes.clear();
        settings.dos_major = c.major;
        settings.dos_minor = c.minor;
        settings.upper_memory = c.upper_memory;
        machine.reset();
        Run({"UPPER.COM"});
        ASSERT_EQ(17u, probes.size());
        EXPECT_TRUE(probes[3].cf) << int(c.major);
        EXPECT_EQ(1, probes[3].ax) << int(c.major);
        EXPECT_LT(probes[5].ax, 0x9FFF) << int(c.major);
        const MemoryBlock last = dos().MemoryBlocks().back();
        EXPECT_EQ(0xA000u, last.segment + last.size + 1u) << int(c.major);
    }
}

TEST_F(DosTest, IdleInterruptRunsWhileWaitingForAKeyWithInDosSet)
{
    PowerOn();
    machine->keyboard().At(40);
    machine->keyboard().Type("x");
    Run({"WAITKEY.COM"});
    ASSERT_EQ(2u, probes.size());
    EXPECT_EQ(0, probes[0].indos);            // between calls
    EXPECT_EQ('x', probes[1].ax & 0xFF);
    EXPECT_GE(probes[1].bx, 40);              // many idle calls in 40 ticks ...
    EXPECT_EQ(1, probes[1].cx & 0xFF);        // ... each with InDOS 1
    EXPECT_GE(probes[1].tick, 40u);           // the key ended the wait
    EXPECT_EQ(0, probes[1].indos);
    EXPECT_EQ("x", dos().Programs()[0].output);  // echoed
}

TEST_F(DosTest, IdleInterruptStillRunsAfterCallsFromTheTimerHandler)
{
    // DOS calls made from int 1Ch while the program halts leave nothing
    // behind that keeps a later key wait from issuing int 28h.
    PowerOn();
    machine->keyboard().At(100);
    machine->keyboard().Type("y");
    Run({"TICKCALL.COM"});
    ASSERT_EQ(2u, probes.size());
    EXPECT_EQ(8, probes[0].bx);        // the handler's calls
    EXPECT_EQ(0, probes[0].indos);
    EXPECT_EQ('y', probes[1].ax & 0xFF);
    EXPECT_GE(probes[1].tick, 100u);
    EXPECT_GE(probes[1].bx, 10);       // idle calls through the wait
    EXPECT_EQ(0, probes[1].indos);
}

TEST_F(DosTest, CharacterOutputFollowsARedirectedStandardOutput)
{
    PowerOn();
    machine->keyboard().At(20);
    machine->keyboard().Type("k");
    Run({"REDIROUT.COM"});
    ASSERT_EQ(3u, probes.size());
    EXPECT_FALSE(probes[0].cf);
    EXPECT_EQ('k', probes[1].ax & 0xFF);
    EXPECT_FALSE(probes[2].cf);
    std::ifstream in(drive / "OUT.TXT", std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("Abcdk", written);                     // 02h, 09h, 06h, the echo of 01h
    EXPECT_EQ("ok", dos().Programs()[0].output);     // the console had only what came after
    EXPECT_EQ('o', cpu().Read8(0xB8000 + 2 * (80 * cpu().Read8(0x451) + cpu().Read8(0x450) - 2)));
}

TEST_F(DosTest, CharacterInputFollowsARedirectedStandardInput)
{
    WriteHostFile("IN.TXT", "xyab\bc\r");
    Run({"REDIRIN.COM"});
    ASSERT_EQ(6u, probes.size());
    EXPECT_FALSE(probes[0].cf);
    EXPECT_EQ('x', probes[1].ax & 0xFF);
    EXPECT_EQ('y', probes[2].ax & 0xFF);
    EXPECT_EQ(2, probes[3].bx & 0xFF);               // "ac": the backspace edited it
    EXPECT_EQ(0x6361, probes[3].cx);
    EXPECT_EQ(0x00, probes[4].ax & 0xFF);            // the file is read to its end
    EXPECT_FALSE(probes[5].cf);
    EXPECT_EQ("yab\b \bc\r", dos().Programs()[0].output);  // the echoes of 01h and 0Ah
}

TEST_F(DosTest, RawConsoleHandlesSkipCtrlCAndLineEditing)
{
    PowerOn();
    machine->keyboard().At(10);
    machine->keyboard().Press("Ctrl-C");
    machine->keyboard().At(30);
    machine->keyboard().Type("a\rb");
    Run({"RAWCON.COM"});
    ASSERT_EQ(3u, probes.size());
    EXPECT_EQ(2, probes[0].ax);                   // written, the Ctrl-C left alone
    EXPECT_EQ(0x03, probes[1].ax & 0xFF);
    EXPECT_EQ(3, probes[2].ax);                   // three keys, not a line
    EXPECT_EQ(0x0D61, probes[2].bx);
    EXPECT_EQ('b', probes[2].cx & 0xFF);
    EXPECT_EQ("ok", dos().Programs()[0].output);  // no echo
}

TEST_F(DosTest, InDosStaysSetThroughASlowDiskCall)
{
    settings.disk_busy_ticks = 6;
    WriteHostFile("DATA.TXT", "0123456789");
    PowerOn();
    std::vector<std::pair<uint64_t, uint8_t>> samples;
    for (uint64_t t = 1; t < 100; ++t) machine->AtTick(t, [&, t] { samples.emplace_back(t, dos().InDos()); });
    Run({"BUSY.COM"});
    ASSERT_EQ(2u, probes.size());
    EXPECT_FALSE(probes[1].cf);
    EXPECT_EQ(0, probes[0].indos);
    EXPECT_EQ(0, probes[1].indos);
    EXPECT_GE(probes[1].tick - probes[0].tick, 6u);
    int inside = 0;
    for (auto& [tick, indos] : samples) {
        if (tick > probes[0].tick && tick < probes[1].tick) {
            EXPECT_EQ(1, indos) << "tick " << tick;
            ++inside;
        }
    }
    EXPECT_GE(inside, 4);
}

TEST_F(DosTest, ResidentProgramKeepsItsBlockAndHandlesWhileTheNextRuns)
{
    WriteHostFile("DATA.TXT", "0123456789");
    Run({"TSR.COM", "AFTER.COM"});
    ASSERT_EQ(3u, probes.size());
    const ProgramRun& tsr = dos().Programs()[0];
    EXPECT_TRUE(tsr.resident);
    EXPECT_EQ(3, tsr.exit_type);
    EXPECT_EQ(5, tsr.exit_code);
    EXPECT_EQ(5, probes[0].ax);               // its handle
    // Its block: 20h paragraphs, owned by its PSP; the next program went
    // above it.
    bool found = false;
    for (const MemoryBlock& b : dos().MemoryBlocks()) {
        if (b.segment == tsr.psp - 1) {
            found = true;
            EXPECT_EQ(tsr.psp, b.owner);
            EXPECT_EQ(0x20, b.size);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_GT(probes[1].bx, tsr.psp);
    EXPECT_EQ(0, dos().Programs()[1].exit_code);
    // The handle is still open: its job file table entry names a system
    // file table entry that is in use.
    uint8_t index = cpu().Read8(Linear(tsr.psp, 0x18 + 5));
    ASSERT_NE(0xFF, index);
    // The system file table, reached as a program reaches it: through the
    // list of lists (52h), whose word before is the first memory block.
    uint32_t lol = Linear(probes[2].es, probes[2].bx);
    EXPECT_EQ(dos().FirstMcb(), cpu().Read16(lol - 2));
    uint32_t sft = Linear(cpu().Read16(lol + 6), cpu().Read16(lol + 4));
    ASSERT_GT(cpu().Read16(sft + 4), index);
    uint32_t entry = sft + 6 + index * 0x3Bu;
    EXPECT_EQ(1, cpu().Read16(entry));                    // one reference
    EXPECT_EQ(tsr.psp, cpu().Read16(entry + 0x31));       // opened by it
    EXPECT_EQ("DATA    TXT", cpu().ReadAsciiz(entry + 0x20, 11));
}

TEST_F(DosTest, WriteOnAFullDiskComesUpShort)
{
    settings.disk_free_bytes = 100;
    Run({"DISKFULL.COM"});
    ASSERT_EQ(6u, probes.size());
    EXPECT_FALSE(probes[0].cf);
    EXPECT_FALSE(probes[1].cf);
    EXPECT_EQ(100, probes[1].ax);             // only what fits
    EXPECT_FALSE(probes[2].cf);
    EXPECT_EQ(0, probes[2].ax);               // nothing more
    EXPECT_FALSE(probes[4].cf);               // the write of nothing ...
    EXPECT_EQ(60, probes[5].ax);              // ... gave 60 bytes back
    EXPECT_EQ(100u, fs::file_size(drive / "FULL.TXT"));
}

// A disk with nearly 4 GB free: a delete gives its bytes back, and the
// free space stays at the most 32 bits can count instead of wrapping round
// to a nearly full disk.
TEST_F(DosTest, SpaceGivenBackNeverWrapsTheFreeCount)
{
    settings.disk_free_bytes = 0xFFFFFF00u;
    WriteHostFile("OLD.TXT", std::string(1000, 'x'));
    Run({"FREEBACK.COM"});
    ASSERT_EQ(3u, probes.size());
    EXPECT_FALSE(probes[1].cf);
    auto free_bytes = [](const Probe& p) { return uint64_t{p.ax} * p.bx * p.cx; };
    EXPECT_GE(free_bytes(probes[2]), free_bytes(probes[0]));
    EXPECT_EQ(probes[2].bx, 0xFFF0);  // every cluster the count can give is free
}

// A change to a device's information word (4401h) reaches every entry of
// the system file table open on that device, in the copy programs read
// through the list of lists as well as in DOS's own answers.
TEST_F(DosTest, DeviceInformationReachesEveryEntryOfTheDeviceInTheTable)
{
    std::vector<uint16_t> seen;  // the guest table's words, right after 4401h
    on_probe = [&] {
        if (probes.size() != 4) return;
        uint32_t lol = Linear(probes[0].es, probes[0].bx);
        uint32_t table = Linear(cpu().Read16(lol + 6), cpu().Read16(lol + 4));
        for (int step : {1, 2}) {
            uint8_t index = cpu().Read8(Linear(dos().CurrentPsp(), 0x18 + probes[step].ax));
            seen.push_back(cpu().Read16(table + 6 + index * 0x3Bu + 5));
        }
    };
    Run({"DEVINFO.COM"});
    ASSERT_EQ(5u, probes.size());
    EXPECT_NE(probes[1].ax, probes[2].ax);
    EXPECT_FALSE(probes[3].cf);
    EXPECT_EQ(0x80A0, probes[4].dx & 0x80FF);  // raw, through the other handle
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(probes[4].dx, seen[0]);
    EXPECT_EQ(probes[4].dx, seen[1]) << "the second entry's copy in the table lags behind";
}

TEST_F(DosTest, FindMatchesAttributesAsDosDoes)
{
    WriteHostFile("A.TXT", "aaa");
    WriteHostFile("B.DAT", "b");
    WriteHostFile("H.TXT", "h");
    WriteHostFile("S.SYS", "s");
    WriteHostFile("longfilename.text", "not an 8.3 name");
    fs::create_directory(drive / "DIR1");
    // Each find leaves its entry in the DTA (the default one, PSP:80h).
    std::vector<std::string> names;
    std::map<std::string, uint8_t> attributes;
    on_probe = [&] {
        uint16_t psp = dos().CurrentPsp();
        std::string name = Text(psp, 0x9E, 13);
        names.push_back(name);
        attributes[name] = cpu().Read8(Linear(psp, 0x95));
    };
    Run({"FIND.COM"});
    // Group the finds: each search ends with a failing probe.
    std::vector<std::vector<std::string>> searches(1);
    std::vector<uint16_t> ends;
    for (size_t i = 2; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        if (p.cf) {
            ends.push_back(p.ax);
            searches.emplace_back();
            continue;
        }
        searches.back().push_back(names[i]);
    }
    searches.pop_back();
    ASSERT_EQ(5u, searches.size());
    using V = std::vector<std::string>;
    EXPECT_EQ((V{"A.TXT", "B.DAT"}), searches[0]);
    EXPECT_EQ((V{"A.TXT", "B.DAT", "H.TXT", "S.SYS"}), searches[1]);
    EXPECT_EQ((V{"A.TXT", "B.DAT", "DIR1"}), searches[2]);
    EXPECT_EQ((V{"A.TXT"}), searches[3]);
    EXPECT_EQ((V{}), searches[4]);
    for (uint16_t e : ends) EXPECT_EQ(18, e);
    EXPECT_EQ(0x20, attributes["A.TXT"]);
    EXPECT_EQ(0x02, attributes["H.TXT"]);      // 43h sets exactly the bits asked for
    EXPECT_EQ(0x04, attributes["S.SYS"]);
    EXPECT_EQ(0x10, attributes["DIR1"]);
    // The attributes outlive the machine.
    machine.reset();
    probes.clear();
    names.clear();
    Run({"FIND.COM"});
    ASSERT_GT(names.size(), 10u);
    EXPECT_EQ(0x02, attributes["H.TXT"]);
}

TEST_F(DosTest, CtrlCAndCtrlBreakAtAKeyEndTheProgramThroughInt23)
{
    for (const char* key : {"Ctrl-C", "Ctrl-Break"}) {
        SCOPED_TRACE(key);
        machine.reset();
        probes.clear();
        PowerOn();
        machine->keyboard().At(10);
        machine->keyboard().Press(key);
        Run({"CTRLC.COM"});
        EXPECT_TRUE(probes.empty());
        const ProgramRun& run = dos().Programs()[0];
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(1, run.exit_type);
        EXPECT_EQ("^C\r\n", run.output);
    }
}

TEST_F(DosTest, CtrlCHandlerThatReturnsHasTheCallRunAgain)
{
    PowerOn();
    machine->keyboard().At(10);
    machine->keyboard().Press("Ctrl-C");
    machine->keyboard().Type("y");
    Run({"CTRLC2.COM"});
    ASSERT_EQ(1u, probes.size());
    EXPECT_EQ('y', probes[0].ax & 0xFF);
    EXPECT_EQ(1, probes[0].bx);
    EXPECT_EQ(0, dos().Programs()[0].exit_type);
}

TEST_F(DosTest, BreakOnHasEveryCallLookForCtrlC)
{
    PowerOn();
    machine->keyboard().At(5);
    machine->keyboard().Press("Ctrl-C");
    Run({"BREAKON.COM"});
    ASSERT_EQ(2u, probes.size());
    EXPECT_EQ(1992, probes[0].cx);   // the date, with the Ctrl-C still waiting
    const ProgramRun& run = dos().Programs()[0];
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(1, run.exit_type);
    EXPECT_EQ("^C\r\n", run.output);
}

TEST_F(DosTest, BufferedInputEditsTheLine)
{
    PowerOn();
    machine->keyboard().At(5);
    machine->keyboard().Type("abc\bd0123456789\r");
    Run({"LINE.COM"});
    ASSERT_EQ(1u, probes.size());
    uint32_t buffer = Linear(probes[0].ds, probes[0].si);
    EXPECT_EQ(10, cpu().Read8(buffer));
    EXPECT_EQ(9, cpu().Read8(buffer + 1));   // room for 9 and the CR
    EXPECT_EQ("abd012345\r", cpu().ReadAsciiz(buffer + 2, 10));
    // Backspace erased on the screen; the keys past the end rang the bell;
    // the CR is echoed, no LF.
    EXPECT_EQ("abc\b \bd012345\a\a\a\a\r", dos().Programs()[0].output);
}

TEST_F(DosTest, ConsoleFunctionsWithoutEcho)
{
    PowerOn();
    Keyboard& keys = machine->keyboard();
    keys.At(5);
    keys.Type("a");
    keys.At(10);
    keys.Press("F1");
    keys.At(12);
    keys.Type("qr");
    keys.At(80);
    keys.Type("s");
    Run({"CONSOLE.COM"});
    ASSERT_EQ(8u, probes.size());
    EXPECT_EQ(0x00, probes[0].ax & 0xFF);
    EXPECT_EQ(0xFF, probes[1].ax & 0xFF);
    EXPECT_EQ('a', probes[2].ax & 0xFF);
    EXPECT_FALSE(probes[2].zf);
    EXPECT_TRUE(probes[3].zf);
    EXPECT_EQ(0x00, probes[4].ax & 0xFF);
    EXPECT_EQ(0x3B, probes[5].ax & 0xFF);
    EXPECT_EQ('s', probes[6].ax & 0xFF);
    EXPECT_GE(probes[6].tick, 80u);
    EXPECT_EQ('Z', probes[7].ax & 0xFF);
    EXPECT_EQ("Z", dos().Programs()[0].output);
}

TEST_F(DosTest, PrinterNotReadyIsACriticalErrorForInt24)
{
    struct Case {
        uint8_t answer;
        const char* what;
        int calls;
        bool cf;
        uint16_t extended;
        int exit_type;
    } cases[] = {
        {0, "ignore: each character is dropped", 2, false, 0, 0},
        {1, "retry: the character goes again, then is ignored", 3, false, 0, 0},
        {3, "fail: the write fails", 1, true, 83, 0},
        {2, "abort: the program ends", 1, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine.reset();
        probes.clear();
        PowerOn();
        on_probe = [&] {
            if (probes.size() == 1) cpu().SetLow(Reg::AX, c.answer);
        };
        Run({"PRINTER.COM"});
        const ProgramRun& run = dos().Programs()[0];
        EXPECT_EQ(c.exit_type, run.exit_type);
        if (c.exit_type == 2) {
            EXPECT_EQ(1u, probes.size());
            continue;
        }
        ASSERT_EQ(3u, probes.size());
        const Probe& p = probes[1];
        EXPECT_EQ(c.calls, p.si);
        EXPECT_EQ(0xB9, p.cx & 0xFF);        // character device, writing; fail, retry, ignore allowed
        EXPECT_EQ(2, p.di);                  // not ready
        // BP:SI: the printer's device header, a character device.
        EXPECT_EQ("PRN     ", Text(p.dx, static_cast<uint16_t>(p.bx + 10), 8));
        EXPECT_TRUE(cpu().Read16(Linear(p.dx, static_cast<uint16_t>(p.bx + 4))) & 0x8000);
        EXPECT_EQ(0, p.cx >> 8);             // InDOS is 0 inside int 24h
        EXPECT_EQ(c.cf, p.cf);
        if (c.cf) {
            EXPECT_EQ(5, p.ax);
            EXPECT_EQ(c.extended, probes[2].ax);
        } else {
            EXPECT_EQ(2, p.ax);
        }
    }
}

TEST_F(DosTest, BufferedInputCopiesFromTheTemplate)
{
    PowerOn();
    Keyboard& keys = machine->keyboard();
    keys.At(5);
    keys.Type("hello\r");
    keys.Press("F1");
    keys.Press("Right");
    keys.Type("X");
    keys.Press("F3");
    keys.Type("\r");
    Run({"TEMPLATE.COM"});
    ASSERT_EQ(1u, probes.size());
    uint32_t buffer = Linear(probes[0].ds, probes[0].si);
    EXPECT_EQ(5, cpu().Read8(buffer + 1));
    EXPECT_EQ("heXlo\r", cpu().ReadAsciiz(buffer + 2, 6));
}

TEST_F(DosTest, ShellPromptReadsALineBetweenPrograms)
{
    settings.prompt_ticks = 30;
    WriteHostFile("DATA.TXT", "0123456789");
    PowerOn();
    std::vector<std::pair<uint16_t, uint8_t>> samples;
    for (uint64_t t = 1; t < 400; ++t)
        machine->AtTick(t, [&] { samples.emplace_back(dos().CurrentPsp(), dos().InDos()); });
    Run({"PSP.COM", "AFTER.COM"});
    ASSERT_EQ(3u, probes.size());
    EXPECT_GE(probes[1].tick - probes[0].tick, 30u);
    // At the prompt the shell is inside function 0Ah.
    int at_prompt = 0;
    for (auto& [psp, indos] : samples)
        if (psp == dos().ShellPsp() && indos == 1) ++at_prompt;
    EXPECT_GE(at_prompt, 50);
    EXPECT_TRUE(dos().AllProgramsDone());
}

TEST_F(DosTest, AbsoluteDiskArenaDateTimeConsoleReadAndInt27)
{
    PowerOn();
    machine->keyboard().At(5);
    machine->keyboard().Type("hello\r");
    Run({"MISC.COM"});
    ASSERT_EQ(8u, probes.size());
    // int 25h: no sectors behind C:, and the flags word stays on the stack.
    EXPECT_TRUE(probes[0].cf);
    EXPECT_EQ(probes[0].di - 2, probes[0].si);
    // A damaged control block: error 7 until it is repaired.
    EXPECT_FALSE(probes[1].cf);
    EXPECT_TRUE(probes[2].cf);
    EXPECT_EQ(7, probes[2].ax);
    EXPECT_FALSE(probes[3].cf);
    // The date of power-on, the time from the BIOS tick count.
    EXPECT_EQ(settings.power_on_time.year, probes[4].cx);
    EXPECT_EQ(settings.power_on_time.month, probes[4].dx >> 8);
    EXPECT_EQ(settings.power_on_time.day, probes[4].dx & 0xFF);
    EXPECT_EQ(settings.power_on_time.hour, probes[5].cx >> 8);
    // CON gives the edited line with CR LF, in as many reads as it takes.
    EXPECT_EQ(4, probes[6].ax);
    EXPECT_EQ(3, probes[7].ax);
    EXPECT_EQ("hello\r\n", Text(probes[7].ds, probes[7].si, 7));
    EXPECT_EQ("hello\r\n", dos().Programs()[0].output);
    // int 27h: 200h bytes stay, as 20h paragraphs.
    const ProgramRun& run = dos().Programs()[0];
    EXPECT_TRUE(run.resident);
    bool found = false;
    for (const MemoryBlock& b : dos().MemoryBlocks()) {
        if (b.segment != run.psp - 1) continue;
        found = true;
        EXPECT_EQ(0x20, b.size);
        EXPECT_EQ(run.psp, b.owner);
    }
    EXPECT_TRUE(found);
}

// Guest values that name nothing or reach past where they may: every call
// answers with the error a DOS gives, and the run goes on.

TEST_F(DosTest, HandlesThatNameNothingAreInvalid)
{
    Run({"HANDLES.COM"});
    ASSERT_EQ(13u, probes.size());
    const char* what[] = {"close FFFFh", "read past the PSP's table", "write a free entry", "duplicate FFh",
                          "force onto 20", "time of 8000h", "seek 25", "device information of 21",
                          "a free file table entry", "past the file table", nullptr,
                          "past the program's own table", "a free entry of it"};
    for (int i = 0; i < 13; ++i) {
        if (!what[i]) continue;
        SCOPED_TRACE(what[i]);
        EXPECT_TRUE(probes[i].cf);
        EXPECT_EQ(6, probes[i].ax);
    }
    // The table the program set up in its PSP is the one DOS uses.
    EXPECT_FALSE(probes[10].cf);
    EXPECT_EQ(2, probes[10].ax);
    EXPECT_EQ("ok", dos().Programs()[0].output);
}

TEST_F(DosTest, HandleCountMovesTheTableAndBoundsTheHandles)
{
    // The owner of the table's block, seen at probe 7, while the program runs.
    int table_owner = -1;
    on_probe = [&] {
        if (probes.size() != 8) return;
        for (const MemoryBlock& b : dos().MemoryBlocks())
            if (b.segment == probes[1].cx - 1) table_owner = b.owner;
    };
    Run({"SETCOUNT.COM"});
    ASSERT_EQ(10u, probes.size());
    const uint16_t psp = probes[0].cs;
    EXPECT_FALSE(probes[0].cf);
    EXPECT_EQ(40, probes[1].ax);
    EXPECT_EQ(0, probes[1].bx);                  // a block of its own
    EXPECT_NE(psp, probes[1].cx);
    EXPECT_FALSE(probes[2].cf);
    EXPECT_EQ(34, probes[2].ax);
    EXPECT_FALSE(probes[3].cf);
    EXPECT_EQ(2, probes[3].ax);
    EXPECT_TRUE(probes[4].cf);
    EXPECT_EQ(6, probes[4].ax);
    EXPECT_TRUE(probes[5].cf);                   // handle 34 would be lost
    EXPECT_EQ(4, probes[5].ax);
    EXPECT_FALSE(probes[6].cf);
    EXPECT_EQ(20, probes[7].ax);
    EXPECT_EQ(0x18, probes[7].bx);
    EXPECT_EQ(psp, probes[7].cx);
    EXPECT_TRUE(probes[8].cf);
    EXPECT_EQ(6, probes[8].ax);
    EXPECT_FALSE(probes[9].cf);
    // The table's block went back when the PSP's own table came back.
    EXPECT_EQ(0, table_owner);
}

TEST_F(DosTest, CallFrameThatWrapsRoundTheStackSegmentIsReadAndAnsweredThere)
{
    Run({"STACKEDG.COM"});
    ASSERT_EQ(4u, probes.size());
    EXPECT_FALSE(probes[0].cf);
    EXPECT_EQ(4, probes[0].ax);
    EXPECT_EQ("edge", dos().Programs()[0].output);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(probes[i].cf);
        EXPECT_EQ(6, probes[i].ax);
    }
    // A word of the frame across the wrap is where the processor's push put it.
    EXPECT_EQ(settings.power_on_time.year, probes[3].cx);
    EXPECT_EQ(0, dos().Programs()[0].exit_code);
}

TEST_F(DosTest, BuffersAtTheEndOfASegment)
{
    WriteHostFile("AAAAAAAA", "a file the unended name must not reach");
    PowerOn();
    machine->keyboard().At(5);
    machine->keyboard().Type("hi\r");
    Run({"WRAP.COM"});
    ASSERT_EQ(15u, probes.size());
    const uint16_t psp = probes[0].cs;
    const uint16_t first = psp + 0x100;
    // A handle's transfer stops at the end of the segment.
    EXPECT_FALSE(probes[1].cf);
    EXPECT_EQ(0x10, probes[1].ax);
    std::ifstream written(drive / "W.TXT", std::ios::binary);
    EXPECT_EQ("abcdefghijklmnop", std::string(std::istreambuf_iterator<char>(written), {}));
    EXPECT_FALSE(probes[2].cf);
    EXPECT_EQ(8, probes[2].ax);
    EXPECT_EQ("ABCDEFGHIJKLMNOP", Text(first, 0, 16));   // nothing read past it
    EXPECT_FALSE(probes[3].cf);
    EXPECT_EQ(3, probes[3].ax);
    EXPECT_EQ("fgh", dos().Programs()[0].output.substr(0, 3));
    // What DOS copies itself goes on at the start of the segment.
    const uint16_t line = psp + 0x200, dir = psp + 0x300, dta = psp + 0x400;
    EXPECT_EQ(2, cpu().Read8(Linear(line, 0)));
    EXPECT_EQ("hi\r", Text(line, 1, 3));
    EXPECT_EQ("WRAP", Text(dir, 0xFFFC, 4));
    EXPECT_EQ("DIRS", Text(dir, 0));
    EXPECT_FALSE(probes[9].cf);
    EXPECT_EQ("W.TXT", Text(dta, 0x000E));
    // A name with no NUL within reach is too long a path.
    for (int i : {10, 11}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(probes[i].cf);
        EXPECT_EQ(3, probes[i].ax);
    }
    // Segment FFFFh reaches the 64 KB above 1 MB, for DOS as for the
    // processor, and its end is the end: nothing runs on into low memory.
    EXPECT_EQ(4, probes[13].ax);
    EXPECT_EQ(0x2061, probes[13].si);     // "a " of the file's text
    EXPECT_FALSE(probes[14].cf);
    EXPECT_EQ(8, probes[14].ax);
    EXPECT_EQ(0xF000, machine->Vector(0).segment);
    EXPECT_EQ(0xF000, machine->Vector(1).segment);
}

TEST_F(DosTest, WriteWhoseEndWouldWrapPastFourGigabytesWritesNothing)
{
    Run({"SEEKWRAP.COM"});
    ASSERT_EQ(4u, probes.size());
    EXPECT_FALSE(probes[1].cf);
    EXPECT_EQ(0xFFFF, probes[1].dx);
    EXPECT_FALSE(probes[2].cf);
    EXPECT_EQ(0, probes[2].ax);
    EXPECT_EQ(0xFFFF, probes[3].dx);     // the position stays where it was
    EXPECT_EQ(0xFF00, probes[3].ax);
    EXPECT_EQ(0u, fs::file_size(drive / "F.TXT"));
}

// The current directory is at most 63 characters past C:\ (47h hands it
// over in a 64-byte buffer, and the current directory structure keeps it
// in 67 bytes with C:\ and its NUL).  A deeper one cannot be entered.
TEST_F(DosTest, TheCurrentDirectoryStopsAt63Characters)
{
    Run({"DEEPDIR.COM"});
    ASSERT_EQ(10u, probes.size());
    for (int level = 0; level < 7; ++level) EXPECT_FALSE(probes[level].cf) << level;
    EXPECT_TRUE(probes[7].cf) << "71 characters";
    EXPECT_EQ(3, probes[7].ax);
    EXPECT_FALSE(probes[8].cf);
    EXPECT_EQ(0x5555, probes[9].ax) << "47h wrote past the caller's 64 bytes";
    std::string seven = "AAAAAAAA";
    for (int level = 1; level < 7; ++level) seven += "\\AAAAAAAA";
    uint32_t lol = dos().ListOfLists();
    uint32_t c = Linear(cpu().Read16(lol + 0x18), cpu().Read16(lol + 0x16)) + 2 * 0x58;
    std::string cds;
    for (uint32_t i = 0; i < 67 && cpu().Read8(c + i) != 0; ++i) cds.push_back(static_cast<char>(cpu().Read8(c + i)));
    EXPECT_EQ("C:\\" + seven, cds);
}

TEST_F(DosTest, DamagedArenaAnswersError7AndTheNextProgramCannotLoad)
{
    WriteHostFile("CHILD.COM", std::string("\xCD\x20", 2));
    Run({"ARENA.COM", "AFTER.COM"});
    ASSERT_EQ(7u, probes.size());
    const char* what[] = {"allocate", "free", "resize", "exec", "a size past FFFFh", "a size up to A000h"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(what[i]);
        EXPECT_TRUE(probes[i].cf);
        EXPECT_EQ(7, probes[i].ax);
    }
    EXPECT_FALSE(probes[6].cf);
    ASSERT_EQ(2u, dos().Programs().size());
    EXPECT_TRUE(dos().Programs()[0].finished);
    EXPECT_EQ(7, dos().Programs()[1].load_error);
    // The chain as far as it is whole: up to the block damaged last.
    std::vector<MemoryBlock> blocks = dos().MemoryBlocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(probes[6].ax - 1u, blocks.back().segment + blocks.back().size + 1u);
}

// The DOS 2.x kernel images as a scanner of the DOS data segment sees them:
// CD 28 counts only with 80 3E seven and six bytes before it, and the word
// after those is the critical-error flag's offset.
struct Found {
    int candidates = 0;
    uint16_t offset = 0;
};

Found Scan(Cpu& cpu, uint16_t segment)
{
    Found found;
    for (uint32_t i = 7; i + 1 < 0x10000; ++i) {
        uint32_t at = Linear(segment, static_cast<uint16_t>(i));
        if (cpu.Read8(at) != 0xCD || cpu.Read8(at + 1) != 0x28) continue;
        ++found.candidates;
        if (cpu.Read8(at - 7) == 0x80 && cpu.Read8(at - 6) == 0x3E) {
            found.offset = cpu.Read16(at - 5);
            return found;
        }
    }
    return found;
}

TEST_F(DosTest, Dos2ImagesHoldTheCriticalErrorPatternAsAsked)
{
    struct Case {
        Dos2Image image;
        int candidates;
        bool found;
    } cases[] = {
        {Dos2Image::WithPattern, 1, true},
        {Dos2Image::WithoutPattern, 1, false},
        {Dos2Image::NearMissFirst, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.image));
        settings.dos_major = 2;
        settings.dos_minor = 11;
        settings.dos2_image = c.image;
        machine.reset();
        PowerOn();
        Found f = Scan(cpu(), dos().KernelSegment());
        EXPECT_EQ(c.candidates, f.candidates);
        if (c.found) {
            EXPECT_EQ(dos().CriticalErrorOffset(), f.offset);
            EXPECT_EQ(dos().InDosOffset() + 1, f.offset);   // DOS 2 keeps it after InDOS
        } else {
            EXPECT_EQ(0, f.offset);
        }
    }
    // DOS 5: the flag is the byte before InDOS, and the loop tests it.
    settings.dos_major = 5;
    settings.dos_minor = 0;
    settings.dos2_image = Dos2Image::WithPattern;
    machine.reset();
    PowerOn();
    Found f = Scan(cpu(), dos().KernelSegment());
    EXPECT_EQ(dos().InDosOffset() - 1, f.offset);
}

TEST_F(DosTest, Dos2WaitLoopStillIssuesTheIdleInterrupt)
{
    for (Dos2Image image : {Dos2Image::WithPattern, Dos2Image::WithoutPattern, Dos2Image::NearMissFirst}) {
        settings.dos_major = 2;
        settings.dos_minor = 11;
        settings.dos2_image = image;
        machine.reset();
        probes.clear();
        PowerOn();
        machine->keyboard().At(20);
        machine->keyboard().Type("k");
        Run({"WAITKEY.COM"});
        ASSERT_EQ(2u, probes.size());
        EXPECT_EQ('k', probes[1].ax & 0xFF);
        EXPECT_GE(probes[1].bx, 20);
    }
}

}  // namespace
}  // namespace pcsim
