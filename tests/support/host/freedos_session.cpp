#include "tests/support/host/freedos_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tests/support/host/child_process.h"
#include "tests/support/host/host_test.h"

namespace hosttest {
namespace {

// mtools reads the copy while QEMU has it open (the guest writes a file's
// sectors when it closes it); no geometry check of its own, the boot
// sector is the guest's business.
const std::vector<std::string> kMtoolsEnv = {"MTOOLS_SKIP_CHECK=1"};

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (!out) throw std::runtime_error("cannot write " + to);
    chmod(to.c_str(), 0644);  // the original may be read-only; the copy is the guest's to write
}

}  // namespace

std::string FreedosImage()
{
    const char* path = getenv("FREEDOS_IMAGE");
    struct stat info;
    if (path == nullptr || *path == '\0' || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return "";
    return path;
}

// ---- TextScreen ---------------------------------------------------------------

std::string TextScreen::Row(int row) const
{
    std::string text;
    for (int column = 1; column <= 80; ++column) text.push_back(Character(row, column));
    return text;
}

std::string TextScreen::Text() const
{
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        std::string line = Row(row);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

bool TextScreen::Contains(const std::string& text) const
{
    for (int row = 1; row <= 25; ++row)
        if (Row(row).find(text) != std::string::npos) return true;
    return false;
}

// ---- FreedosSession -----------------------------------------------------------

FreedosSession::FreedosSession(const std::vector<std::string>& programs)
{
    // Without the floppy the session is made but cannot start: a fixture
    // holds one before its test has skipped.
    std::string image = FreedosImage();
    if (image.empty()) return;
    char pattern[] = "/tmp/freedos_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no temporary directory");
    work_ = pattern;
    CopyFile(image, Image('A'));
    for (const std::string& name : programs) {
        int status;
        std::string out = Capture({"mcopy", "-o", "-i", Image('A'), ProgramPath(name.c_str()), "::/" + name},
                                  kMtoolsEnv, &status);
        if (status != 0) throw std::runtime_error("cannot copy " + name + " onto the floppy: " + out);
    }
}

FreedosSession::~FreedosSession()
{
    if (monitor_ >= 0) close(monitor_);
    if (qmp_ >= 0) close(qmp_);
    Stop(qemu_, SIGKILL);
    if (getenv("FREEDOS_KEEP")) {
        fprintf(stderr, "FreeDOS session kept in %s\n", work_.c_str());
        return;
    }
    if (work_.empty()) return;
    std::string command = "rm -rf '" + work_ + "'";
    (void)!system(command.c_str());
}

std::string FreedosSession::Image(char drive) const
{
    return work_ + (drive == 'B' ? "/b.img" : "/a.img");
}

std::string FreedosSession::DosPath(const std::string& name) const
{
    std::string path = "::/" + name;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

void FreedosSession::AddFile(const std::string& name, const std::string& bytes)
{
    std::string local = work_ + "/add.tmp";
    WriteFile(local, bytes);
    int status;
    std::string out = Capture({"mcopy", "-o", "-i", Image('A'), local, DosPath(name)}, kMtoolsEnv, &status);
    unlink(local.c_str());
    if (status != 0) throw std::runtime_error("cannot put " + name + " on the floppy: " + out);
}

void FreedosSession::RemoveFile(const std::string& name)
{
    if (HasFile(name)) Capture({"mdel", "-i", Image('A'), DosPath(name)}, kMtoolsEnv);
}

void FreedosSession::AttachDriveB(const std::string& image)
{
    CopyFile(image, Image('B'));
    drive_b_ = Image('B');
}

void FreedosSession::Start(const std::vector<std::string>& commands, const std::string& serial)
{
    if (work_.empty()) throw std::runtime_error("FREEDOS_IMAGE names no file");
    std::string batch = "@echo off\r\nset PATH=A:\\FDOS;A:\\\r\n";
    for (const std::string& command : commands) batch += command + "\r\n";
    AddFile("AUTOEXEC.BAT", batch);

    std::vector<std::string> argv = {"qemu-system-i386", "-m", "4", "-nic", "none", "-parallel", "none",
                                     "-drive", "file=" + Image('A') + ",format=raw,if=floppy,index=0"};
    if (!drive_b_.empty()) {
        argv.push_back("-drive");
        argv.push_back("file=" + drive_b_ + ",format=raw,if=floppy,index=1");
    }
    for (const char* a : {"-boot", "a", "-display", "none", "-serial"}) argv.push_back(a);
    argv.push_back(serial);
    argv.push_back("-monitor");
    argv.push_back("unix:" + work_ + "/monitor.sock,server=on,wait=off");
    argv.push_back("-qmp");
    argv.push_back("unix:" + work_ + "/qmp.sock,server=on,wait=off");
    int log = open((work_ + "/qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    qemu_ = Spawn(argv, {}, log);
    close(log);
    ConnectMonitor();
}

int FreedosSession::Connect(const std::string& path)
{
    Clock::time_point start = Clock::now();
    for (;;) {
        if (Since(start) > 20 || kill(qemu_, 0) != 0) throw std::runtime_error("QEMU did not start: " + Log());
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        close(fd);
        Pause(0.05);
    }
}

void FreedosSession::ConnectMonitor()
{
    monitor_ = Connect(work_ + "/monitor.sock");
    Monitor("");  // its banner, up to the first prompt
    qmp_ = Connect(work_ + "/qmp.sock");
    Qmp("");  // the greeting
    Qmp(R"({"execute":"qmp_capabilities"})");
}

// One line of the machine protocol and its answer line (events that come
// in between are passed over).
std::string FreedosSession::Qmp(const std::string& json)
{
    if (!json.empty()) {
        std::string line = json + "\n";
        if (write(qmp_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("QEMU took no command: " + Log());
    }
    std::string answer;
    Clock::time_point start = Clock::now();
    for (;;) {
        size_t end = answer.find('\n');
        if (end != std::string::npos) {
            std::string line = answer.substr(0, end);
            answer.erase(0, end + 1);
            if (line.find("\"event\"") == std::string::npos) {
                if (line.find("\"error\"") != std::string::npos) throw std::runtime_error(json + ": " + line);
                return line;
            }
            continue;
        }
        if (Since(start) > 20) throw std::runtime_error("QEMU did not answer " + json);
        pollfd p{qmp_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(qmp_, buffer, sizeof buffer);
        if (n <= 0) throw std::runtime_error("QEMU went away: " + Log());
        answer.append(buffer, static_cast<size_t>(n));
    }
}

void FreedosSession::KeyEvent(const std::string& name, bool down)
{
    Qmp(std::string(R"({"execute":"input-send-event","arguments":{"events":[{"type":"key","data":{"down":)") +
        (down ? "true" : "false") + R"(,"key":{"type":"qcode","data":")" + name + R"("}}}]}})");
    Pause(0.08);
}

std::string FreedosSession::Monitor(const std::string& command)
{
    if (monitor_ < 0) throw std::runtime_error("QEMU is not running");
    if (!command.empty()) {
        std::string line = command + "\n";
        if (write(monitor_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("the monitor took no command: " + Log());
    }
    // The answer ends at the next prompt; the monitor echoes the command
    // line first, with its own terminal controls.
    std::string answer;
    const std::string prompt = "(qemu) ";
    Clock::time_point start = Clock::now();
    while (answer.size() < prompt.size() || answer.compare(answer.size() - prompt.size(), prompt.size(), prompt) != 0) {
        pollfd p{monitor_, POLLIN, 0};
        if (Since(start) > 20) throw std::runtime_error("the monitor did not answer " + command);
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(monitor_, buffer, sizeof buffer);
        if (n <= 0) throw std::runtime_error("the monitor went away: " + Log());
        answer.append(buffer, static_cast<size_t>(n));
    }
    answer.resize(answer.size() - prompt.size());
    size_t echo_end = answer.find("\r\n");
    return echo_end == std::string::npos ? "" : answer.substr(echo_end + 2);
}

void FreedosSession::Key(const std::string& name, int hold_ms)
{
    Monitor("sendkey " + name + " " + std::to_string(hold_ms));
    Pause(hold_ms / 1000.0 + 0.08);
}

std::string FreedosSession::KeyName(char c)
{
    if (c >= 'a' && c <= 'z') return std::string(1, c);
    if (c >= 'A' && c <= 'Z') return "shift-" + std::string(1, static_cast<char>(c - 'A' + 'a'));
    if (c >= '0' && c <= '9') return std::string(1, c);
    switch (c) {
    case ' ': return "spc";
    case '\r': return "ret";
    case '.': return "dot";
    case ',': return "comma";
    case ':': return "shift-semicolon";
    case ';': return "semicolon";
    case '\\': return "backslash";
    case '/': return "slash";
    case '-': return "minus";
    case '_': return "shift-minus";
    case '=': return "equal";
    case '>': return "shift-dot";
    case '*': return "shift-8";
    case '(': return "shift-9";
    case ')': return "shift-0";
    case '"': return "shift-apostrophe";
    default: return "";
    }
}

void FreedosSession::Type(const std::string& text)
{
    for (char c : text) {
        std::string name = KeyName(c);
        if (name.empty()) throw std::runtime_error(std::string("no key types ") + c);
        Key(name);
    }
}

std::string FreedosSession::Memory(uint32_t address, uint32_t size)
{
    std::string path = work_ + "/memory.bin";
    unlink(path.c_str());
    Monitor("pmemsave " + std::to_string(address) + " " + std::to_string(size) + " \"" + path + "\"");
    std::string bytes = ReadAll(path);
    if (bytes.size() != size) throw std::runtime_error("pmemsave gave no copy: " + Log());
    return bytes;
}

TextScreen FreedosSession::Screen()
{
    // The BIOS data area names the mode, the page and the cursor; the
    // page's cells start at the regen offset of 0040:004E.
    std::string bios = Memory(0x400, 0x100);
    auto byte = [&](int offset) { return static_cast<uint8_t>(bios[static_cast<size_t>(offset)]); };
    TextScreen screen{};
    screen.mode = byte(0x49);
    screen.page = byte(0x62);
    screen.cursor_column = byte(0x50 + 2 * (screen.page & 7));
    screen.cursor_row = byte(0x51 + 2 * (screen.page & 7));
    screen.cursor_shape = static_cast<uint16_t>(byte(0x61) << 8 | byte(0x60));
    uint32_t base = screen.mode == 7 ? 0xB0000 : 0xB8000;
    uint32_t offset = static_cast<uint32_t>(byte(0x4E) | byte(0x4F) << 8);
    std::string cells = Memory(base + offset, sizeof screen.cells);
    memcpy(screen.cells, cells.data(), sizeof screen.cells);
    return screen;
}

TextScreen FreedosSession::SettledScreen()
{
    TextScreen last = Screen();
    Clock::time_point start = Clock::now();
    while (Since(start) < 5) {
        Pause(0.15);
        TextScreen now = Screen();
        if (memcmp(&now, &last, sizeof now) == 0) return now;
        last = now;
    }
    return last;
}

bool FreedosSession::WaitScreen(const std::function<bool(const TextScreen&)>& done, double seconds)
{
    Clock::time_point start = Clock::now();
    do {
        if (done(Screen())) return true;
        Pause(0.1);
    } while (Since(start) < seconds);
    return false;
}

bool FreedosSession::WaitText(const std::string& text, double seconds)
{
    return WaitScreen([&](const TextScreen& screen) { return screen.Contains(text); }, seconds);
}

bool FreedosSession::HasFile(const std::string& name, char drive)
{
    int status;
    Capture({"mdir", "-b", "-i", Image(drive), DosPath(name)}, kMtoolsEnv, &status, false);
    return status == 0;
}

bool FreedosSession::WaitFile(const std::string& name, double seconds, char drive)
{
    Clock::time_point start = Clock::now();
    do {
        if (HasFile(name, drive)) return true;
        Pause(0.1);
    } while (Since(start) < seconds);
    return false;
}

std::string FreedosSession::FileText(const std::string& name, char drive)
{
    int status;
    std::string bytes = Capture({"mtype", "-i", Image(drive), DosPath(name)}, kMtoolsEnv, &status, false);
    return status == 0 ? bytes : "";
}

std::string FreedosSession::Log()
{
    return ReadAll(work_ + "/qemu.log");
}

void FreedosSession::Quit()
{
    if (monitor_ >= 0) {
        std::string line = "quit\n";
        (void)!write(monitor_, line.data(), line.size());
        close(monitor_);
        monitor_ = -1;
    }
    Clock::time_point start = Clock::now();
    while (qemu_ > 0 && Since(start) < 5) {
        if (waitpid(qemu_, nullptr, WNOHANG) == qemu_) qemu_ = -1;
        else Pause(0.05);
    }
    Stop(qemu_, SIGKILL);
}

}  // namespace hosttest
