// The DOS-side test programs of the parts, which pcsim and DOSBox run
// (add_dos_test, add_sequence_test), on FreeDOS in QEMU: a real DOS kernel
// and a real PC BIOS under the same closing counts.  One boot a case; the
// programs of a sequence run one after the other, their output each to a
// file of its own, and every output that ends in a closing count must
// report no failure.
//
// Left out, for what QEMU's PC is rather than for what DOS does:
// UARTLOOP.COM (QEMU's UART sets no delta bits of the modem status in
// loopback, where the 16550 sets them) and DOSCALLS.COM (it runs from
// drive C:, the floppy boots A:).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/host/freedos_session.h"
#include "tests/support/host/host_test.h"

namespace {

using hosttest::FreedosSession;

struct ProgramsCase {
    const char* name;
    std::vector<std::string> programs;  // run in this order
    std::vector<bool> counted;          // which end in a closing count
};

void PrintTo(const ProgramsCase& c, std::ostream* out) { *out << c.name; }

class DosProgramsOnFreedos : public testing::TestWithParam<ProgramsCase> {};

TEST_P(DosProgramsOnFreedos, PassAsUnderPcsimAndDosbox)
{
    SKIP_WITHOUT_FREEDOS();
    const ProgramsCase& c = GetParam();
    FreedosSession freedos(c.programs);
    std::vector<std::string> commands;
    for (size_t i = 0; i < c.programs.size(); ++i) {
        const std::string& program = c.programs[i];
        commands.push_back(program.substr(0, program.find('.')) + " > OUT" + std::to_string(i) + ".TXT");
    }
    commands.push_back("ECHO done> DONE.TXT");
    freedos.Start(commands);
    ASSERT_TRUE(freedos.WaitFile("DONE.TXT", 90)) << "a program did not end:\n" << freedos.Screen().Text();
    for (size_t i = 0; i < c.programs.size(); ++i) {
        if (!c.counted[i]) continue;
        SCOPED_TRACE(c.programs[i]);
        hosttest::ExpectProgramPassed(freedos.FileText("OUT" + std::to_string(i) + ".TXT"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, DosProgramsOnFreedos,
    testing::Values(
        ProgramsCase{"Strings", {"STRTEST.COM", "STRSMALL.COM"}, {true, true}},
        ProgramsCase{"StartUp", {"STARTUP.COM"}, {true}},
        ProgramsCase{"ScreenAndFiles", {"SCREEN.COM", "FILES.COM"}, {true, true}},
        ProgramsCase{"PopUpPieces", {"PIECES.COM"}, {true}},
        ProgramsCase{"HookServices", {"HOOKSVC.COM"}, {true}},
        // QEMU's PC interrupts once with no character right after the open.
        ProgramsCase{"SerialChecks", {"SERCHK.COM"}, {true}},
        ProgramsCase{"NestedRoutines", {"NESTFIX.COM", "NESTCHK.COM"}, {false, true}},
        ProgramsCase{"CriticalFlag", {"CRITFLAG.COM"}, {true}},
        // FreeDOS's BREAK is ON: the pop-up's first DOS call finds a
        // pending Ctrl-C.
        ProgramsCase{"PopUpDosContext", {"POPCTX.COM"}, {true}},
        ProgramsCase{"ResidentRemove", {"FIXI.COM", "FIXR.COM", "FIXN.COM"}, {true, true, true}},
        ProgramsCase{"ResidentPlainCopy", {"FIXP.COM", "FIXN.COM"}, {true, true}},
        ProgramsCase{"ResidentRefused", {"FIXI.COM", "FIXH.COM", "FIXF.COM"}, {true, true, true}},
        ProgramsCase{"ResidentSelf", {"FIXS.COM"}, {true}},
        ProgramsCase{"BiosServices", {"BIOSSVC.COM"}, {true}},
        ProgramsCase{"MonitorCalls", {"OSTRUM.COM", "MONCALLS.COM"}, {false, true}},
        ProgramsCase{"MonitorTimer", {"OSTRUM.COM", "MONTIMER.COM"}, {false, true}},
        ProgramsCase{"MonitorNarrow", {"OSTRUM.COM", "MON40.COM"}, {false, true}}),
    [](const testing::TestParamInfo<ProgramsCase>& info) { return std::string(info.param.name); });

}  // namespace
