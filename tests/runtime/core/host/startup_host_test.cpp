// The start-up in pcsim, checked from the host against what the emulated
// DOS holds: the critical-error flag found (or not) in each DOS 2.x kernel
// image and under later versions, the program's memory block after the
// trim, and the exit code.  The program checks what it can see itself and
// prints its count and the address it recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pcsim/dos/dos.h"
#include "pcsim/machine.h"
#include "tests/support/host/host_test.h"

namespace {

using pcsim::Dos2Image;
using pcsim::Machine;
using pcsim::Settings;

using hosttest::ExpectProgramPassed;
using hosttest::ProgramPath;

// "critical-error flag SSSS:OOOO" of the program's output.
bool RecordedFlag(const std::string& output, unsigned& segment, unsigned& offset)
{
    size_t at = output.find("critical-error flag ");
    if (at == std::string::npos) return false;
    return std::sscanf(output.c_str() + at, "critical-error flag %4x:%4x", &segment, &offset) == 2;
}

struct Case {
    const char* name;
    uint8_t major, minor;
    Dos2Image image;
    bool found;  // the flag's address is expected
};

class StartupInPcsim : public ::testing::TestWithParam<Case> {};

TEST_P(StartupInPcsim, CriticalErrorFlagTrimAndExitCode)
{
    const Case& c = GetParam();
    Settings settings;
    settings.dos_major = c.major;
    settings.dos_minor = c.minor;
    settings.dos2_image = c.image;
    Machine machine(settings);
    machine.dos().AddProgram(ProgramPath("STARTUP.COM"));
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;

    std::string output = machine.dos().StandardOutput();
    ExpectProgramPassed(output);
    unsigned segment = 0, offset = 0;
    ASSERT_TRUE(RecordedFlag(output, segment, offset)) << output;
    if (c.major == 2) {
        EXPECT_EQ(machine.dos().KernelSegment(), segment);
        EXPECT_EQ(c.found ? machine.dos().CriticalErrorOffset() : 0u, offset);
    } else {
        EXPECT_EQ(0u, segment);
        EXPECT_EQ(0u, offset);
    }

    const auto& runs = machine.dos().Programs();
    ASSERT_EQ(1u, runs.size());
    EXPECT_TRUE(runs[0].finished);
    EXPECT_FALSE(runs[0].resident);
    EXPECT_EQ(0, runs[0].exit_code);
    EXPECT_EQ(0, runs[0].exit_type);
}

INSTANTIATE_TEST_SUITE_P(
    DosVersions, StartupInPcsim,
    ::testing::Values(Case{"Dos5", 5, 0, Dos2Image::WithPattern, false},
                      Case{"Dos330", 3, 30, Dos2Image::WithPattern, false},
                      Case{"Dos2WithPattern", 2, 11, Dos2Image::WithPattern, true},
                      Case{"Dos2WithoutPattern", 2, 11, Dos2Image::WithoutPattern, false},
                      Case{"Dos2NearMissFirst", 2, 11, Dos2Image::NearMissFirst, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The block that the trim left, seen from outside while the program runs
// (at its mark): the program's own, as long as it says, and the memory
// above it given back to DOS.
TEST(StartupInPcsim, MemoryBlockTrimmed)
{
    Settings settings;
    Machine machine(settings);
    machine.dos().AddProgram(ProgramPath("STARTUP.COM"));
    pcsim::RunResult result = machine.RunUntil([&] { return !machine.Marks().empty(); });
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_FALSE(machine.Marks().empty());

    std::string output = machine.dos().StandardOutput();
    size_t at = output.find("resident paragraphs ");
    ASSERT_NE(std::string::npos, at) << output;
    unsigned paragraphs = 0;
    ASSERT_EQ(1, std::sscanf(output.c_str() + at, "resident paragraphs %4x", &paragraphs));
    EXPECT_GT(paragraphs, 0x10u + 0x40u);  // the PSP and at least the stack
    EXPECT_LT(paragraphs, 0x1000u);
    // While it runs the block also holds the start-up code above the stack.
    at = output.find("block paragraphs ");
    ASSERT_NE(std::string::npos, at) << output;
    unsigned block = 0;
    ASSERT_EQ(1, std::sscanf(output.c_str() + at, "block paragraphs %4x", &block));
    EXPECT_GT(block, paragraphs);

    uint16_t psp = machine.dos().Programs()[0].psp;
    auto blocks = machine.dos().MemoryBlocks();
    size_t mine = blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].segment + 1 == psp) mine = i;
    }
    ASSERT_LT(mine, blocks.size());
    EXPECT_EQ(psp, blocks[mine].owner);
    EXPECT_EQ(block, blocks[mine].size);
    ASSERT_LT(mine + 1, blocks.size()) << "nothing given back after the program's block";
    EXPECT_EQ(0, blocks[mine + 1].owner);
    EXPECT_EQ(blocks[mine].segment + 1 + block, blocks[mine + 1].segment);

    result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    ExpectProgramPassed(machine.dos().StandardOutput());
}

TEST(StartupInPcsim, StringProgramsPassAtBothSizes)
{
    for (const char* program : {"STRTEST.COM", "STRSMALL.COM"}) {
        Settings settings;
        Machine machine(settings);
        machine.dos().AddProgram(ProgramPath(program));
        pcsim::RunResult result = machine.Run();
        ASSERT_TRUE(result.ok()) << program << ": " << result.message;
        ExpectProgramPassed(machine.dos().StandardOutput());
        EXPECT_EQ(0, machine.dos().Programs()[0].exit_code) << program;
    }
}

}  // namespace
