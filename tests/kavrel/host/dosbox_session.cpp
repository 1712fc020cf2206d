#include "tests/kavrel/host/dosbox_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dosboxtest {

using hosttest::Capture;
using hosttest::ReadAll;
using hosttest::Since;
using hosttest::Spawn;
using hosttest::Stop;

// ---- DosboxSession ----------------------------------------------------------

DosboxSession::DosboxSession(const std::vector<std::string>& programs)
{
    char pattern[] = "/tmp/kavrel_dosbox_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("no temporary directory");
    work_ = pattern;
    drive_ = work_ + "/c";
    mkdir(drive_.c_str(), 0755);
    for (const std::string& name : programs) {
        std::ifstream in(std::string(DOS_PROGRAM_DIR) + "/" + name, std::ios::binary);
        if (!in) throw std::runtime_error("no program " + name);
        std::ofstream(drive_ + "/" + name, std::ios::binary) << in.rdbuf();
    }
}

DosboxSession::~DosboxSession()
{
    Stop(dosbox_, SIGKILL);
    Stop(xvfb_, SIGTERM);  // which lets it take its display's lock and socket away
    if (getenv("KAVREL_DOSBOX_KEEP")) {
        fprintf(stderr, "DOSBox session kept in %s\n", work_.c_str());
        return;
    }
    std::string command = "rm -rf '" + work_ + "'";
    (void)!system(command.c_str());
}

void DosboxSession::Start(const std::string& serial1, const std::vector<std::string>& commands,
                          const std::string& machine)
{
    // Xvfb names the display it took on descriptor 3.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    xvfb_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}, -1,
                  pipe_fds[1]);
    close(pipe_fds[1]);
    std::string number;
    pollfd p{pipe_fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(pipe_fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb named no display");
    display_ = ":" + number;

    std::ostringstream conf;
    conf << "[sdl]\noutput=surface\n"
         << "[dosbox]\nmachine=" << machine << "\nmemsize=16\n"
         << "[cpu]\ncore=normal\ncputype=386\ncycles=max\n"
         << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
         // Upper memory, which DOSBox gives by default, said outright: a
         // test loads the terminal high.
         << "[dos]\numb=true\n"
         << "[serial]\nserial1=" << serial1 << "\n"
         << "[autoexec]\nmount c \"" << drive_ << "\"\nc:\n";
    for (const std::string& command : commands) conf << command << "\n";
    conf << "exit\n";
    std::ofstream(work_ + "/dosbox.conf") << conf.str();
    // DOSBox's video start now and then fails to open a display that is
    // there (seen under Xvfb, one start in ten to one in four, as "Couldn't
    // open X11 display" or "No available video device"); it ends at once,
    // before its autoexec, and is started again.
    for (int attempt = 0; attempt < 12 && window_.empty(); ++attempt) {
        int log = open((work_ + "/dosbox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dosbox_ = Spawn({"dosbox", "-conf", work_ + "/dosbox.conf", "-noconsole"},
                        {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "HOME=" + work_},
                        log);
        close(log);
        Clock::time_point start = Clock::now();
        while (window_.empty() && Since(start) < 30) {
            std::string found = Capture({"xdotool", "search", "--class", "dosbox"}, {"DISPLAY=" + display_});
            window_ = found.substr(0, found.find('\n'));
            if (!window_.empty()) break;
            int status;
            if (waitpid(dosbox_, &status, WNOHANG) == dosbox_) {
                dosbox_ = -1;
                if (Log().find("Can't init SDL") == std::string::npos)
                    throw std::runtime_error("DOSBox ended: " + Log());
                break;
            }
            Pause(0.1);
        }
    }
    if (window_.empty()) throw std::runtime_error("no DOSBox window: " + Log());
}

void DosboxSession::Key(const std::string& name)
{
    Capture({"xdotool", "key", "--window", window_, name}, {"DISPLAY=" + display_});
    Pause(0.15);
}

void DosboxSession::Type(const std::string& text)
{
    for (char c : text) {
        std::string name;
        switch (c) {
        case '\r': name = "Return"; break;
        case ' ': name = "space"; break;
        case '.': name = "period"; break;
        case ',': name = "comma"; break;
        case ':': name = "shift+semicolon"; break;
        case '\\': name = "backslash"; break;
        default:
            if (c >= 'A' && c <= 'Z') name = std::string("shift+") + static_cast<char>(c - 'A' + 'a');
            else name = std::string(1, c);
        }
        Key(name);
    }
}

void DosboxSession::Grab()
{
    Key("F12");
    Pause(0.3);
}

bool DosboxSession::WaitExit(double seconds)
{
    Clock::time_point start = Clock::now();
    while (Since(start) < seconds) {
        int status;
        if (waitpid(dosbox_, &status, WNOHANG) == dosbox_) {
            dosbox_ = -1;
            return true;
        }
        Pause(0.05);
    }
    return false;
}

bool DosboxSession::WaitFile(const std::string& name, double seconds)
{
    Clock::time_point start = Clock::now();
    while (Since(start) < seconds) {
        if (access((drive_ + "/" + name).c_str(), F_OK) == 0) return true;
        Pause(0.05);
    }
    return false;
}

std::string DosboxSession::FileText(const std::string& name)
{
    return ReadAll(drive_ + "/" + name);
}

std::vector<ScreenGrab> DosboxSession::Grabs()
{
    std::string bytes = FileText("GRABS.DAT");
    std::vector<ScreenGrab> grabs(bytes.size() / sizeof(ScreenGrab));
    if (!grabs.empty()) std::memcpy(grabs.data(), bytes.data(), grabs.size() * sizeof(ScreenGrab));
    return grabs;
}

std::string DosboxSession::Log()
{
    return ReadAll(work_ + "/dosbox.log");
}

}  // namespace dosboxtest
