// Drive C: on a host directory.  Every name a program hands over is
// resolved here, against the current directory, to a host path inside the
// drive's directory and never above it (".." at the root is error 3),
// through host names that are 8.3 names in any case: other host names are
// invisible to DOS, and of two that differ only in case only one is seen.
// The drive's state is the host directory, fixed at power-on, and the
// current directory (current_directory.h), which resolution reads and
// only 3Bh changes.
//
// Attributes: read-only is the host file's owner-write permission; hidden,
// system and archive are kept per directory in a host file named
// ".dosattr" (one "NAME.EXT hh" line per file whose bits differ from the
// default, which is archive for files and nothing for directories).  The
// file's name is not 8.3, so DOS never sees it.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "pcsim/cpu.h"
#include "pcsim/dos/current_directory.h"

namespace pcsim::dos {

enum class Device : uint8_t { None, File, Con, Aux, Prn, Nul };

struct Entry {
    std::string name;   // "NAME.EXT" on the DOS side
    std::string host;   // name on the host
    uint8_t attribute = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
};

struct Resolved {
    uint16_t error = 0;
    std::string host;       // full host path (for an existing parent directory)
    std::string dos;        // "C:\DIR\NAME.EXT"
    std::string name;       // last component, "NAME.EXT"
    std::string host_dir;   // host directory holding it
    bool exists = false;
    bool is_dir = false;
    Device device = Device::None;
    bool wildcard = false;
};

// Names and times as DOS keeps them.
// The host file of each directory that holds its entries' attributes.
constexpr const char* kAttributeFile = ".dosattr";
// The 11-character FCB form of a name or a pattern ('*' fills with '?').
std::string FcbForm(const std::string& name);
// True when the FCB-form `name` matches the FCB-form `pattern`.
bool MatchFcb(const std::string& pattern, const std::string& name);
// A host time as DOS's packed time and date (1 January 1980 for earlier ones).
void DosStamp(time_t when, uint16_t& time, uint16_t& date);

class Drive {
public:
    // The drive on host directory `root`; C:'s entry of the current
    // directory structure at linear `cds_entry`, the root current.
    void Attach(Cpu& cpu, uint32_t cds_entry, const std::string& root);
    // The host directory, without a trailing slash.
    const std::string& Root() const { return root_; }
    CurrentDirectory& Current() { return current_; }
    const CurrentDirectory& Current() const { return current_; }

    // A DOS path, relative to the current directory or not, on the host.
    Resolved Resolve(const std::string& path) const;
    // The entries DOS sees in a host directory, in DOS order ("." and ".."
    // first `with_dots`).
    std::vector<Entry> List(const std::string& host_dir, bool with_dots) const;
    uint8_t Attributes(const std::string& host_dir, const std::string& name, bool is_dir, bool writable) const;
    void SetAttributes(const std::string& host_dir, const std::string& name, uint8_t attr);
    void ForgetAttributes(const std::string& host_dir, const std::string& name);

private:
    std::string root_;
    CurrentDirectory current_;
};

}  // namespace pcsim::dos
