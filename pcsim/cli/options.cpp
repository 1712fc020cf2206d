#include "pcsim/cli/options.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fstream>
#include <sstream>

#include "pcsim/line/device_script.h"
#include "pcsim/line/phone_book.h"

namespace pcsim {
namespace {

// The column where the help text of a row starts.
constexpr size_t kHelpColumn = 28;

// A whole number written in decimal (or, with `base` 0, also 0x.. hex and
// 0.. octal) and no larger than `max`.
bool Number(const std::string& text, int base, uint64_t max, uint64_t& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, base);
    return end && *end == 0 && value <= max;
}

bool Refuse(std::string& error, const std::string& message)
{
    error = message;
    return false;
}

// A numeric option of the settings: `field` gets the number when it lies
// in [min, max].
template <typename Field>
bool SetNumber(Field& field, const std::string& value, int base, uint64_t min, uint64_t max, std::string& error,
               const std::string& message)
{
    uint64_t n = 0;
    if (!Number(value, base, max, n) || n < min) return Refuse(error, message);
    field = static_cast<Field>(n);
    return true;
}

// An option that names one of a few values: `field` gets values[i] for
// names[i].
template <typename Field, size_t N>
bool SetChoice(Field& field, const std::string& value, const char* const (&names)[N], const Field (&values)[N],
               std::string& error, const std::string& message)
{
    for (size_t i = 0; i < N; ++i) {
        if (value == names[i]) {
            field = values[i];
            return true;
        }
    }
    return Refuse(error, message);
}

using O = RunOptions;
using S = std::string;

// The rows that two names share.
bool SetInstructionsPerTick(O& o, int, const S& v, S& error)
{
    return SetNumber(o.settings.instructions_per_tick, v, 0, 100, 100000000, error,
                     "--instructions-per-tick takes 100 to 100000000");
}

bool AskForHelp(O& o, int, const S&, S&) { return o.help = true; }

// A TRIGGER=ANSWER rule for the device on `port`, refused here when the
// device's language would refuse it.
bool AddReply(O& o, int port, const S& v, S& error)
{
    std::string trigger, answer, why;
    if (!ParseReplyRule(v, &trigger, &answer, &why))
        return Refuse(error, "COM" + std::to_string(port + 1) + " reply: " + why);
    o.settings.serial_devices[port].replies.push_back(v);
    return true;
}

}  // namespace

const Option kRunOptions[] = {
    {nullptr, nullptr, "options:", nullptr},
    {"--screen", nullptr, "then print the final 80 x 25 text screen",
     [](O& o, int, const S&, S&) { return o.screen = true; }},
    {"--marks", nullptr, "then print the marks written to port E0h",
     [](O& o, int, const S&, S&) { return o.marks = true; }},
    {"--drive", "DIR", "the host directory behind drive C: (default .)",
     [](O& o, int, const S& v, S& error) {
         struct stat st;
         if (stat(v.c_str(), &st) != 0) return Refuse(error, "--drive: no directory " + v);
         if (!S_ISDIR(st.st_mode)) return Refuse(error, "--drive: " + v + " is not a directory");
         o.settings.drive_c = v;
         o.drive_given = true;
         return true;
     }},
    {"--adapter", "mono|cga|vga", "the display adapter (default vga)",
     [](O& o, int, const S& v, S& error) {
         return SetChoice(o.settings.adapter, v, {"mono", "cga", "vga"},
                          {Adapter::Monochrome, Adapter::Cga, Adapter::Vga}, error, "--adapter takes mono, cga or vga");
     }},
    {"--rows", "25|50", "text rows of the VGA (default 25)",
     [](O& o, int, const S& v, S& error) {
         uint64_t n = 0;
         if (!Number(v, 0, 50, n) || (n != 25 && n != 50)) return Refuse(error, "--rows takes 25 or 50");
         o.settings.vga_rows = static_cast<int>(n);
         return true;
     }},
    {"--dos-version", "5.0|3.30|2.11", "the DOS version reported (default 5.0)",
     [](O& o, int, const S& v, S& error) {
         unsigned major = 0, minor = 0;
         char dot = 0;
         if (std::sscanf(v.c_str(), "%u%c%u", &major, &dot, &minor) != 3 || dot != '.' || major < 2 || major > 9 ||
             minor > 99)
             return Refuse(error, "--dos-version takes a version such as 5.0, 3.30 or 2.11");
         o.settings.dos_major = static_cast<uint8_t>(major);
         o.settings.dos_minor = static_cast<uint8_t>(minor);
         return true;
     }},
    {"--ansi", "on|off", "CON interprets ANSI escape sequences (default off;\non in pcsim shell)",
     [](O& o, int, const S& v, S& error) {
         return SetChoice(o.settings.ansi_console, v, {"on", "off"}, {true, false}, error, "--ansi takes on or off");
     }},
    {"--dos2-image", "with-pattern|without-pattern|near-miss",
     "DOS 2.x kernel image around its critical-error flag",
     [](O& o, int, const S& v, S& error) {
         return SetChoice(o.settings.dos2_image, v, {"with-pattern", "without-pattern", "near-miss"},
                          {Dos2Image::WithPattern, Dos2Image::WithoutPattern, Dos2Image::NearMissFirst}, error,
                          "--dos2-image takes with-pattern, without-pattern or near-miss");
     }},
    {"--upper-memory", nullptr, "DOS 5's upper memory blocks at D000h-EFFFh, for LH",
     [](O& o, int, const S&, S&) { return o.settings.upper_memory = true; }},
    {"--instructions-per-tick", "N", "emulated instructions per timer tick (default 20000)", SetInstructionsPerTick},
    {"--ticks-per", "N", "the older name of --instructions-per-tick", SetInstructionsPerTick},
    {"--disk-free", "BYTES", "free space on drive C:",
     [](O& o, int, const S& v, S& error) {
         return SetNumber(o.settings.disk_free_bytes, v, 0, 0, 0xFFFFFFFFu, error,
                          "--disk-free takes a number of bytes");
     }},
    {"--disk-busy-ticks", "N", "ticks each DOS disk call and int 13h stays busy",
     [](O& o, int, const S& v, S& error) {
         return SetNumber(o.settings.disk_busy_ticks, v, 0, 0, 0xFFFFFFFFu, error,
                          "--disk-busy-ticks takes a number of ticks");
     }},
    {"--prompt-ticks", "N", "ticks the shell waits at its prompt before each program",
     [](O& o, int, const S& v, S& error) {
         return SetNumber(o.settings.prompt_ticks, v, 0, 0, 0xFFFFFFFFu, error,
                          "--prompt-ticks takes a number of ticks");
     }},
    {"--keys", "SCRIPT", "keys to type: text with {Alt-C} {F1} {Enter}\n{Ctrl-Break} {wait N} escapes",
     [](O& o, int, const S& v, S&) {
         o.keys += v;
         return o.have_keys = true;
     }},
    {"--instruction-limit", "N", "fail after N instructions (default 2000000000,\n0: no limit)",
     [](O& o, int, const S& v, S& error) {
         return SetNumber(o.settings.instruction_limit, v, 0, 0, UINT64_MAX, error,
                          "--instruction-limit takes a number");
     }},
    {"--tick-limit", "N", "fail after N timer ticks (default 1000000, 0: no limit)",
     [](O& o, int, const S& v, S& error) {
         return SetNumber(o.settings.tick_limit, v, 0, 0, 0xFFFFFFFFu, error, "--tick-limit takes a number");
     }},
    {"--ticks", "N", "stop after N timer ticks, still running (0: run to the end)",
     [](O& o, int, const S& v, S& error) {
         return SetNumber(o.run_ticks, v, 0, 0, 0xFFFFFFFFu, error, "--ticks takes a number of ticks");
     }},
    {"--picture", "FILE.png", "then write the final screen as a PNG picture",
     [](O& o, int, const S& v, S&) {
         o.picture = v;
         return true;
     }},
    {"--snapshot", "TICK=PREFIX", "at that tick, write the screen to PREFIX.txt (as\n--screen prints it), its attributes to PREFIX.attr\n(hexadecimal) and its picture to PREFIX.png",
     [](O& o, int, const S& v, S& error) {
         size_t equals = v.find('=');
         uint64_t tick = 0;
         if (equals == S::npos || equals + 1 == v.size() || !Number(v.substr(0, equals), 10, UINT32_MAX, tick))
             return Refuse(error, "--snapshot takes TICK=PREFIX, e.g. 150=installed");
         o.snapshots.push_back({tick, v.substr(equals + 1)});
         return true;
     }},
    {"--font", "FILE", "the console font of pictures (default: the installed\nVGA font, /usr/share/consolefonts/default8x16.psf.gz)",
     [](O& o, int, const S& v, S&) {
         o.font = v;
         return true;
     }},
    {"--help", nullptr, "this text (also -h)", AskForHelp},
    {"-h", nullptr, nullptr, AskForHelp},

    {nullptr, nullptr, "serial ports:", nullptr},
    {"--comN-base", "ADDR", "the base address of COMN (N = 1-4; 0: none;\ndefault COM1 0x3f8, COM2 0x2f8)",
     [](O& o, int port, const S& v, S& error) {
         return SetNumber(o.settings.com_ports[port], v, 0, 0, 0xFFF8, error,
                          "--com" + std::to_string(port + 1) + "-base takes a port address such as 0x3e8 (0: none)");
     }},
    {"--comN-peer", "device|modem|none", "what is on the line of COMN\n(default device: silent, with DSR and CTS on)",
     [](O& o, int port, const S& v, S& error) {
         using K = Settings::SerialPeerKind;
         return SetChoice(o.settings.serial_peers[port], v, {"device", "modem", "none"},
                          {K::Device, K::Modem, K::Nothing}, error,
                          "--com" + std::to_string(port + 1) + "-peer takes device, modem or none");
     }},
    {"--comN-script", "FILE", "a script for the device on COMN (see README)",
     [](O& o, int port, const S& v, S& error) {
         std::ifstream in(v, std::ios::binary);
         if (!in) return Refuse(error, "cannot read the COM" + std::to_string(port + 1) + " script " + v);
         std::stringstream text;
         text << in.rdbuf();
         DeviceScript script;
         std::string why;
         if (!script.Parse(text.str(), &why)) return Refuse(error, v + ": " + why);
         o.settings.serial_devices[port].scripts.push_back(text.str());
         return true;
     }},
    {"--comN-reply", "'TRIGGER=ANSWER'",
     "when what COMN's device received ends with\nTRIGGER, it sends ANSWER (escapes \\r \\n \\xHH \\=)",
     [](O& o, int port, const S& v, S& error) { return AddReply(o, port, v, error); }},
    {"--serial-reply", "'TRIGGER=ANSWER'", "the same for COM1",
     [](O& o, int, const S& v, S& error) { return AddReply(o, 0, v, error); }},
    {"--comN-flow", "rts|xon|rts+xon|none", "flow control the device honours",
     [](O& o, int port, const S& v, S& error) {
         return SetChoice(o.settings.serial_devices[port].flow, v, {"rts", "xon", "rts+xon", "none"},
                          {S("rts"), S("xon"), S("rts+xon"), S("none")}, error,
                          "--com" + std::to_string(port + 1) + "-flow takes rts, xon, rts+xon or none");
     }},
    {"--comN-line", "BAUD,FORMAT", "the device is set to this rate and format, e.g.\n1200,8N1 (default: it follows the UART)",
     [](O& o, int port, const S& v, S& error) {
         double baud = 0;
         uint8_t format = 0;
         if (v != "follow" && !ParseLineFormat(v, &baud, &format))
             return Refuse(error, "--com" + std::to_string(port + 1) +
                                      "-line takes a rate and format such as 1200,8N1, or follow");
         o.settings.serial_devices[port].line = v;
         return true;
     }},
    {"--modem-dial", "connect|no-carrier|busy|no-answer|no-dialtone",
     "how the built-in modem's dials end (default connect)",
     [](O& o, int, const S& v, S& error) {
         using D = Settings::DialResult;
         return SetChoice(o.settings.modem.dial_result, v, {"connect", "no-carrier", "busy", "no-answer", "no-dialtone"},
                          {D::Connect, D::NoCarrier, D::Busy, D::NoAnswer, D::NoDialtone}, error,
                          "--modem-dial takes connect, no-carrier, busy, no-answer or no-dialtone");
     }},
    {"--modem-rate", "N", "the rate of its CONNECT (default 1200)",
     [](O& o, int, const S& v, S& error) {
         return SetNumber(o.settings.modem.connect_rate, v, 10, 1, 115200, error,
                          "--modem-rate takes a rate such as 2400");
     }},
    {"--modem-dial-ticks", "N", "ticks from a dial to its result (default 36)",
     [](O& o, int, const S& v, S& error) {
         return SetNumber(o.settings.modem.dial_ticks, v, 10, 0, 100000, error,
                          "--modem-dial-ticks takes a number of ticks");
     }},
    {"--modem-remote-echo", nullptr, "on line, the far end echoes what it receives",
     [](O& o, int, const S&, S&) { return o.settings.modem.remote_echo = true; }},
    {"--phonebook", "FILE", "numbers the modem dials over TCP: lines NUMBER host:port\n(host:port also dials as it is; 555-0100 is the demo host)",
     [](O& o, int, const S& v, S& error) { return LoadPhoneBook(v, &o.settings.modem.phonebook, &error); }},
    {"--serial-log", nullptr, "then print what went over each serial line",
     [](O& o, int, const S&, S&) { return o.serial_log = true; }},
};

const size_t kRunOptionCount = sizeof kRunOptions / sizeof kRunOptions[0];

namespace {

// Whether `arg` is a name of the row: each N of the pattern stands for a
// digit 1-4, which goes to `port` (0-3).
bool Matches(const char* pattern, const std::string& arg, int& port)
{
    port = 0;
    if (std::strlen(pattern) != arg.size()) return false;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (pattern[i] == 'N') {
            if (arg[i] < '1' || arg[i] > '4') return false;
            port = arg[i] - '1';
        } else if (pattern[i] != arg[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string RunUsage()
{
    std::string text =
        "usage: pcsim run [options] [PROGRAM...]\n"
        "       pcsim shell [options]\n"
        "       pcsim modem --listen HOST:PORT [modem options]: the modem alone\n"
        "                   (pcsim modem --help)\n"
        "       pcsim --help (or -h, or help): this text\n"
        "run: runs the DOS programs in turn in one emulated PC (a shell starts each\n"
        "one when the previous one has ended or stayed resident) and prints what\n"
        "they wrote to standard output.  With no program, the shell takes the lines\n"
        "typed with --keys as its commands, until EXIT or --ticks.\n"
        "shell: the PC in this terminal, at the DOS prompt, in real time.  Drive C:\n"
        "is a fresh directory holding KAVREL.COM, OSTRUM.COM, GREET.COM, DIRLIST.COM\n"
        "and KEYCODE.COM (--drive DIR for another); COM1 has the built-in modem.\n"
        "Keys: Ctrl-] leaves, Ctrl-\\ is Ctrl-Break, Ctrl-^ (Ctrl-6) writes a\n"
        "picture of the screen, pcsim-N.png in the current directory.\n";
    for (size_t r = 0; r < kRunOptionCount; ++r) {
        const Option& row = kRunOptions[r];
        if (!row.name) {
            text += "\n" + std::string(row.help) + "\n";
            continue;
        }
        if (!row.help) continue;  // a second name that the row before mentions
        std::string left = "  " + std::string(row.name) + (row.value ? " " + std::string(row.value) : "");
        if (left.size() + 1 < kHelpColumn) left.resize(kHelpColumn, ' ');
        else left += "\n" + std::string(kHelpColumn, ' ');
        text += left;
        for (const char* c = row.help; *c; ++c) {
            text += *c;
            if (*c == '\n') text += std::string(kHelpColumn, ' ');
        }
        text += '\n';
    }
    return text;
}

bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const Option* found = nullptr;
        int port = 0;
        if (!arg.empty() && arg[0] == '-') {
            for (size_t r = 0; r < kRunOptionCount && !found; ++r)
                if (kRunOptions[r].name && Matches(kRunOptions[r].name, arg, port)) found = &kRunOptions[r];
        }
        if (!found) {
            if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-')
                return Refuse(error, "unknown option " + arg + " (try pcsim --help)");
            options.programs.push_back(arg);
            continue;
        }
        std::string value;
        if (found->value) {
            if (i + 1 >= args.size()) return Refuse(error, arg + " needs " + found->value);
            value = args[++i];
        }
        if (!found->apply(options, port, value, error)) return false;
        if (options.help) return true;
    }
    for (int port = 0; port < 4; ++port) {
        if (options.settings.com_ports[port] == 0 && !options.settings.serial_devices[port].empty())
            return Refuse(error, "the machine has no COM" + std::to_string(port + 1));
    }
    return true;
}

}  // namespace pcsim
