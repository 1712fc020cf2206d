#include "tests/support/host/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace hosttest {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env, int out, int keep, int in,
            int err)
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
        dup2(in != -1 ? in : null, 0);
        dup2(out != -1 ? out : null, 1);
        dup2(err == kSameAsOutput ? (out != -1 ? out : null) : (err != -1 ? err : null), 2);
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

std::string Capture(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* status,
                    bool with_errors)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    pid_t pid = Spawn(argv, env, pipe_fds[1], -1, -1, with_errors ? pipe_fds[1] : -1);
    close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (status) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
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

}  // namespace hosttest
