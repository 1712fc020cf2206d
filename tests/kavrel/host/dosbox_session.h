// A DOSBox of a test's own, driven from the host: its own X display (Xvfb
// on a display it chose free), drive C: in a fresh temporary directory, an
// autoexec of the test's commands, keys typed into its window with
// xdotool, and COM1 on a TCP line whose other end the test holds.  With
// KAVREL_DOSBOX_KEEP set in the environment the session's directory (drive
// C:, dosbox.conf, dosbox.log) is kept and named on standard error.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/kavrel/dos/screen_grab.h"

namespace dosboxtest {

using Clock = std::chrono::steady_clock;

// One TCP connection accepted on 127.0.0.1 at a port chosen free: DOSBox's
// COM1 in nullmodem mode, or a host that DOSBox's modem dials.  What it
// receives is kept with the time of arrival; replies are sent when the text
// received so far ends with their trigger.
class LinePeer {
public:
    LinePeer();
    ~LinePeer();
    int Port() const { return port_; }
    // Sends `reply` each time `trigger` ends what was received, from the
    // `from`-th time on (1 = the first), `times` times at most.
    void Reply(const std::string& trigger, const std::string& reply, int from = 1, int times = 1000);
    // Sent as soon as the connection is accepted.
    void Greeting(const std::string& text);
    void Send(const std::string& text);
    // True once `text` stands in what was received since it began.
    bool WaitFor(const std::string& text, double seconds);
    bool WaitConnected(double seconds);
    // True once a connection that was accepted has been dropped again.
    bool WaitDropped(double seconds);
    std::string Received();
    // When the byte at `index` of the received text came, in seconds since
    // the connection was accepted.
    double ArrivalOf(size_t index);

private:
    struct Rule {
        std::string trigger, reply;
        int from, times, seen;
    };
    void Serve();

    int listener_ = -1, connection_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string received_, greeting_;
    std::vector<double> arrivals_;
    std::vector<Rule> rules_;
    Clock::time_point accepted_;
    bool connected_ = false, dropped_ = false, stopping_ = false;
};

class DosboxSession {
public:
    // Drive C: holds copies of the named programs of the build.
    explicit DosboxSession(const std::vector<std::string>& programs);
    ~DosboxSession();

    // serial1 is the [serial] line for COM1; the autoexec mounts C:, makes it
    // current, runs `commands` in order and ends DOSBox.  `machine` is
    // DOSBox's machine type (svga_s3: VGA colour; hercules: monochrome).
    void Start(const std::string& serial1, const std::vector<std::string>& commands,
               const std::string& machine = "svga_s3");
    // A key by its X name, as xdotool takes it ("alt+c", "F12", "Return").
    void Key(const std::string& name);
    // Characters one key each (letters, digits, blank, CR, . , : \).
    void Type(const std::string& text);
    // F12 to GRAB.COM, then a moment for the copy to be made.
    void Grab();
    // True once DOSBox has ended by itself.
    bool WaitExit(double seconds);
    // True once the file (name in capitals) stands on drive C:.
    bool WaitFile(const std::string& name, double seconds);
    std::string FileText(const std::string& name);
    std::vector<ScreenGrab> Grabs();  // GRABS.DAT
    std::string Log();                // DOSBox's own output

private:
    std::string work_, drive_;
    pid_t xvfb_ = -1, dosbox_ = -1;
    std::string display_, window_;
};

void Pause(double seconds);

}  // namespace dosboxtest
