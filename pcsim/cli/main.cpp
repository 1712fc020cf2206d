// pcsim run [options] PROGRAM...: runs DOS programs one after another in one
// emulated PC and prints what they wrote to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/chips/keyboard.h"
#include "pcsim/machine.h"
#include "pcsim/cli/serial_options.h"
#include "pcsim/chips/video.h"

namespace {

using pcsim::Machine;
using pcsim::RunResult;
using pcsim::Settings;

const char kUsage[] =
    "usage: pcsim run [options] PROGRAM...\n"
    "Runs the DOS programs in turn in one emulated PC (a shell starts each one\n"
    "when the previous one has ended or stayed resident) and prints what they\n"
    "wrote to standard output.\n"
    "\n"
    "options:\n"
    "  --screen                  then print the final 80 x 25 text screen\n"
    "  --marks                   then print the marks written to port E0h\n"
    "  --drive DIR               the host directory behind drive C: (default .)\n"
    "  --adapter mono|cga|vga    the display adapter (default vga)\n"
    "  --rows 25|50              text rows of the VGA (default 25)\n"
    "  --dos-version 5.0|3.30|2.11  the DOS version reported (default 5.0)\n"
    "  --dos2-image with-pattern|without-pattern|near-miss\n"
    "                            DOS 2.x kernel image around its critical-error flag\n"
    "  --instructions-per-tick N emulated instructions per timer tick (default 20000)\n"
    "  --disk-free BYTES         free space on drive C:\n"
    "  --disk-busy-ticks N       ticks each DOS disk call and int 13h stays busy\n"
    "  --prompt-ticks N          ticks the shell waits at its prompt before each program\n"
    "  --keys SCRIPT             keys to type: text with {Alt-C} {F1} {Enter}\n"
    "                            {Ctrl-Break} {wait N} escapes\n"
    "  --instruction-limit N     fail after N instructions (default 2000000000,\n"
    "                            0: no limit)\n"
    "  --tick-limit N            fail after N timer ticks (default 1000000, 0: no limit)\n"
    "  --help                    this text\n"
    "\n"
    "serial ports:\n";

bool ParseNumber(const char* text, uint64_t& value)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    value = std::strtoull(text, &end, 0);
    return end && *end == 0;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "pcsim: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        std::fputs(pcsim::kSerialUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] != "run") return Fail("unknown command '" + args[0] + "' (try pcsim --help)");

    Settings settings;
    bool screen = false, marks = false;
    std::string keys;
    bool have_keys = false;
    std::vector<std::string> programs;
    pcsim::SerialOptions serial;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string serial_error;
        int serial_option = pcsim::ParseSerialOption(args, i, settings, serial, &serial_error);
        if (serial_option < 0) return Fail(serial_error);
        if (serial_option > 0) continue;
        auto value = [&]() -> const char* { return i + 1 < args.size() ? args[++i].c_str() : nullptr; };
        auto number = [&](uint64_t& out) {
            const char* v = value();
            if (!ParseNumber(v, out)) {
                std::fprintf(stderr, "pcsim: %s needs a number\n", a.c_str());
                return false;
            }
            return true;
        };
        uint64_t n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(pcsim::kSerialUsage, stdout);
            return 0;
        } else if (a == "--screen") {
            screen = true;
        } else if (a == "--marks") {
            marks = true;
        } else if (a == "--drive") {
            const char* v = value();
            if (!v) return Fail("--drive needs a directory");
            settings.drive_c = v;
        } else if (a == "--adapter") {
            const char* v = value();
            std::string s = v ? v : "";
            if (s == "mono") settings.adapter = pcsim::Adapter::Monochrome;
            else if (s == "cga") settings.adapter = pcsim::Adapter::Cga;
            else if (s == "vga") settings.adapter = pcsim::Adapter::Vga;
            else return Fail("--adapter takes mono, cga or vga");
        } else if (a == "--rows") {
            if (!number(n) || (n != 25 && n != 50)) return Fail("--rows takes 25 or 50");
            settings.vga_rows = static_cast<int>(n);
        } else if (a == "--dos-version") {
            const char* v = value();
            std::string s = v ? v : "";
            unsigned major = 0, minor = 0;
            char dot = 0;
            if (std::sscanf(s.c_str(), "%u%c%u", &major, &dot, &minor) != 3 || dot != '.' || major < 2 || major > 9 ||
                minor > 99)
                return Fail("--dos-version takes a version such as 5.0, 3.30 or 2.11");
            settings.dos_major = static_cast<uint8_t>(major);
            settings.dos_minor = static_cast<uint8_t>(minor);
        } else if (a == "--dos2-image") {
            const char* v = value();
            std::string s = v ? v : "";
            if (s == "with-pattern") settings.dos2_image = pcsim::Dos2Image::WithPattern;
            else if (s == "without-pattern") settings.dos2_image = pcsim::Dos2Image::WithoutPattern;
            else if (s == "near-miss") settings.dos2_image = pcsim::Dos2Image::NearMissFirst;
            else return Fail("--dos2-image takes with-pattern, without-pattern or near-miss");
        } else if (a == "--instructions-per-tick" || a == "--ticks-per") {
            if (!number(n) || n < 100 || n > 100000000) return Fail("--instructions-per-tick takes 100 to 100000000");
            settings.instructions_per_tick = static_cast<uint32_t>(n);
        } else if (a == "--disk-free") {
            if (!number(n) || n > 0xFFFFFFFFu) return Fail("--disk-free takes a number of bytes");
            settings.disk_free_bytes = static_cast<uint32_t>(n);
        } else if (a == "--disk-busy-ticks") {
            if (!number(n) || n > 0xFFFFFFFFu) return Fail("--disk-busy-ticks takes a number of ticks");
            settings.disk_busy_ticks = static_cast<uint32_t>(n);
        } else if (a == "--prompt-ticks") {
            if (!number(n) || n > 0xFFFFFFFFu) return Fail("--prompt-ticks takes a number of ticks");
            settings.prompt_ticks = static_cast<uint32_t>(n);
        } else if (a == "--keys") {
            const char* v = value();
            if (!v) return Fail("--keys needs a script");
            keys += v;
            have_keys = true;
        } else if (a == "--instruction-limit") {
            if (!number(n)) return Fail("--instruction-limit takes a number");
            settings.instruction_limit = n;
        } else if (a == "--tick-limit") {
            if (!number(n) || n > 0xFFFFFFFFu) return Fail("--tick-limit takes a number");
            settings.tick_limit = static_cast<uint32_t>(n);
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return Fail("unknown option " + a + " (try pcsim --help)");
        } else {
            programs.push_back(a);
        }
    }
    if (programs.empty()) return Fail("no program to run (try pcsim --help)");

    for (const auto& p : programs) {
        std::FILE* f = std::fopen(p.c_str(), "rb");
        if (!f) return Fail("cannot open program " + p);
        std::fclose(f);
    }

    Machine machine(settings);
    for (const auto& p : programs) machine.dos().AddProgram(p);
    {
        std::string error;
        if (!pcsim::ApplySerialOptions(machine, serial, &error)) return Fail(error);
    }
    if (have_keys) {
        std::string error;
        if (!machine.keyboard().QueueScript(keys, &error)) return Fail("--keys: " + error);
    }
    RunResult result = machine.Run();

    std::string output = machine.dos().StandardOutput();
    std::fwrite(output.data(), 1, output.size(), stdout);
    if (screen) {
        if (!output.empty() && output.back() != '\n') std::fputc('\n', stdout);
        std::string dump = machine.video().ScreenDump();
        std::fwrite(dump.data(), 1, dump.size(), stdout);
    }
    if (serial.log) {
        std::string log = pcsim::SerialLog(machine);
        std::fwrite(log.data(), 1, log.size(), stdout);
    }
    if (marks) {
        for (const auto& m : machine.Marks())
            std::printf("mark %u at instruction %llu\n", m.value, static_cast<unsigned long long>(m.instruction));
    }
    std::fflush(stdout);
    if (!result.ok()) return Fail(result.message);
    for (const auto& run : machine.dos().Programs()) {
        if (run.load_error) return Fail("DOS could not load " + run.host_path + " (error " + std::to_string(run.load_error) + ")");
        if (!run.finished) return Fail(run.host_path + " did not finish");
    }
    return 0;
}
