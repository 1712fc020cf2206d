// The options table of `pcsim run`: each option reaches the setting it
// names, bad values and unknown options are refused with a message, the
// COMN rows answer for COM1-COM4 only, and the usage text shows every name
// the parser takes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pcsim/cli/options.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/machine.h"
#include "tests/support/host/host_test.h"

namespace pcsim {
namespace {

RunOptions Parse(std::vector<std::string> args)
{
    RunOptions options;
    std::string error;
    EXPECT_TRUE(ParseRunOptions(args, options, error)) << error;
    return options;
}

TEST(CommandLineOptions, EachOptionReachesItsSetting)
{
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const RunOptions&)> holds;
    };
    const Case cases[] = {
        {{"--screen"}, [](const RunOptions& o) { return o.screen && !o.marks; }},
        {{"--marks"}, [](const RunOptions& o) { return o.marks && !o.screen; }},
        {{"--drive", "/"}, [](const RunOptions& o) { return o.settings.drive_c == "/" && o.drive_given; }},
        {{"--adapter", "mono"}, [](const RunOptions& o) { return o.settings.adapter == Adapter::Monochrome; }},
        {{"--adapter", "cga"}, [](const RunOptions& o) { return o.settings.adapter == Adapter::Cga; }},
        {{"--rows", "50"}, [](const RunOptions& o) { return o.settings.vga_rows == 50; }},
        {{"--ansi", "on"}, [](const RunOptions& o) { return o.settings.ansi_console; }},
        {{"--ansi", "on", "--ansi", "off"}, [](const RunOptions& o) { return !o.settings.ansi_console; }},
        {{"--dos-version", "3.30"},
         [](const RunOptions& o) { return o.settings.dos_major == 3 && o.settings.dos_minor == 30; }},
        {{"--dos2-image", "near-miss"},
         [](const RunOptions& o) { return o.settings.dos2_image == Dos2Image::NearMissFirst; }},
        {{"--instructions-per-tick", "0x1000"}, [](const RunOptions& o) { return o.settings.instructions_per_tick == 4096; }},
        {{"--ticks-per", "5000"}, [](const RunOptions& o) { return o.settings.instructions_per_tick == 5000; }},
        {{"--upper-memory"}, [](const RunOptions& o) { return o.settings.upper_memory; }},
        {{"--disk-free", "65536"}, [](const RunOptions& o) { return o.settings.disk_free_bytes == 65536; }},
        {{"--disk-busy-ticks", "3"}, [](const RunOptions& o) { return o.settings.disk_busy_ticks == 3; }},
        {{"--prompt-ticks", "7"}, [](const RunOptions& o) { return o.settings.prompt_ticks == 7; }},
        {{"--keys", "ab", "--keys", "{Enter}"},
         [](const RunOptions& o) { return o.have_keys && o.keys == "ab{Enter}"; }},
        {{"--instruction-limit", "0"}, [](const RunOptions& o) { return o.settings.instruction_limit == 0; }},
        {{"--tick-limit", "20"}, [](const RunOptions& o) { return o.settings.tick_limit == 20; }},
        {{"--com3-base", "0x3e8"}, [](const RunOptions& o) { return o.settings.com_ports[2] == 0x3E8; }},
        {{"--com2-base", "0"}, [](const RunOptions& o) { return o.settings.com_ports[1] == 0; }},
        {{"--com4-peer", "modem"},
         [](const RunOptions& o) { return o.settings.serial_peers[3] == Settings::SerialPeerKind::Modem; }},
        {{"--com1-peer", "none"},
         [](const RunOptions& o) { return o.settings.serial_peers[0] == Settings::SerialPeerKind::Nothing; }},
        {{"--serial-reply", "A=B", "--com1-reply", "C=D"},
         [](const RunOptions& o) { return o.settings.serial_devices[0].replies == std::vector<std::string>{"A=B", "C=D"}; }},
        {{"--com2-flow", "rts+xon"}, [](const RunOptions& o) { return o.settings.serial_devices[1].flow == "rts+xon"; }},
        {{"--com1-line", "2400,7E1"}, [](const RunOptions& o) { return o.settings.serial_devices[0].line == "2400,7E1"; }},
        {{"--com1-line", "follow"}, [](const RunOptions& o) { return o.settings.serial_devices[0].line == "follow"; }},
        {{"--modem-dial", "no-dialtone"},
         [](const RunOptions& o) { return o.settings.modem.dial_result == Settings::DialResult::NoDialtone; }},
        {{"--modem-rate", "9600"}, [](const RunOptions& o) { return o.settings.modem.connect_rate == 9600; }},
        {{"--modem-dial-ticks", "5"}, [](const RunOptions& o) { return o.settings.modem.dial_ticks == 5; }},
        {{"--modem-remote-echo"}, [](const RunOptions& o) { return o.settings.modem.remote_echo; }},
        {{"--serial-log"}, [](const RunOptions& o) { return o.serial_log; }},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        RunOptions options = Parse(c.args);
        EXPECT_TRUE(c.holds(options)) << joined;
        EXPECT_TRUE(options.programs.empty()) << joined;
    }
}

// The serial device's options are settings of the machine: a script file's
// text is checked when the option is read and carried out when the machine
// plugs the device in; a bad script, or a device on a port the machine
// does not have, is refused before any machine is built.
TEST(CommandLineOptions, SerialDeviceOptionsBuildTheDevice)
{
    std::filesystem::path dir = hosttest::ScratchDrive("pcsim_options");
    const std::string script = (dir / "dev.txt").string(), bad = (dir / "bad.txt").string();
    std::ofstream(script) << "flow xon\ndcd on\n";
    std::ofstream(bad) << "send ok\nreply nothing\n";

    RunOptions options = Parse({"--com2-script", script, "--com2-reply", "AT\\r=OK", "--com2-line", "2400,7E1"});
    EXPECT_EQ(options.settings.serial_devices[1].scripts, std::vector<std::string>{"flow xon\ndcd on\n"});
    Machine machine(options.settings);
    SerialPeer& peer = *machine.serial_peer(1);
    EXPECT_TRUE(peer.HonouringXonXoff());
    EXPECT_TRUE(peer.Dcd());
    EXPECT_FALSE(machine.serial_peer(0)->Dcd());

    struct Refused {
        std::vector<std::string> args;
        std::string message;
    };
    const Refused refused[] = {
        {{"--com1-script", bad}, bad + ": line 2: a reply needs TRIGGER=ANSWER"},
        {{"--com1-script", (dir / "none.txt").string()}, "cannot read the COM1 script " + (dir / "none.txt").string()},
        {{"--com3-reply", "x"}, "COM3 reply: a reply needs TRIGGER=ANSWER"},
        {{"--com2-script", script, "--com2-base", "0"}, "the machine has no COM2"},
        {{"--com3-flow", "rts"}, "the machine has no COM3"},
    };
    for (const Refused& r : refused) {
        RunOptions o;
        std::string error;
        EXPECT_FALSE(ParseRunOptions(r.args, o, error)) << r.message;
        EXPECT_EQ(error, r.message);
    }
}

TEST(CommandLineOptions, ProgramsAndOptionsMixAndHelpStopsTheParse)
{
    RunOptions options = Parse({"A.COM", "--screen", "-x", "B.COM", "--rows", "50", "C.COM"});
    EXPECT_EQ(options.programs, (std::vector<std::string>{"A.COM", "-x", "B.COM", "C.COM"}));
    EXPECT_TRUE(options.screen);
    EXPECT_EQ(options.settings.vga_rows, 50);

    for (const char* help : {"--help", "-h"}) {
        RunOptions asked = Parse({"--marks", help, "--bogus"});
        EXPECT_TRUE(asked.help) << help;
        EXPECT_TRUE(asked.marks) << help;
    }
}

TEST(CommandLineOptions, BadValuesAndUnknownOptionsAreRefused)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--com5-peer", "modem"}, "unknown option --com5-peer"},
        {{"--com0-base", "0x3f8"}, "unknown option --com0-base"},
        {{"--com1-speed", "9600"}, "unknown option --com1-speed"},
        {{"--drive"}, "--drive needs DIR"},
        {{"--com2-peer"}, "--com2-peer needs device|modem|none"},
        {{"--adapter", "ega"}, "--adapter takes mono, cga or vga"},
        {{"--rows", "43"}, "--rows takes 25 or 50"},
        {{"--ansi", "yes"}, "--ansi takes on or off"},
        {{"--dos-version", "5"}, "--dos-version takes a version"},
        {{"--dos-version", "1.0"}, "--dos-version takes a version"},
        {{"--dos2-image", "plain"}, "--dos2-image takes"},
        {{"--instructions-per-tick", "99"}, "--instructions-per-tick takes 100 to 100000000"},
        {{"--ticks-per", "100000001"}, "--instructions-per-tick takes 100 to 100000000"},
        {{"--disk-free", "4294967296"}, "--disk-free takes a number of bytes"},
        {{"--tick-limit", "12x"}, "--tick-limit takes a number"},
        {{"--com3-base", "0xFFFA"}, "--com3-base takes a port address"},
        {{"--com1-peer", "phone"}, "--com1-peer takes device, modem or none"},
        {{"--com4-flow", "cts"}, "--com4-flow takes rts, xon, rts+xon or none"},
        {{"--com2-line", "fast"}, "--com2-line takes a rate and format"},
        {{"--modem-dial", "ring"}, "--modem-dial takes"},
        {{"--modem-rate", "0"}, "--modem-rate takes a rate"},
        {{"--modem-rate", "0x960"}, "--modem-rate takes a rate"},
        {{"--modem-dial-ticks", "100001"}, "--modem-dial-ticks takes a number of ticks"},
        {{"--phonebook", "/nonexistent/phone.txt"}, "cannot read phone book /nonexistent/phone.txt"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        std::string error;
        EXPECT_FALSE(ParseRunOptions(c.args, options, error)) << c.args[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << c.args[0] << ": " << error;
    }
}

TEST(CommandLineOptions, TheUsageShowsEveryNameThatParses)
{
    const std::string usage = RunUsage();
    EXPECT_NE(usage.find("usage: pcsim run [options] [PROGRAM...]"), std::string::npos);
    EXPECT_NE(usage.find("       pcsim shell [options]"), std::string::npos);
    for (size_t r = 0; r < kRunOptionCount; ++r) {
        const Option& row = kRunOptions[r];
        if (!row.name) {
            EXPECT_NE(usage.find(std::string("\n") + row.help + "\n"), std::string::npos) << row.help;
            continue;
        }
        // A row's name, with its value, starts a line of the usage; a name
        // without its own text is mentioned in the row before.
        std::string shown = "\n  " + std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
        if (row.help) EXPECT_NE(usage.find(shown), std::string::npos) << row.name;
        else EXPECT_NE(usage.find(std::string("also ") + row.name), std::string::npos) << row.name;
    }
}

}  // namespace
}  // namespace pcsim
