#include "pcsim/cli/shell_session.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/video.h"
#include "pcsim/cli/key_decoder.h"
#include "pcsim/cli/picture.h"
#include "pcsim/cli/terminal_screen.h"
#include "pcsim/dos/dos.h"
#include "pcsim/machine.h"

namespace pcsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenRows = 25, kScreenColumns = 80;
constexpr auto kFrame = std::chrono::milliseconds(33);       // about 30 frames a second
constexpr auto kEscapeQuiet = std::chrono::milliseconds(40);  // a lone ESC after this is the Esc key
const char kHint[] = "Ctrl-] leaves   Ctrl-\\ Ctrl-Break   Ctrl-^ picture";

// The terminal as it was, for every way out.
termios g_saved;
// Shared with the signal handlers, hence volatile sig_atomic_t; g_raw tells whether there is a
// terminal mode to put back.
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_resized = 0;
const char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Clears g_raw first, so that of the calls from the session's end, atexit and a signal only the
// first takes effect. It keeps to tcsetattr and write because both may be called in a signal
// handler, which printf may not.
void RestoreTerminal()
{
    if (!g_raw) return;
    g_raw = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    ssize_t ignored = write(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
    (void)ignored;
}

// The session's own drive, for a signal to remove as well: its programs'
// paths and the directory's, made before the session starts (a handler
// may only unlink and rmdir).
char g_drive_paths[6][4096];
volatile sig_atomic_t g_drive_paths_set = 0;

void OnFatalSignal(int number)
{
    if (g_drive_paths_set) {
        for (int i = 0; i < 5; ++i) unlink(g_drive_paths[i]);
        rmdir(g_drive_paths[5]);
    }
    RestoreTerminal();
    signal(number, SIG_DFL);
    raise(number);
}

// Only notes the change; the session's loop reads the new size on its next pass.
void OnResize(int) { g_resized = 1; }

bool TerminalSize(int* rows, int* columns)
{
    winsize size{};
    // A terminal that does not know its size can report zero rows; that counts as a failure and
    // leaves both outputs as they were.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return false;
    *rows = size.ws_row;
    *columns = size.ws_col;
    return true;
}

void Put(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text; the next round goes on after that part.
        ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

int Refuse(const std::string& message)
{
    std::fprintf(stderr, "pcsim shell: %s\n", message.c_str());
    return 2;
}

// The directory of the DOS programs built beside pcsim (build/dos beside
// build/pcsim/pcsim).
std::string ProgramDirectory(const std::string& program)
{
    char self[4096];
    // readlink adds no terminating null, so the string is built from the returned length. When the
    // link cannot be read, argv[0] serves instead.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : program;
    size_t slash = exe.rfind('/');
    std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    // A program at /src/build/pcsim/pcsim gives /src/build/pcsim/../dos.
    return dir + "/../dos";
}

const char* const kDrivePrograms[] = {"KAVREL.COM", "OSTRUM.COM", "GREET.COM", "DIRLIST.COM", "KEYCODE.COM"};

// A fresh directory for drive C: with the programs to try.
bool PrepareDrive(const std::string& program, std::string* drive, std::string* error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pcsim-drive-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        *error = "cannot make a directory for drive C: (" + pattern + ")";
        return false;
    }
    *drive = name.data();
    std::string from = ProgramDirectory(program);
    for (const char* file : kDrivePrograms) {
        std::ifstream in(from + "/" + file, std::ios::binary);
        if (!in) {
            *error = std::string("cannot find ") + file + " in " + from + " (build it first: make)";
            return false;
        }
        std::ofstream out(*drive + "/" + file, std::ios::binary);
        out << in.rdbuf();
        if (!out) {
            *error = "cannot write " + *drive + "/" + file;
            return false;
        }
    }
    return true;
}

// The session's own drive goes at the end: the programs put there, then
// the directory.  What the user saved there (a capture) keeps it, and the
// closing line names it.
bool RemoveDrive(const std::string& drive)
{
    for (const char* file : kDrivePrograms) unlink((drive + "/" + file).c_str());
    return rmdir(drive.c_str()) == 0;
}

// Counts up from 1 to the first name stat cannot find: with pcsim-1.png and pcsim-3.png present it
// returns pcsim-2.png.
std::string FreePictureName()
{
    for (int n = 1;; ++n) {
        std::string name = "pcsim-" + std::to_string(n) + ".png";
        struct stat st;
        if (stat(name.c_str(), &st) != 0) return name;
    }
}

}  // namespace

int RunShellSession(RunOptions options, const std::string& program)
{
    if (!isatty(STDIN_FILENO)) return Refuse("standard input is not a terminal (for a scripted run: pcsim run --keys)");
    if (!isatty(STDOUT_FILENO)) return Refuse("standard output is not a terminal");
    int rows = 0, columns = 0;
    if (!TerminalSize(&rows, &columns)) return Refuse("cannot tell the terminal's size");
    if (rows < kScreenRows || columns < kScreenColumns)
        return Refuse("the terminal is " + std::to_string(columns) + " x " + std::to_string(rows) +
                      "; the PC's screen needs at least 80 x 25");
    if (!options.programs.empty()) return Refuse("takes no programs: type their names at the prompt");

    Settings& settings = options.settings;
    settings.interactive_shell = true;
    settings.tick_limit = 0;
    settings.instruction_limit = 0;
    // Nobody reads the recordings of a session: they would only grow.
    settings.record_port_traffic = false;
    settings.record_serial_traffic = false;
    std::string error, drive = settings.drive_c;
    bool own_drive = false;
    if (!options.drive_given) {
        if (!PrepareDrive(program, &drive, &error)) {
            if (drive != settings.drive_c) RemoveDrive(drive);
            return Refuse(error);
        }
        settings.drive_c = drive;
        own_drive = true;
        for (int i = 0; i < 6; ++i) {
            std::string path = i < 5 ? drive + "/" + kDrivePrograms[i] : drive;
            std::snprintf(g_drive_paths[i], sizeof g_drive_paths[i], "%s", path.c_str());
        }
        g_drive_paths_set = 1;
    }
    // Every way out from here removes the session's own drive.
    struct DriveCleanup {
        const bool& own;
        const std::string& drive;
        ~DriveCleanup()
        {
            if (own) RemoveDrive(drive);
        }
    } cleanup{own_drive, drive};
    Machine machine(settings);

    std::printf("pcsim shell: %s.  Drive C: is %s.\n", kHint, drive.c_str());
    // The screen is drawn in UTF-8 whatever the locale: code page 437's
    // box, block and shade characters exist in no other character set a
    // terminal speaks, and an approximation in ASCII would not be the
    // PC's screen.  A locale that says otherwise gets a word about it.
    // The locale is only looked at: the emulated DOS's case rules must not
    // follow the host's.
    setlocale(LC_CTYPE, "");
    std::string codeset = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, "C");
    if (codeset != "UTF-8")
        std::printf("pcsim shell: the locale's character set is %s, but the PC's screen is drawn in UTF-8;\n"
                    "             use a terminal that shows UTF-8 (LANG=C.UTF-8, for instance).\n",
                    codeset.c_str());
    std::fflush(stdout);
    // On a terminal of exactly 25 rows the hint has no row of its own
    // during the session: leave it in sight a moment.
    if (rows == kScreenRows) usleep(1500000);

    if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return Refuse("cannot read the terminal's mode");
    termios raw = g_saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    std::atexit(RestoreTerminal);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(number, OnFatalSignal);
    signal(SIGWINCH, OnResize);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return Refuse("cannot put the terminal in raw mode");
    g_raw = 1;
    Put("\x1b[?1049h\x1b[2J");

    TerminalScreen screen;
    KeyDecoder decoder;
    const double clocks_per_second = machine.board().ClocksPerSecond();
    Clock::time_point start = Clock::now(), last_byte = start, last_frame = start - kFrame;
    uint64_t start_clock = machine.Clock();
    bool too_small = false, status_due = rows > kScreenRows;
    std::string note;
    int status = 0;
    std::string message;

    for (bool running = true; running;) {
        // Keys: wait for one until the next frame is due.
        Clock::time_point now = Clock::now();
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(last_frame + kFrame - now).count();
        if (decoder.Pending()) wait = std::min<long>(wait, kEscapeQuiet.count());
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&input, 1, static_cast<int>(std::max<long>(wait, 0)));
        std::vector<TerminalKey> keys;
        if (ready > 0) {
            char bytes[256];
            ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
            if (n == 0) break;  // the terminal went away
            if (n > 0) {
                decoder.Feed(bytes, static_cast<size_t>(n), &keys);
                last_byte = Clock::now();
            }
        }
        now = Clock::now();
        if (decoder.Pending() && now - last_byte >= kEscapeQuiet) decoder.Flush(&keys);
        for (const TerminalKey& key : keys) {
            try {
                switch (key.kind) {
                case TerminalKey::Kind::Text: machine.keyboard().Type(key.value); break;
                case TerminalKey::Kind::Combination:
                    // Ctrl-Break acts at once: what is still to be typed of
                    // a paste goes, as the break would empty the BIOS's
                    // buffer anyway.
                    if (key.value == "Ctrl-Break") machine.keyboard().DropQueuedKeys();
                    machine.keyboard().Press(key.value);
                    break;
                case TerminalKey::Kind::Composed:
                    machine.keyboard().KeyDown("Alt");
                    for (char digit : key.value) machine.keyboard().Press(std::string("Pad") + digit);
                    machine.keyboard().KeyUp("Alt");
                    break;
                case TerminalKey::Kind::Leave: running = false; break;
                case TerminalKey::Kind::Picture: {
                    std::string name = FreePictureName(), why;
                    note = WriteScreenPicture(ScreenFrame::Of(machine.video()), options.font, name, &why)
                               ? "wrote " + name
                               : why;
                    status_due = rows > kScreenRows;
                    break;
                }
                }
            } catch (const std::invalid_argument&) {
                // A combination the PC keyboard has no key for.
            }
        }
        if (!running) break;

        // The machine catches up with real time; when it has fallen far
        // behind (a busy program on a slow host) it goes on from now
        // rather than race.
        double elapsed = std::chrono::duration<double>(now - start).count();
        uint64_t target = start_clock + static_cast<uint64_t>(elapsed * clocks_per_second);
        uint64_t behind_limit = static_cast<uint64_t>(0.25 * clocks_per_second);
        if (target > machine.Clock() + behind_limit) {
            start_clock -= target - (machine.Clock() + behind_limit);
            target = machine.Clock() + behind_limit;
        }
        if (target > machine.Clock()) {
            RunResult result = machine.RunToClock(target);
            if (result.kind == RunResult::Kind::Finished) {
                running = false;
            } else if (!result.ok()) {
                message = result.message;
                status = 2;
                running = false;
            }
        }

        // The screen, when a frame is due.
        if (g_resized) {
            g_resized = 0;
            TerminalSize(&rows, &columns);
            too_small = rows < kScreenRows || columns < kScreenColumns;
            Put("\x1b[0m\x1b[2J");
            if (too_small) Put("\x1b[1;1HThe PC's screen needs at least 80 x 25.");
            screen.Invalidate();
            status_due = rows > kScreenRows;
        }
        if (Clock::now() - last_frame >= kFrame || !running) {
            last_frame = Clock::now();
            if (!too_small) {
                std::string out = screen.Update(ScreenFrame::Of(machine.video()));
                if (status_due) {
                    std::string line = " pcsim  " + std::string(kHint) + (note.empty() ? "" : "   " + note);
                    if (line.size() > static_cast<size_t>(kScreenColumns)) line.resize(kScreenColumns);
                    out += "\x1b" "7\x1b[" + std::to_string(kScreenRows + 1) + ";1H\x1b[0;7m" + line + "\x1b[0m\x1b[K\x1b" "8";
                    status_due = false;
                }
                Put(out);
            }
        }
    }
    RestoreTerminal();
    if (status != 0) std::fprintf(stderr, "pcsim shell: the machine stopped: %s\n", message.c_str());
    if (own_drive && RemoveDrive(drive)) own_drive = false;
    std::printf("pcsim shell: session ended%s.\n", own_drive ? (", drive C: is kept in " + drive).c_str() : "");
    own_drive = false;
    return status;
}

}  // namespace pcsim
