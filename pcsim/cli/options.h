// The options of `pcsim run`: one table whose rows both parse the command
// line and make the usage text, so the two cannot drift apart.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "pcsim/settings.h"

namespace pcsim {

// What a command line asks for.
struct RunOptions {
    Settings settings;
    bool serial_log = false;  // then print what went over each serial line
    bool help = false;    // --help: print the usage text and run nothing
    bool drive_given = false;  // --drive named drive C:'s directory
    bool screen = false;  // then print the final text screen
    bool marks = false;   // then print the marks written to port E0h
    bool have_keys = false;
    std::string keys;     // the key script, every --keys in turn
    uint32_t run_ticks = 0;  // --ticks: stop after this many ticks (0: at the end)
    std::string picture;  // --picture: the final screen as a PNG
    std::string font;     // --font: the console font of pictures ("" the default)
    struct Snapshot {
        uint64_t tick;
        std::string prefix;  // PREFIX.txt (the text screen) and PREFIX.png
    };
    std::vector<Snapshot> snapshots;  // --snapshot TICK=PREFIX
    std::vector<std::string> programs;
};

// One row of the table.  A name with N ("--comN-peer") stands for the four
// names with 1-4 in its place; the digit reaches `apply` as port 0-3.
// A row without a name starts a section of the usage text.
struct Option {
    using Apply = bool (*)(RunOptions& options, int port, const std::string& value, std::string& error);
    const char* name;
    const char* value;  // what follows the name, as the usage shows it; nullptr: nothing follows
    const char* help;   // the usage text; each '\n' starts an indented line
    Apply apply;        // false with the message in `error` on a bad value
};

extern const Option kRunOptions[];
extern const size_t kRunOptionCount;

// The usage text: the command's synopsis, then every row of the table.
std::string RunUsage();

// Parses the arguments of `pcsim run` (the words after "run"): options
// anywhere, the rest programs.  Stops at --help.  False with a message on
// an unknown option, a missing value or a bad one.
bool ParseRunOptions(const std::vector<std::string>& args, RunOptions& options, std::string& error);

}  // namespace pcsim
