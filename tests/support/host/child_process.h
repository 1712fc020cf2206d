// The other programs a host test starts (an X server, DOSBox, QEMU, mtools):
// started with an environment of the test's additions, killed when the test
// program ends however it ends, run to their end for their output.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace hosttest {

using Clock = std::chrono::steady_clock;

// Seconds since `start`.
double Since(Clock::time_point start);
void Pause(double seconds);

// Starts argv with `extra_env` added to (or replacing entries of) this
// program's environment; `out` (when not -1) becomes its standard output and
// error (`err`, when given, is its standard error instead; -1 for none),
// `keep` (when not -1) stays open as descriptor 3, `in` (when not -1) its
// standard input.  The child gets SIGKILL when this program ends, so a
// test that times out leaves nothing behind.
constexpr int kSameAsOutput = -2;
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env = {}, int out = -1,
            int keep = -1, int in = -1, int err = kSameAsOutput);

// Runs argv to its end; its standard output (and error, with `with_errors`;
// without, its standard error goes nowhere).
// `status` (when given) gets its exit status, -1 when it did not exit.
std::string Capture(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                    int* status = nullptr, bool with_errors = true);

// Sends the signal, waits for the child, and forgets it (pid becomes -1).
void Stop(pid_t& pid, int signal_number);

// The file's bytes, empty when it is not there.
std::string ReadAll(const std::string& path);

}  // namespace hosttest
