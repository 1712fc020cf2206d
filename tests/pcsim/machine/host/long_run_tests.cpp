// Programs that run long, as real ones do: an editor polling for keys, a
// compiler, a file copy of small writes, a resident program calling DOS
// from its interrupt handlers, the DOS-call monitor or the terminal
// resident under any of them.  Each makes tens of thousands of DOS calls
// and checks every one (the programs are guest/long_mix.S, guest/long_file.S
// and guest/timer_calls.S).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/video.h"
#include "pcsim/dos/dos.h"
#include "pcsim/machine.h"
#include "tests/support/host/host_test.h"

namespace pcsim {
namespace {

std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string LongRunProgram(const char* name) { return std::string(LONG_RUN_PROGRAMS) + "/" + name; }

// The programs resident before the long one.
struct Resident {
    const char* name;      // for the test's own name
    const char* program;   // nullptr: none
    uint32_t rounds;       // of LONGMIX's ten calls, to keep the test to seconds
};

class LongRun : public ::testing::TestWithParam<Resident> {
protected:
    Settings settings;
    std::string drive = hosttest::ScratchDrive("pcsim_long_run");

    void SetUp() override
    {
        settings.drive_c = drive;
        settings.record_port_traffic = false;
        settings.serial_peers[0] = Settings::SerialPeerKind::Modem;  // the terminal's modem check finds one
        settings.instruction_limit = 0;
    }

    // The program's output, after the resident one.
    std::string RunAfterResident(Machine& machine, const std::string& program)
    {
        if (GetParam().program) machine.dos().AddProgram(hosttest::ProgramPath(GetParam().program));
        machine.dos().AddProgram(program);
        RunResult r = machine.Run();
        EXPECT_TRUE(r.ok()) << r.message;
        const auto& programs = machine.dos().Programs();
        EXPECT_EQ(programs.back().exit_code, 0);
        return programs.back().output;
    }
};

// Ten calls a round, each checked in the program; here the characters it
// wrote, one a round, and its last line.
TEST_P(LongRun, ADosCallMixRunsToTheEnd)
{
    uint32_t rounds = GetParam().rounds;
    std::vector<char> image = ReadFile(LongRunProgram("LONGMIX.COM"));
    ASSERT_GT(image.size(), 6u);
    for (int i = 0; i < 4; ++i) image[2 + i] = static_cast<char>(rounds >> (8 * i));  // the double word after the jump
    std::string program = drive + "/LONGMIX.COM";
    std::ofstream(program, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

    Machine machine(settings);
    std::string output = RunAfterResident(machine, program);
    std::string expected;
    for (uint32_t i = 0; i < rounds; ++i) expected.push_back(static_cast<char>('A' + i % 26));
    char end[32];
    std::snprintf(end, sizeof end, "\r\nmix: %06Xh rounds\r\n", rounds);
    expected += end;
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected) << output.substr(output.size() > 200 ? output.size() - 200 : 0);
}

INSTANTIATE_TEST_SUITE_P(Resident, LongRun,
                         ::testing::Values(Resident{"alone", nullptr, 30000}, Resident{"monitor", "OSTRUM.COM", 1500},
                                           Resident{"terminal", "KAVREL.COM", 8000}),
                         [](const ::testing::TestParamInfo<Resident>& info) { return std::string(info.param.name); });

// 64 KB through 02h, 960 KB through 40h and read back by the program; the
// file on drive C: is the program's pattern.
TEST(LongRunFile, AMegabyteWrittenReadsBack)
{
    Settings settings;
    std::string drive = hosttest::ScratchDrive("pcsim_long_run");
    settings.drive_c = drive;
    settings.record_port_traffic = false;
    Machine machine(settings);
    machine.dos().AddProgram(LongRunProgram("LONGFILE.COM"));
    RunResult r = machine.Run();
    ASSERT_TRUE(r.ok()) << r.message;
    const std::string& output = machine.dos().Programs().back().output;
    std::string expected;
    for (uint32_t i = 0, letter = 0; i < 65536; ++i) {
        if (i % 64 == 62) expected.push_back('\r');
        else if (i % 64 == 63) expected.push_back('\n');
        else expected.push_back(static_cast<char>('A' + letter++ % 26));
    }
    expected += "file: 960 KB back\r\n";
    EXPECT_TRUE(output == expected) << output.substr(output.size() > 200 ? output.size() - 200 : 0);
    std::vector<char> file = ReadFile(drive + "/BIG.DAT");
    ASSERT_EQ(file.size(), 960u * 1024);
    size_t wrong = 0;
    for (uint32_t p = 0; p < file.size(); ++p)
        wrong += static_cast<uint8_t>(file[p]) != static_cast<uint8_t>((p % 251) ^ (p / 251));
    EXPECT_EQ(wrong, 0u);
}

// DOS called from int 28h while DOS waits for a key, and from int 1Ch on 8
// ticks while the program waits in HLT, under the monitor: the program
// runs to the end, and the monitor's line is on the top row.
TEST(LongRunHandlers, DosCalledFromTheIdleAndTimerHandlersUnderTheMonitor)
{
    Settings settings;
    settings.drive_c = hosttest::ScratchDrive("pcsim_long_run");
    settings.record_port_traffic = false;
    Machine machine(settings);
    machine.dos().AddProgram(hosttest::ProgramPath("OSTRUM.COM"));
    machine.dos().AddProgram(LongRunProgram("TIMERDOS.COM"));
    machine.keyboard().At(60);
    machine.keyboard().Type("x");
    RunResult r = machine.Run();
    ASSERT_TRUE(r.ok()) << r.message;
    const std::string& output = machine.dos().Programs().back().output;
    EXPECT_EQ(output.rfind("calls 8 in 60 ticks, idle ", 0), 0u) << output;
    EXPECT_EQ(machine.dos().Programs().back().exit_code, 0) << output;
    EXPECT_EQ(machine.video().RowText(1).rfind("Service: ", 0), 0u) << machine.video().ScreenDump();
}

}  // namespace
}  // namespace pcsim
