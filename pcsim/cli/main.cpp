// pcsim run [options] [PROGRAM...]: runs DOS programs one after another in
// one emulated PC and prints what they wrote to standard output (with no
// program, the shell runs the command lines typed with --keys).
// pcsim shell [options]: the emulated PC in this terminal (shell_session.h).
// pcsim modem --listen HOST:PORT: the modem alone, for other emulators
// (modem_command.h).
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/video.h"
#include "pcsim/cli/modem_command.h"
#include "pcsim/cli/options.h"
#include "pcsim/cli/picture.h"
#include "pcsim/cli/screen_frame.h"
#include "pcsim/cli/shell_session.h"
#include "pcsim/dos/dos.h"
#include "pcsim/cli/traffic_log.h"
#include "pcsim/machine.h"

namespace {

using pcsim::Machine;
using pcsim::RunResult;

// Errors go to stderr so that standard output keeps to what the run prints; the 2 returned here
// becomes the exit status of main.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "pcsim: %s\n", message.c_str());
    return 2;
}

}  // namespace

static int Main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(pcsim::RunUsage().c_str(), args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "modem") return pcsim::RunModemCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args[0] != "run" && args[0] != "shell") return Fail("unknown command '" + args[0] + "' (try pcsim --help)");

    pcsim::RunOptions options;
    // At the shell COM1 has the built-in modem, for the terminal to dial
    // out.  Its clock follows real time, so the machine runs on while a
    // call is made, and a number that leads nowhere gets NO CARRIER as on
    // a real line (a scripted run's modem connects to nothing, for tests).
    // CON has the ANSI console, for the hosts it reaches to draw as their
    // users meant.
    if (args[0] == "shell") {
        options.settings.serial_peers[0] = pcsim::Settings::SerialPeerKind::Modem;
        options.settings.modem.wait_for_host = false;
        options.settings.modem.dial_result = pcsim::Settings::DialResult::NoCarrier;
        options.settings.ansi_console = true;
    }
    std::string error;
    if (!pcsim::ParseRunOptions(std::vector<std::string>(args.begin() + 1, args.end()), options, error))
        return Fail(error);
    if (options.help) {
        std::fputs(pcsim::RunUsage().c_str(), stdout);
        return 0;
    }
    if (args[0] == "shell") return pcsim::RunShellSession(options, argv[0]);
    const std::vector<std::string>& programs = options.programs;
    if (programs.empty() && !options.have_keys && options.run_ticks == 0)
        return Fail("no program to run and no keys for the shell (try pcsim --help)");
    options.settings.interactive_shell = programs.empty();

    for (const auto& p : programs) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0) return Fail("cannot open program " + p);
        if (!S_ISREG(st.st_mode)) return Fail("cannot run " + p + ": not a file");
        std::FILE* f = std::fopen(p.c_str(), "rb");
        if (!f) return Fail("cannot open program " + p);
        std::fclose(f);
    }

    Machine machine(options.settings);
    for (const auto& p : programs) machine.dos().AddProgram(p);
    if (options.have_keys && !machine.keyboard().QueueScript(options.keys, &error)) return Fail("--keys: " + error);
    std::string snapshot_error;
    for (const auto& snapshot : options.snapshots) {
        machine.AtTick(snapshot.tick, [&machine, &options, &snapshot_error, snapshot] {
            std::string why;
            const std::pair<const char*, std::string> files[] = {{".txt", machine.video().ScreenDump()},
                                                                 {".attr", pcsim::AttributeDump(machine.video())}};
            for (const auto& [suffix, dump] : files) {
                std::FILE* text = std::fopen((snapshot.prefix + suffix).c_str(), "wb");
                if (!text || std::fwrite(dump.data(), 1, dump.size(), text) != dump.size())
                    snapshot_error = "cannot write " + snapshot.prefix + suffix;
                if (text) std::fclose(text);
            }
            if (!pcsim::WriteScreenPicture(pcsim::ScreenFrame::Of(machine.video()), options.font, snapshot.prefix + ".png", &why))
                snapshot_error = why;
        });
    }
    RunResult result = options.run_ticks ? machine.RunTicks(options.run_ticks) : machine.Run();

    std::string output = machine.dos().StandardOutput();
    std::fwrite(output.data(), 1, output.size(), stdout);
    if (options.screen) {
        if (!output.empty() && output.back() != '\n') std::fputc('\n', stdout);
        std::string dump = machine.video().ScreenDump();
        std::fwrite(dump.data(), 1, dump.size(), stdout);
    }
    if (options.serial_log) {
        std::string log = pcsim::TrafficLog(machine);
        std::fwrite(log.data(), 1, log.size(), stdout);
    }
    if (options.marks) {
        for (const auto& m : machine.Marks())
            std::printf("mark %u at instruction %llu\n", m.value, static_cast<unsigned long long>(m.instruction));
    }
    std::fflush(stdout);
    if (!options.picture.empty() &&
        !pcsim::WriteScreenPicture(pcsim::ScreenFrame::Of(machine.video()), options.font, options.picture, &error))
        return Fail(error);
    if (!snapshot_error.empty()) return Fail(snapshot_error);
    if (!result.ok()) return Fail(result.message);
    for (const auto& run : machine.dos().Programs()) {
        if (run.load_error) return Fail("DOS could not load " + run.host_path + " (error " + std::to_string(run.load_error) + ")");
        if (!run.finished && options.run_ticks == 0) return Fail(run.host_path + " did not finish");
    }
    return 0;
}

// Whatever goes wrong on the host's side (a file that cannot be read, no
// memory) ends with a message and status 2 rather than an abort.
int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
