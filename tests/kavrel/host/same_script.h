// One script of keys and received text for the terminal over FOREGND.COM,
// run on each machine: pcsim, DOSBox and FreeDOS in QEMU.  GRAB.COM copies
// the screen at each Grab step (F12) on all three, and each run gives back
// its copies, which the tests compare cell by cell.
#pragma once
#include <string>
#include <vector>

#include "tests/kavrel/guest/screen_grab.h"

namespace kavreltest {

struct Step {
    enum Kind { Key, Type, Send, Grab } kind;
    std::string text;  // a key as pcsim names it ("Alt-C"), keys to type, or received text
    double seconds;    // how long the step lasts before the next
};

// The terminal's first pop-up, echo on and off, received line ends and a
// scroll, the number and file name fields, the dial line, and Alt-X: eight
// copies.
std::vector<Step> CrossPlatformScript();

// "Alt-C" as xdotool names it ("alt+c") and as QEMU's monitor does ("alt-c").
std::string XdotoolName(const std::string& key);
std::string QemuKeyName(const std::string& key);

// GRAB.COM, KAVREL.COM with a terse modem on COM1 ("ATZ" CR answered
// "OK"), FOREGND.COM, the script; the copies GRAB.COM made (none when the
// run did not get through).
std::vector<ScreenGrab> RunInPcsim(const std::vector<Step>& script);
std::vector<ScreenGrab> RunInDosbox(const std::vector<Step>& script);
std::vector<ScreenGrab> RunInFreedos(const std::vector<Step>& script);

}  // namespace kavreltest
