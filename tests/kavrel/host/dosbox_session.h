// A DOSBox of a test's own, driven from the host: its own X display (Xvfb
// on a display it chose free), drive C: in a fresh temporary directory, an
// autoexec of the test's commands, keys typed into its window with
// xdotool, and COM1 on a TCP line whose other end the test holds.  With
// KAVREL_DOSBOX_KEEP set in the environment the session's directory (drive
// C:, dosbox.conf, dosbox.log) is kept and named on standard error.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/kavrel/guest/screen_grab.h"
#include "tests/support/host/child_process.h"
#include "tests/support/host/line_peer.h"

namespace dosboxtest {

using hosttest::Clock;
using hosttest::LinePeer;
using hosttest::Pause;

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

}  // namespace dosboxtest
