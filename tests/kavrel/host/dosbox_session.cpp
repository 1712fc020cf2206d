#include "tests/kavrel/host/dosbox_session.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace dosboxtest {
namespace {

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv with the extra environment; `out` (when not -1) becomes its
// standard output and `keep` (when not -1) stays open as descriptor 3.
// The child is killed when the test ends, however it ends (a test that
// times out leaves no DOSBox or X server behind).
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env,
            int out = -1, int keep = -1)
{
    std::vector<std::string> env(extra_env);
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const std::string& x : extra_env)
            replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    std::vector<char*> args = Pointers(argv), envp = Pointers(env);
    int null = open("/dev/null", O_RDWR);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(null, 0);
        dup2(out != -1 ? out : null, 1);
        dup2(out != -1 ? out : null, 2);
        if (keep != -1) dup2(keep, 3);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(null);
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + strerror(errno));
    return pid;
}

// Runs a command to its end; its standard output.
std::string Capture(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    pid_t pid = Spawn(argv, env, pipe_fds[1]);
    close(pipe_fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status;
    waitpid(pid, &status, 0);
    return text;
}

void Stop(pid_t& pid, int signal_number)
{
    if (pid <= 0) return;
    kill(pid, signal_number);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

void Pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// ---- LinePeer ---------------------------------------------------------------

LinePeer::LinePeer()
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no TCP port for the line");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LinePeer::~LinePeer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    thread_.join();
    if (connection_ >= 0) close(connection_);
    close(listener_);
}

void LinePeer::Reply(const std::string& trigger, const std::string& reply, int from, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back(Rule{trigger, reply, from, times, 0});
}

void LinePeer::Greeting(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    greeting_ = text;
}

void LinePeer::Send(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (connection_ >= 0) (void)!write(connection_, text.data(), text.size());
}

void LinePeer::Serve()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        int fd = connection_ >= 0 ? connection_ : listener_;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (connection_ < 0) {
            connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection_ < 0) continue;
            accepted_ = Clock::now();
            connected_ = true;
            if (!greeting_.empty()) (void)!write(connection_, greeting_.data(), greeting_.size());
            changed_.notify_all();
            continue;
        }
        char buffer[256];
        ssize_t n = read(connection_, buffer, sizeof buffer);
        if (n <= 0) {
            // The line was dropped: the next caller is taken.
            close(connection_);
            connection_ = -1;
            dropped_ = true;
            changed_.notify_all();
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            received_.push_back(buffer[i]);
            arrivals_.push_back(Since(accepted_));
            for (Rule& rule : rules_) {
                const std::string& t = rule.trigger;
                if (received_.size() < t.size() || received_.compare(received_.size() - t.size(), t.size(), t) != 0)
                    continue;
                ++rule.seen;
                if (rule.seen >= rule.from && rule.seen < rule.from + rule.times)
                    (void)!write(connection_, rule.reply.data(), rule.reply.size());
            }
        }
        changed_.notify_all();
    }
}

bool LinePeer::WaitFor(const std::string& text, double seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return received_.find(text) != std::string::npos; });
}

bool LinePeer::WaitConnected(double seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return connected_; });
}

bool LinePeer::WaitDropped(double seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return dropped_; });
}

std::string LinePeer::Received()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

double LinePeer::ArrivalOf(size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index < arrivals_.size() ? arrivals_[index] : -1.0;
}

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
