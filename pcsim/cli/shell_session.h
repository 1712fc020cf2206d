// pcsim shell: the emulated PC in the user's terminal.
//
// - The terminal goes into raw mode and its alternate screen; the PC's text
//   screen is drawn there (terminal_screen.h) whenever it changed, at most
//   30 times a second.  A terminal of 26 rows or more shows the session's
//   keys on the row below the screen.
// - Keys become PC keys through the keyboard controller (key_decoder.h):
//   Ctrl-] leaves, Ctrl-\ is Ctrl-Break, Ctrl-^ writes pcsim-N.png.
// - The machine's clock follows real time (18.2 ticks a second); while the
//   PC idles in HLT the host sleeps until the next frame or key.
// - The terminal is put back on every way out: Ctrl-], EXIT, a fault of
//   the machine, a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and the fatal
//   ones), the normal end of the process.
// - Standard input and output must be a terminal of at least 80 x 25;
//   otherwise a message says so and nothing is drawn.
#pragma once
#include <string>

#include "pcsim/cli/options.h"

namespace pcsim {

// Runs the session; the process's exit status (0 after Ctrl-] or EXIT, 2
// with a message when the machine fails or the terminal will not do).
// `program` is argv[0], to find the DOS programs built beside pcsim.
int RunShellSession(RunOptions options, const std::string& program);

}  // namespace pcsim
