// Drive C: on a host directory: 8.3 names (case-insensitive, upper case on
// the DOS side; host names that are not 8.3 are invisible), the system file
// table with the job file table of each PSP, the file functions and the
// directory search.
//
// Attributes: read-only is the host file's owner-write permission; hidden,
// system and archive are kept per directory in a host file named
// ".dosattr" (one "NAME.EXT hh" line per file whose bits differ from the
// default, which is archive for files and nothing for directories).  The
// file's name is not 8.3, so DOS never sees it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace dos {

// The 11-character FCB form of a name or a pattern ('*' fills with '?').
std::string FcbForm(const std::string& name)
{
    std::string out(11, ' ');
    // The two dot entries would otherwise split at their first dot into an empty base, so their
    // dots are copied in as they stand.
    if (name == "." || name == "..") {
        for (size_t i = 0; i < name.size(); ++i) out[i] = '.';
        return out;
    }
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto fill = [&](const std::string& part, size_t at, size_t width) {
        for (size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                for (size_t k = i; k < width; ++k) out[at + k] = '?';
                return;
            }
            out[at + i] = part[i];
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return out;
}

bool MatchFcb(const std::string& pattern, const std::string& name)
{
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// Packs local time into the two DOS words. Seconds are halved to fit five bits, so odd seconds are
// lost: 13:45:30 becomes 13<<11 | 45<<5 | 15 = 0x6DAF, and 5 March 2000 becomes 20<<9 | 3<<5 | 5 =
// 0x2865.
void DosStamp(time_t when, uint16_t& time, uint16_t& date)
{
    struct tm t;
    localtime_r(&when, &t);
    int year = t.tm_year + 1900;
    // The year field counts from 1980 and cannot go negative, so earlier times are reported as
    // midnight on 1 January 1980.
    if (year < 1980) {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

}  // namespace dos

namespace {

constexpr const char* kAttributeFile = ".dosattr";
// Distance in bytes between neighbouring entries of the table in emulated memory; MirrorSft uses
// it both to find an entry and to clear it.
constexpr uint16_t kSftEntrySize = 0x3B;

std::string Upper(std::string s)
{
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char can hold for bytes of 0x80 and above.
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// The dot is refused too, because Normalize has already split the component at its first dot. The
// space is refused as well, which keeps the lines of the attribute file splittable at white space.
bool ValidChar(unsigned char ch)
{
    if (ch < 0x20) return false;
    return std::strchr("\"*+,/:;<=>?[\\]| .", ch) == nullptr || ch == 0;
}

// Splits a component into name and extension and cuts them to 8 and 3, as
// DOS does; false when it cannot be a DOS name.
bool Normalize(const std::string& component, std::string& out, bool allow_wild, bool& wild)
{
    // "LONGFILENAME.TEXT" becomes "LONGFILE.TEX", and "FOO." becomes "FOO" because an empty
    // extension drops the dot. Letters are taken as they come, so callers pass upper case. The
    // flag wild is set but not cleared here; the caller must start it at false.
    size_t dot = component.find('.');
    std::string name = component.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : component.substr(dot + 1);
    if (ext.find('.') != std::string::npos) return false;
    // A leading dot leaves an empty base, which rules out ".", ".." and the attribute file itself.
    // Resolve therefore handles the two dot components before it calls this.
    if (name.empty()) return false;
    for (std::string* part : {&name, &ext}) {
        for (unsigned char ch : *part) {
            if (ch == '*' || ch == '?') {
                if (!allow_wild) return false;
                wild = true;
                continue;
            }
            if (!ValidChar(ch)) return false;
        }
    }
    if (name.size() > 8) name.resize(8);
    if (ext.size() > 3) ext.resize(3);
    out = ext.empty() ? name : name + "." + ext;
    return true;
}

// The extension plays no part, so "NUL.TXT" is still the null device. The comparison is exact, so
// the component must already be in upper case.
Device DeviceNamed(const std::string& component)
{
    std::string base = component.substr(0, component.find('.'));
    if (base == "CON") return Device::Con;
    if (base == "AUX" || base == "COM1") return Device::Aux;
    if (base == "PRN" || base == "LPT1") return Device::Prn;
    if (base == "NUL") return Device::Nul;
    return Device::None;
}


// A directory without an attribute file gives an empty table, which means that every name in it
// has its default bits. Reading stops at the first line that does not parse.
std::map<std::string, uint8_t> LoadAttributes(const std::string& host_dir)
{
    std::map<std::string, uint8_t> table;
    std::ifstream in(host_dir + "/" + kAttributeFile);
    std::string name;
    // Read as an unsigned int because extraction into a uint8_t would take a single character
    // instead of parsing a hex number.
    unsigned value;
    while (in >> name >> std::hex >> value) table[name] = static_cast<uint8_t>(value);
    return table;
}

void SaveAttributes(const std::string& host_dir, const std::map<std::string, uint8_t>& table)
{
    std::string path = host_dir + "/" + kAttributeFile;
    // With no exceptions left the file is removed, so a directory whose entries all have default
    // bits carries no extra host file.
    if (table.empty()) {
        unlink(path.c_str());
        return;
    }
    std::ofstream out(path, std::ios::trunc);
    for (auto& [name, value] : table) {
        // An 8.3 name takes at most 12 characters, so with the space, two hex digits, newline and
        // terminator a line needs 17 bytes.
        char line[32];
        std::snprintf(line, sizeof line, "%s %02x\n", name.c_str(), value);
        out << line;
    }
}

}  // namespace

// Reads up to a zero byte or 128 characters, so a string without a terminator cannot run on. The
// offset is cut to 16 bits before the address is formed, which makes the read wrap within its
// segment.
std::string Dos::Kernel::ReadDosString(uint16_t seg, uint16_t offset) const
{
    std::string s;
    for (uint32_t i = 0; i < 128; ++i) {
        char ch = static_cast<char>(cpu.Read8(Linear(seg, static_cast<uint16_t>(offset + i))));
        if (ch == 0) break;
        s.push_back(ch);
    }
    return s;
}

// Combines the stored bits with what the host knows. The caller supplies is_dir and writable, so
// no stat is done here. Without a stored entry a writable file gives 0x20, a read-only one 0x21
// and a writable directory 0x10.
uint8_t Dos::Kernel::Attributes(const std::string& host_dir, const std::string& name, bool is_dir, bool writable)
{
    auto table = LoadAttributes(host_dir);
    auto it = table.find(name);
    uint8_t value = it != table.end() ? it->second : (is_dir ? 0 : 0x20);
    // 0x26 is hidden (0x02), system (0x04) and archive (0x20), the bits the table is trusted for.
    // Read-only and directory are derived from the host below, whatever the stored value says.
    value &= 0x26;
    if (!writable) value |= 0x01;
    if (is_dir) value |= 0x10;
    return value;
}

// The name is the upper-case DOS name. The stored bits go to the table and read-only goes to the
// host permissions, so one call can change both places.
void Dos::Kernel::SetAttributes(const std::string& host_dir, const std::string& name, uint8_t attr)
{
    auto table = LoadAttributes(host_dir);
    struct stat st;
    std::string host = host_dir + "/" + name;
    bool is_dir = false;
    // The host name may differ in case.
    for (auto& e : List(host_dir, false)) {
        if (e.name == name) {
            host = host_dir + "/" + e.host;
            is_dir = (e.attribute & 0x10) != 0;
        }
    }
    uint8_t standard = is_dir ? 0 : 0x20;
    // A value equal to the default is erased rather than stored, so the table keeps exceptions
    // alone. For a file, 0x20 removes the entry while 0x00 must be stored, as it says that archive
    // is clear.
    if ((attr & 0x26) == standard) table.erase(name);
    else table[name] = attr & 0x26;
    SaveAttributes(host_dir, table);
    if (stat(host.c_str(), &st) == 0) {
        mode_t mode = st.st_mode & 07777;
        // Setting read-only takes write permission from owner, group and others; clearing it gives
        // write back to the owner alone. A mode of 0664 thus becomes 0444 and then 0644. The other
        // mode bits are kept.
        mode = (attr & 0x01) ? (mode & ~0222) : (mode | S_IWUSR);
        chmod(host.c_str(), mode);
    }
}

// Called when a name goes away or moves, so that a later file of the same name does not inherit
// its bits. The file is rewritten only if an entry was really removed.
void Dos::Kernel::ForgetAttributes(const std::string& host_dir, const std::string& name)
{
    auto table = LoadAttributes(host_dir);
    if (table.erase(name)) SaveAttributes(host_dir, table);
}

// The one view of a host directory that lookups and searches share. A directory that cannot be
// opened gives an empty list, the same as one without visible names.
std::vector<Entry> Dos::Kernel::List(const std::string& host_dir, bool with_dots)
{
    std::vector<Entry> entries;
    DIR* dir = opendir(host_dir.c_str());
    if (!dir) return entries;
    auto table = LoadAttributes(host_dir);
    while (dirent* d = readdir(dir)) {
        std::string host = d->d_name;
        if (host == "." || host == "..") continue;
        std::string name;
        bool wild = false;
        std::string upper = Upper(host);
        // Normalize cuts long names, so comparing its result with the input keeps just the names
        // that needed no cutting: "readme.txt" appears as README.TXT, while "index.html" would
        // become INDEX.HTM and is left out.
        if (!Normalize(upper, name, false, wild) || name != upper) continue;
        struct stat st;
        // stat follows symbolic links, so a link appears as its target and a dangling one is
        // skipped. Sockets, pipes and other special files are dropped below.
        if (stat((host_dir + "/" + host).c_str(), &st) != 0) continue;
        bool is_dir = S_ISDIR(st.st_mode);
        if (!is_dir && !S_ISREG(st.st_mode)) continue;
        Entry e;
        e.name = name;
        e.host = host;
        auto it = table.find(name);
        uint8_t value = it != table.end() ? it->second : (is_dir ? 0 : 0x20);
        value &= 0x26;
        if (!(st.st_mode & S_IWUSR)) value |= 0x01;
        if (is_dir) value |= 0x10;
        e.attribute = value;
        e.size = is_dir ? 0 : static_cast<uint32_t>(st.st_size);
        DosStamp(st.st_mtime, e.time, e.date);
        entries.push_back(e);
    }
    closedir(dir);
    // readdir promises no order. Sorting gives the list a stable order, which FindNext needs
    // because it resumes by position, and puts equal names side by side, which std::unique needs.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // Two entries with the same DOS name (host names differing in case):
    // only the first is seen.
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name == b.name; }),
                  entries.end());
    // The dot entries are put in front after sorting, so they hold positions 0 and 1 in a search
    // of a subdirectory. They have no host name.
    if (with_dots) {
        Entry dot;
        dot.attribute = 0x10;
        dot.name = ".";
        Entry dotdot = dot;
        dotdot.name = "..";
        entries.insert(entries.begin(), {dot, dotdot});
    }
    return entries;
}

// Turns a DOS path into its full DOS form and a host path. On failure error is set. Otherwise
// callers still have to look at wildcard, device and exists, because a path whose last component
// is missing is not an error: creating and renaming need it.
Resolved Dos::Kernel::Resolve(const std::string& input, bool)
{
    Resolved r;
    std::string p = Upper(input);
    if (p.size() >= 2 && p[1] == ':') {
        if (p[0] != 'C') {
            r.error = kPathNotFound;
            return r;
        }
        p = p.substr(2);
    }
    if (p.empty()) {
        r.error = kFileNotFound;
        return r;
    }
    std::vector<std::string> comps;
    bool absolute = p[0] == '\\' || p[0] == '/';
    // A relative path starts from the components of cwd, which is kept without drive or leading
    // backslash. With cwd "GAMES", the input "..\UTIL\*.COM" ends as "C:\UTIL\*.COM".
    if (!absolute && !cwd.empty()) {
        std::stringstream ss(cwd);
        std::string part;
        while (std::getline(ss, part, '\\'))
            if (!part.empty()) comps.push_back(part);
    }
    std::vector<std::string> tokens;
    {
        std::string token;
        for (char ch : p) {
            if (ch == '\\' || ch == '/') {
                tokens.push_back(token);
                token.clear();
            } else {
                token.push_back(ch);
            }
        }
        tokens.push_back(token);
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        bool last = i + 1 == tokens.size();
        // Empty tokens come from leading, doubled or trailing separators and add nothing. After a
        // trailing separator the real last name is not the last token, so a wildcard in it is
        // refused.
        if (t.empty()) continue;
        if (t == ".") continue;
        if (t == "..") {
            // Going up from the root is an error here; the path is not quietly held at the root.
            if (comps.empty()) {
                r.error = kPathNotFound;
                return r;
            }
            comps.pop_back();
            continue;
        }
        std::string name;
        bool wild = false;
        // Wildcards are accepted in the last token alone. The position also picks the error: a bad
        // name at the end is a missing file, a bad one earlier a missing path.
        if (!Normalize(t, name, last, wild)) {
            r.error = last ? kFileNotFound : kPathNotFound;
            return r;
        }
        if (wild) r.wildcard = true;
        comps.push_back(name);
    }
    std::string host_dir = settings.drive_c;
    while (host_dir.size() > 1 && host_dir.back() == '/') host_dir.pop_back();
    std::string dos = "C:\\";
    for (size_t i = 0; i < comps.size(); ++i) dos += (i ? "\\" : "") + comps[i];
    r.dos = dos;
    // The root has no entry in a parent directory, so it is answered here, with an empty name. Its
    // full form is "C:\", which later code compares against to recognise it.
    if (comps.empty()) {
        r.exists = true;
        r.is_dir = true;
        r.host = host_dir;
        r.host_dir = host_dir;
        return r;
    }
    if (!r.wildcard) {
        // Tested before the directories are walked, so a device name is found even behind a
        // directory that does not exist. The host paths stay empty, so callers must check device
        // before using them.
        Device device = DeviceNamed(comps.back());
        if (device != Device::None) {
            r.device = device;
            r.exists = true;
            r.name = comps.back().substr(0, comps.back().find('.'));
            return r;
        }
    }
    // Walks the directories one at a time through List, since the host spelling of each may differ
    // in case from the DOS name and cannot be built from it.
    for (size_t i = 0; i + 1 < comps.size(); ++i) {
        bool found = false;
        for (auto& e : List(host_dir, false)) {
            if (e.name == comps[i] && (e.attribute & 0x10)) {
                host_dir += "/" + e.host;
                found = true;
                break;
            }
        }
        if (!found) {
            r.error = kPathNotFound;
            return r;
        }
    }
    r.name = comps.back();
    r.host_dir = host_dir;
    // The upper-case name is the default host name, so a newly created file or directory gets it.
    // If the name exists, the loop below replaces it with the host's own spelling.
    r.host = host_dir + "/" + r.name;
    // A pattern names no single entry: exists stays false, and the directory and the pattern in
    // name are what the caller uses.
    if (r.wildcard) return r;
    for (auto& e : List(host_dir, false)) {
        if (e.name == r.name) {
            r.exists = true;
            r.is_dir = (e.attribute & 0x10) != 0;
            r.host = host_dir + "/" + e.host;
            break;
        }
    }
    return r;
}

// Goes from a program's handle through the job file table to the system table. The table lies in
// emulated memory, so its byte is checked against the table size and for an entry in use before it
// is trusted as an index. The result is -1 if any check fails.
int Dos::Kernel::SftForHandle(uint16_t handle) const
{
    if (handle >= JftSize(current_psp)) return -1;
    uint8_t index = cpu.Read8(JftAddress(current_psp) + handle);
    if (index == 0xFF || index >= sft.size() || sft[index].refs == 0) return -1;
    return index;
}

// Finds an entry but does not reserve it. The caller must set refs before anyone calls this again,
// or the same index is given out twice.
int Dos::Kernel::NewSft()
{
    for (size_t i = 0; i < sft.size(); ++i)
        if (sft[i].refs == 0 && sft[i].fd < 0) return static_cast<int>(i);
    return -1;
}

// Takes the lowest free handle of the current program and returns 0, or an error code if there is
// none. The reference count is left alone; the caller sets or raises it.
uint16_t Dos::Kernel::OpenHandle(uint16_t sft_index, uint16_t& handle)
{
    uint32_t jft = JftAddress(current_psp);
    uint16_t size = JftSize(current_psp);
    for (uint16_t h = 0; h < size; ++h) {
        if (cpu.Read8(jft + h) == 0xFF) {
            cpu.Write8(jft + h, static_cast<uint8_t>(sft_index));
            handle = h;
            return 0;
        }
    }
    return kTooManyOpenFiles;
}

// Runs when the last reference is gone. Whatever is needed from the entry must be read before it
// is reset, which is why the device fields are copied first.
void Dos::Kernel::CloseSft(int index)
{
    OpenFile& file = sft[index];
    if (file.device == Device::File) {
        if (file.fd >= 0) close(file.fd);
        // A file that was written gets its archive bit on close. The attribute is read back from
        // the host first, so that read-only, hidden and system survive the update.
        if (file.written) {
            std::string dir = file.host_path.substr(0, file.host_path.find_last_of('/'));
            struct stat st;
            bool writable = stat(file.host_path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
            uint8_t attr = Attributes(dir, file.name, false, writable);
            if (!(attr & 0x20)) SetAttributes(dir, file.name, static_cast<uint8_t>(attr | 0x20));
        }
    }
    bool standard = index < 3;
    Device device = file.device;
    std::string name = file.name;
    uint16_t info = file.device_info;
    file = OpenFile{};
    if (standard) {
        // The standard devices keep their entries for later opens.
        file.device = device;
        file.name = name;
        file.device_info = info;
        file.mode = 2;
    }
    MirrorSft(index);
}

// The slot is freed before the count is lowered. Handles made by duplication share one entry, so
// the host file stays open until the last of them is released. The handle must be within the table
// of that PSP; this is not checked here.
void Dos::Kernel::ReleaseHandle(uint16_t psp, uint16_t handle)
{
    uint32_t jft = JftAddress(psp);
    uint8_t index = cpu.Read8(jft + handle);
    cpu.Write8(jft + handle, 0xFF);
    if (index >= sft.size() || sft[index].refs == 0) return;
    if (--sft[index].refs == 0) CloseSft(index);
    else MirrorSft(index);
}

// Copies an entry into the table that programs can see in emulated memory. It must be called after
// each change to an entry, as the C++ object is the master and the copy is not read back here.
void Dos::Kernel::MirrorSft(int index)
{
    const OpenFile& file = sft[index];
    // The entries follow a 6-byte header, so entry 3 starts at sft_off + 6 + 3 * 59 = sft_off +
    // 183.
    uint32_t at = KLinear(static_cast<uint16_t>(sft_off + 6 + index * kSftEntrySize));
    std::vector<uint8_t> zero(kSftEntrySize, 0);
    cpu.WriteBlock(at, zero.data(), kSftEntrySize);
    // The entry was zeroed just before, so a free one shows a reference count of 0.
    if (file.refs == 0) return;
    cpu.Write16(at + 0x00, static_cast<uint16_t>(file.refs));
    cpu.Write16(at + 0x02, file.mode);
    cpu.Write8(at + 0x04, file.attribute);
    // For a file the low bits hold the drive, 2 for C:, and 0x40 says that it has not been written
    // yet. Devices supply their own word.
    uint16_t info = file.device == Device::File ? static_cast<uint16_t>(2 | (file.written ? 0 : 0x40)) : file.device_info;
    cpu.Write16(at + 0x05, info);
    uint32_t size = 0;
    if (file.fd >= 0) {
        struct stat st;
        if (fstat(file.fd, &st) == 0) size = static_cast<uint32_t>(st.st_size);
    }
    cpu.Write32(at + 0x11, size);
    cpu.Write32(at + 0x15, file.position);
    std::string fcb = FcbForm(file.name);
    cpu.WriteBlock(at + 0x20, fcb.data(), 11);
    cpu.Write16(at + 0x31, file.owner);
}

// Writes at the entry's own position and keeps disk_free in step with the file's growth. A full
// disk is not an error: the call succeeds and written is less than count, possibly 0.
uint16_t Dos::Kernel::WriteFile(OpenFile& file, uint32_t address, uint16_t count, uint16_t& written)
{
    written = 0;
    struct stat st;
    if (fstat(file.fd, &st) != 0) return kAccessDenied;
    uint32_t size = static_cast<uint32_t>(st.st_size);
    uint32_t pos = file.position;
    // Shortening a file gives its bytes back to disk_free, and extending it takes them. The
    // position itself does not move.
    if (count == 0) {
        // A write of nothing sets the file's end at the position.
        if (pos > size && pos - size > disk_free) return kAccessDenied;
        if (ftruncate(file.fd, pos) != 0) return kAccessDenied;
        if (pos > size) disk_free -= pos - size;
        else disk_free += size - pos;
        file.written = true;
        return 0;
    }
    uint32_t end = pos + count;
    // With size 1000, 100 bytes free, position 950 and count 500, limit is 1100, so count becomes
    // 150: 50 bytes overwrite old data and 100 are new.
    if (end > size && end - size > disk_free) {
        // The disk fills up: only what fits is written.
        uint32_t limit = size + disk_free;
        count = limit > pos ? static_cast<uint16_t>(limit - pos) : 0;
        end = pos + count;
        if (count == 0) return 0;
    }
    if (count > 0) {
        std::vector<uint8_t> data(count);
        cpu.ReadBlock(address, data.data(), count);
        ssize_t n = pwrite(file.fd, data.data(), count, pos);
        if (n < 0) return kAccessDenied;
        // The host may write less than asked, so the position, the free space and the result all
        // follow the number really written.
        count = static_cast<uint16_t>(n);
        end = pos + count;
    }
    // Overwriting existing bytes costs nothing. A gap between the old end and the position is
    // charged along with the data, because growth is measured from the old size.
    if (end > size) disk_free -= end - size;
    file.position = end;
    file.written = true;
    written = count;
    return 0;
}

// The state of a search lives in the DTA: pattern at 1, attribute mask at 12, next position at 13
// and search number at 15. The host directory does not fit there, so the number selects it from
// searches.
uint16_t Dos::Kernel::FindNext(const Frame& f, uint32_t dta)
{
    std::string pattern(11, ' ');
    for (int i = 0; i < 11; ++i) pattern[i] = static_cast<char>(cpu.Read8(dta + 1 + i));
    uint8_t attr = cpu.Read8(dta + 12);
    uint16_t index = cpu.Read16(dta + 13);
    uint16_t id = cpu.Read16(dta + 15);
    // The first byte is 3 in a DTA filled by a directory search. Anything else, such as the result
    // of a device search, has no next match.
    if (cpu.Read8(dta) != 3 || id >= searches.size()) return kNoMoreFiles;
    const Search& search = searches[id];
    bool root = search.host_dir == settings.drive_c || search.root;
    // The directory is listed again on each call and the search resumes by position in the sorted
    // list. The root has no dot entries, so leaving them out must agree between calls.
    std::vector<Entry> entries = List(search.host_dir, !root);
    // A search for the volume label alone finds nothing: C: has none.
    if (attr == 0x08) return kNoMoreFiles;
    for (size_t i = index; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (!MatchFcb(pattern, FcbForm(e.name))) continue;
        // Hidden, system and directory entries are returned only if the mask asks for them;
        // read-only and archive do not matter. A mask of 0x10 finds directories as well as plain
        // files.
        if ((e.attribute & 0x16) & ~attr) continue;
        // Stores the position after this match, so the next call continues with the following
        // entry.
        cpu.Write16(dta + 13, static_cast<uint16_t>(i + 1));
        cpu.Write8(dta + 0x15, e.attribute);
        cpu.Write16(dta + 0x16, e.time);
        cpu.Write16(dta + 0x18, e.date);
        cpu.Write32(dta + 0x1A, e.size);
        // 13 bytes hold the longest name, 12 characters, and its terminating zero.
        uint8_t name[13] = {};
        std::memcpy(name, e.name.data(), std::min<size_t>(e.name.size(), 12));
        cpu.WriteBlock(dta + 0x1E, name, 13);
        return 0;
    }
    cpu.Write16(dta + 13, static_cast<uint16_t>(entries.size()));
    (void)f;
    return kNoMoreFiles;
}

// Dispatches on the function number. The return value is kDone in every case, so the caller must
// look at handled: false means that the function, or this device, belongs to someone else.
uint16_t Dos::Kernel::ExecuteFile(const Frame& f, Call& c, bool& handled)
{
    handled = true;
    auto fail = [&](uint16_t error) {
        Fail(f, error);
        return kDone;
    };
    auto path = [&] { return ReadDosString(f.Get(kDS), f.Get(kDX)); };
    switch (c.function) {
    case 0x39: {  // make directory
        Resolved r = Resolve(path());
        if (r.error) return fail(r.error);
        if (r.wildcard || r.device != Device::None) return fail(kPathNotFound);
        if (r.exists) return fail(kAccessDenied);
        if (mkdir(r.host.c_str(), 0777) != 0) return fail(kAccessDenied);
        Succeed(f);
        return kDone;
    }
    case 0x3A: {  // remove directory
        Resolved r = Resolve(path());
        if (r.error) return fail(r.error);
        if (!r.exists || !r.is_dir || r.wildcard) return fail(kPathNotFound);
        // The root and the current directory cannot be removed. The text comparison works because
        // cwd was itself taken from a full DOS path by function 0x3B.
        if (r.dos == "C:\\" || r.dos == "C:\\" + cwd) return fail(kCurrentDirectory);
        if (!List(r.host, false).empty()) return fail(kAccessDenied);
        ForgetAttributes(r.host_dir, r.name);
        // rmdir needs an empty directory, and the attribute file is invisible to the List check
        // above. Other host files that DOS cannot see make rmdir fail.
        unlink((r.host + "/" + kAttributeFile).c_str());
        if (rmdir(r.host.c_str()) != 0) return fail(kAccessDenied);
        Succeed(f);
        return kDone;
    }
    case 0x3B: {  // change directory
        Resolved r = Resolve(path());
        if (r.error) return fail(kPathNotFound);
        if (!r.exists || !r.is_dir || r.wildcard) return fail(kPathNotFound);
        // Drops "C:\", so the root gives an empty string. Resolve and function 0x47 rely on this
        // form.
        cwd = r.dos.substr(3);
        std::string cds = r.dos;
        // The current directory structure has one 0x58-byte entry per drive; C: is the third,
        // hence the factor 2. It is kept equal to cwd for programs that read it directly.
        uint32_t e = KLinear(static_cast<uint16_t>(cds_off + 2 * 0x58));
        std::vector<uint8_t> text(67, 0);
        std::copy(cds.begin(), cds.end(), text.begin());
        cpu.WriteBlock(e, text.data(), 67);
        Succeed(f);
        return kDone;
    }
    case 0x3C:    // create or truncate
    case 0x5B:    // create new
    case 0x3D: {  // open
        bool create = c.function != 0x3D;
        uint16_t attr = f.Get(kCX);
        uint8_t mode = create ? 2 : f.Low(kAX);
        // The low three bits of the mode are 0 for read, 1 for write and 2 for both; higher values
        // are refused. Creating implies 2.
        if (!create && (mode & 0x07) > 2) return fail(kInvalidAccess);
        // 0x08 and 0x10 stand for a volume label and a directory, which cannot be made as files.
        if (create && (attr & 0x18)) return fail(kAccessDenied);
        Resolved r = Resolve(path());
        if (r.error) return fail(create && r.error == kFileNotFound ? uint16_t(kPathNotFound) : r.error);
        if (r.wildcard) return fail(create ? kPathNotFound : kFileNotFound);
        int index = NewSft();
        if (index < 0) return fail(kTooManyOpenFiles);
        uint16_t handle = 0;
        {
            // A free handle must be there before anything changes on disk.
            uint32_t jft = JftAddress(current_psp);
            uint16_t size = JftSize(current_psp);
            bool any = false;
            for (uint16_t h = 0; h < size && !any; ++h) any = cpu.Read8(jft + h) == 0xFF;
            if (!any) return fail(kTooManyOpenFiles);
        }
        OpenFile file;
        file.mode = mode;
        file.owner = current_psp;
        if (r.device != Device::None) {
            file.device = r.device;
            file.name = r.name;
            // Each of these words has bit 7 set, which tells a program that the handle is a
            // character device; the word of a disk file has it clear.
            file.device_info = r.device == Device::Con ? 0x80D3
                             : r.device == Device::Aux ? 0x80C0
                             : r.device == Device::Prn ? 0xA8C0 : 0x8084;
        } else {
            if (!r.exists && !create) return fail(kFileNotFound);
            if (r.exists && c.function == 0x5B) return fail(kFileExists);
            if (r.is_dir) return fail(kAccessDenied);
            uint8_t current = 0;
            struct stat st{};
            if (r.exists) {
                bool writable = stat(r.host.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
                current = Attributes(r.host_dir, r.name, false, writable);
                // Read-only is enforced from the DOS attribute before the host is asked, so
                // creating over such a file fails before O_TRUNC can empty it.
                if ((current & 0x01) && (create || (mode & 0x07) != 0)) return fail(kAccessDenied);
            }
            int flags = (create || (mode & 0x07) != 0) ? O_RDWR : O_RDONLY;
            if (create) flags |= O_CREAT | O_TRUNC;
            int fd = open(r.host.c_str(), flags, 0666);
            if (fd < 0 && !create && flags == O_RDWR) fd = open(r.host.c_str(), O_RDONLY);
            if (fd < 0) return fail(create ? kPathNotFound : kAccessDenied);
            if (create) {
                // The size was taken before the open truncated the file, so this returns the old
                // contents to the free space.
                if (r.exists) disk_free += static_cast<uint32_t>(st.st_size);
                // This must follow the open, as SetAttributes looks for the file on the host. A
                // file created read-only can still be written through this handle, because chmod
                // does not affect a descriptor that is already open.
                SetAttributes(r.host_dir, r.name, static_cast<uint8_t>((attr & 0x07) | 0x20));
                current = static_cast<uint8_t>((attr & 0x07) | 0x20);
            }
            file.device = Device::File;
            file.fd = fd;
            file.host_path = r.host;
            file.name = r.name;
            file.attribute = current;
            file.written = false;
        }
        file.refs = 1;
        sft[index] = file;
        // The result can be ignored: a free slot was found above and nothing has filled it since.
        OpenHandle(static_cast<uint16_t>(index), handle);
        MirrorSft(index);
        f.Set(kAX, handle);
        Succeed(f);
        return kDone;
    }
    case 0x3E: {  // close
        int index = SftForHandle(f.Get(kBX));
        if (index < 0) return fail(kInvalidHandle);
        ReleaseHandle(current_psp, f.Get(kBX));
        Succeed(f);
        return kDone;
    }
    case 0x3F: {  // read (files; devices are the console's)
        int index = SftForHandle(f.Get(kBX));
        if (index < 0) return fail(kInvalidHandle);
        OpenFile& file = sft[index];
        if ((file.mode & 0x07) == 1) return fail(kAccessDenied);
        if (file.device == Device::Nul) {
            f.Set(kAX, 0);
            Succeed(f);
            return kDone;
        }
        // Input from the other devices is left to the caller, with no register changed.
        if (file.device != Device::File) { handled = false; return kDone; }
        uint16_t count = f.Get(kCX);
        std::vector<uint8_t> data(count);
        // pread takes the position from the entry, so duplicated handles share it and the host's
        // own file offset does not matter. At or past the end it returns 0, which the program sees
        // as success with AX = 0.
        ssize_t n = count ? pread(file.fd, data.data(), count, file.position) : 0;
        if (n < 0) return fail(kAccessDenied);
        cpu.WriteBlock(Linear(f.Get(kDS), f.Get(kDX)), data.data(), static_cast<uint32_t>(n));
        file.position += static_cast<uint32_t>(n);
        MirrorSft(index);
        f.Set(kAX, static_cast<uint16_t>(n));
        Succeed(f);
        return kDone;
    }
    case 0x40: {  // write
        int index = SftForHandle(f.Get(kBX));
        if (index < 0) return fail(kInvalidHandle);
        OpenFile& file = sft[index];
        if ((file.mode & 0x07) == 0 && file.device == Device::File) return fail(kAccessDenied);
        if (file.device == Device::Nul) {
            f.Set(kAX, f.Get(kCX));
            Succeed(f);
            return kDone;
        }
        if (file.device != Device::File) { handled = false; return kDone; }
        uint16_t written = 0;
        uint16_t error = WriteFile(file, Linear(f.Get(kDS), f.Get(kDX)), f.Get(kCX), written);
        if (error) return fail(error);
        MirrorSft(index);
        f.Set(kAX, written);
        Succeed(f);
        return kDone;
    }
    case 0x41: {  // delete
        Resolved r = Resolve(path());
        if (r.error) return fail(r.error);
        if (r.wildcard) return fail(kFileNotFound);
        if (r.device != Device::None) return fail(kAccessDenied);
        if (!r.exists) return fail(kFileNotFound);
        if (r.is_dir) return fail(kAccessDenied);
        // Size and permissions are read before the unlink, since afterwards the path no longer
        // leads to them.
        struct stat st{};
        stat(r.host.c_str(), &st);
        if (Attributes(r.host_dir, r.name, false, (st.st_mode & S_IWUSR) != 0) & 0x01) return fail(kAccessDenied);
        if (unlink(r.host.c_str()) != 0) return fail(kAccessDenied);
        disk_free += static_cast<uint32_t>(st.st_size);
        ForgetAttributes(r.host_dir, r.name);
        Succeed(f);
        return kDone;
    }
    case 0x42: {  // seek
        int index = SftForHandle(f.Get(kBX));
        if (index < 0) return fail(kInvalidHandle);
        uint8_t how = f.Low(kAX);
        if (how > 2) return fail(kInvalidFunction);
        OpenFile& file = sft[index];
        uint32_t offset = (static_cast<uint32_t>(f.Get(kCX)) << 16) | f.Get(kDX);
        if (file.device != Device::File) {
            f.Set(kAX, 0);
            f.Set(kDX, 0);
            Succeed(f);
            return kDone;
        }
        uint32_t base = 0;
        if (how == 1) base = file.position;
        if (how == 2) {
            struct stat st{};
            fstat(file.fd, &st);
            base = static_cast<uint32_t>(st.st_size);
        }
        // The offset is unsigned, but 32-bit wrap-around makes negative moves work: CX:DX =
        // FFFF:FFF0 from base 100 gives 84. Moving past the end is allowed and leaves the file's
        // size alone until something is written.
        file.position = base + offset;
        MirrorSft(index);
        f.Set(kAX, static_cast<uint16_t>(file.position));
        f.Set(kDX, static_cast<uint16_t>(file.position >> 16));
        Succeed(f);
        return kDone;
    }
    case 0x43: {  // attributes
        uint8_t how = f.Low(kAX);
        if (how > 1) return fail(kInvalidFunction);
        Resolved r = Resolve(path());
        if (r.error) return fail(r.error);
        if (r.wildcard) return fail(kFileNotFound);
        if (r.device != Device::None) return fail(kFileNotFound);
        if (!r.exists) return fail(kFileNotFound);
        if (r.dos == "C:\\") return fail(kFileNotFound);
        if (how == 0) {
            struct stat st{};
            stat(r.host.c_str(), &st);
            f.Set(kCX, Attributes(r.host_dir, r.name, r.is_dir, (st.st_mode & S_IWUSR) != 0));
            Succeed(f);
            return kDone;
        }
        uint16_t attr = f.Get(kCX);
        // 0xFFD8 is the complement of 0x27, so read-only, hidden, system and archive may be
        // changed and any other bit is refused. Directories cannot be made read-only.
        if (attr & 0xFFD8 || (r.is_dir && (attr & 0x01))) return fail(kAccessDenied);
        SetAttributes(r.host_dir, r.name, static_cast<uint8_t>(attr));
        Succeed(f);
        return kDone;
    }
    case 0x44: {  // device control
        uint8_t how = f.Low(kAX);
        switch (how) {
        case 0x00: case 0x01: case 0x06: case 0x07: case 0x0A: {
            int index = SftForHandle(f.Get(kBX));
            if (index < 0) return fail(kInvalidHandle);
            OpenFile& file = sft[index];
            bool device = file.device != Device::File;
            if (how == 0x00) {
                uint16_t info = device ? file.device_info : static_cast<uint16_t>(2 | (file.written ? 0 : 0x40));
                f.Set(kDX, info);
                f.Set(kAX, info);
            } else if (how == 0x01) {
                if (!device || f.High(kDX) != 0) return fail(kInvalidFunction);
                // The high byte is kept and bit 7 is forced on, so a program can change the low
                // mode bits but cannot turn a device into a file.
                file.device_info = static_cast<uint16_t>((file.device_info & 0xFF00) | 0x80 | (f.Low(kDX) & 0x7F));
                // The mode belongs to the device, not to the handle, so the other open entries of
                // the same device get the same word.
                for (auto& other : sft)
                    if (other.device == file.device && other.refs) other.device_info = file.device_info;
            } else if (how == 0x06) {
                if (file.device == Device::Con) { handled = false; return kDone; }
                if (device) f.SetLow(kAX, file.device == Device::Nul ? 0 : 0xFF);
                else {
                    struct stat st{};
                    fstat(file.fd, &st);
                    // Input is ready while the position is before the end of the file.
                    f.SetLow(kAX, file.position < static_cast<uint32_t>(st.st_size) ? 0xFF : 0x00);
                }
            } else if (how == 0x07) {
                f.SetLow(kAX, 0xFF);
            } else {
                f.Set(kDX, 0);
            }
            MirrorSft(index);
            Succeed(f);
            return kDone;
        }
        case 0x08: case 0x09: {
            uint8_t drive = f.Low(kBX);
            // Drive 0 means the default drive and 3 means C:, which are the same here.
            if (drive != 0 && drive != 3) return fail(kInvalidDrive);
            if (how == 0x08) f.Set(kAX, 1);  // fixed
            else f.Set(kDX, 0);              // local
            Succeed(f);
            return kDone;
        }
        default:
            return fail(kInvalidFunction);
        }
    }
    case 0x45:    // duplicate handle
    case 0x46: {  // force duplicate
        int index = SftForHandle(f.Get(kBX));
        if (index < 0) return fail(kInvalidHandle);
        uint16_t handle = 0;
        if (c.function == 0x45) {
            if (OpenHandle(static_cast<uint16_t>(index), handle)) return fail(kTooManyOpenFiles);
            // OpenHandle has stored the index in the new slot; the shared code below then counts
            // the extra reference.
            f.Set(kAX, handle);
        } else {
            handle = f.Get(kCX);
            if (handle >= JftSize(current_psp)) return fail(kInvalidHandle);
            // A target handle that is in use is closed first, so its old entry loses a reference
            // before the slot is overwritten.
            if (SftForHandle(handle) >= 0) ReleaseHandle(current_psp, handle);
            cpu.Write8(JftAddress(current_psp) + handle, static_cast<uint8_t>(index));
        }
        ++sft[index].refs;
        MirrorSft(index);
        Succeed(f);
        return kDone;
    }
    case 0x47: {  // current directory
        uint8_t drive = f.Low(kDX);
        if (drive != 0 && drive != 3) return fail(kInvalidDrive);
        uint32_t at = Linear(f.Get(kDS), f.Get(kSI));
        // The text has no drive and no leading backslash, so in the root the program gets just the
        // terminating zero.
        std::vector<uint8_t> text(cwd.begin(), cwd.end());
        text.push_back(0);
        cpu.WriteBlock(at, text.data(), static_cast<uint32_t>(text.size()));
        f.Set(kAX, 0x0100);
        Succeed(f);
        return kDone;
    }
    case 0x4E: {  // find first
        std::string pattern = path();
        Resolved r = Resolve(pattern);
        if (r.error) return fail(r.error == kFileNotFound ? uint16_t(kPathNotFound) : r.error);
        uint32_t dta = Linear(dta_seg, dta_off);
        std::vector<uint8_t> zero(0x2B, 0);
        // Clearing the DTA also clears its first byte, so a find next after a device match or a
        // failed search ends at once in FindNext.
        cpu.WriteBlock(dta, zero.data(), 0x2B);
        std::string dir = r.host_dir;
        std::string name = r.name;
        bool root = false;
        if (r.device != Device::None) {
            // A device name finds the device itself.
            cpu.Write8(dta + 0x15, 0x40);
            uint8_t text[13] = {};
            std::memcpy(text, r.name.data(), std::min<size_t>(r.name.size(), 8));
            cpu.WriteBlock(dta + 0x1E, text, 13);
            Succeed(f);
            return kDone;
        }
        if (r.dos == "C:\\") return fail(kNoMoreFiles);
        if (dir.empty()) return fail(kPathNotFound);
        // Looks for a backslash after "C:\": "C:\*.TXT" has none and searches the root, while
        // "C:\SUB\*.*" has one and gets the dot entries.
        root = r.dos.find('\\', 3) == std::string::npos;
        uint16_t id = 0;
        // A directory that was searched before keeps its number, so repeated searches do not make
        // the list grow.
        for (; id < searches.size(); ++id)
            if (searches[id].host_dir == dir) break;
        if (id == searches.size()) searches.push_back({dir, root});
        cpu.Write8(dta, 3);
        std::string fcb = FcbForm(name);
        cpu.WriteBlock(dta + 1, fcb.data(), 11);
        cpu.Write8(dta + 12, static_cast<uint8_t>(f.Get(kCX)));
        cpu.Write16(dta + 13, 0);
        cpu.Write16(dta + 15, id);
        uint16_t error = FindNext(f, dta);
        if (error) return fail(error);
        Succeed(f);
        return kDone;
    }
    case 0x4F: {  // find next
        uint16_t error = FindNext(f, Linear(dta_seg, dta_off));
        if (error) return fail(error);
        Succeed(f);
        return kDone;
    }
    case 0x56: {  // rename
        Resolved from = Resolve(path());
        Resolved to = Resolve(ReadDosString(f.Get(kES), f.Get(kDI)));
        if (from.error) return fail(from.error);
        if (to.error) return fail(to.error == kFileNotFound ? uint16_t(kPathNotFound) : to.error);
        if (from.wildcard || to.wildcard) return fail(kFileNotFound);
        if (!from.exists || from.device != Device::None) return fail(kFileNotFound);
        if (to.exists || to.device != Device::None) return fail(kAccessDenied);
        struct stat st{};
        stat(from.host.c_str(), &st);
        // The attributes are collected under the old name before the rename, then removed there
        // and set under the new name, which may lie in another directory with its own attribute
        // file.
        uint8_t attr = Attributes(from.host_dir, from.name, from.is_dir, (st.st_mode & S_IWUSR) != 0);
        if (rename(from.host.c_str(), to.host.c_str()) != 0) return fail(kAccessDenied);
        ForgetAttributes(from.host_dir, from.name);
        SetAttributes(to.host_dir, to.name, attr);
        Succeed(f);
        return kDone;
    }
    case 0x57: {  // file date and time
        int index = SftForHandle(f.Get(kBX));
        if (index < 0) return fail(kInvalidHandle);
        OpenFile& file = sft[index];
        uint8_t how = f.Low(kAX);
        if (how > 1) return fail(kInvalidFunction);
        if (file.device != Device::File) {
            if (how == 0) { f.Set(kCX, 0); f.Set(kDX, 0); }
            Succeed(f);
            return kDone;
        }
        if (how == 0) {
            struct stat st{};
            fstat(file.fd, &st);
            uint16_t time = 0, date = 0;
            DosStamp(st.st_mtime, time, date);
            f.Set(kCX, time);
            f.Set(kDX, date);
        } else {
            uint16_t time = f.Get(kCX), date = f.Get(kDX);
            struct tm t{};
            // Unpacks the words in the reverse of DosStamp. tm_year counts from 1900, hence 80 for
            // 1980, and tm_mon from 0. A tm_isdst of -1 lets mktime decide whether daylight saving
            // applies.
            t.tm_year = 80 + (date >> 9);
            t.tm_mon = ((date >> 5) & 15) - 1;
            t.tm_mday = date & 31;
            t.tm_hour = time >> 11;
            t.tm_min = (time >> 5) & 63;
            t.tm_sec = (time & 31) * 2;
            t.tm_isdst = -1;
            struct timespec times[2];
            times[0].tv_sec = times[1].tv_sec = mktime(&t);
            times[0].tv_nsec = times[1].tv_nsec = 0;
            futimens(file.fd, times);
        }
        Succeed(f);
        return kDone;
    }
    case 0x36: {  // free space
        uint8_t drive = f.Low(kDX);
        if (drive != 0 && drive != 3) {
            f.Set(kAX, 0xFFFF);
            return kDone;
        }
        uint16_t sectors = 1;
        while (disk_free / (512u * sectors) > 0xFFF0u && sectors < 128) sectors = static_cast<uint16_t>(sectors * 2);
        uint32_t free_clusters = disk_free / (512u * sectors);
        uint32_t total = std::min<uint32_t>(free_clusters + 1024, 0xFFF0);
        f.Set(kAX, sectors);
        f.Set(kBX, static_cast<uint16_t>(std::min<uint32_t>(free_clusters, 0xFFF0)));
        f.Set(kCX, 512);
        f.Set(kDX, static_cast<uint16_t>(total));
        // This function reports through AX alone, with 0xFFFF for a bad drive, so neither Succeed
        // nor Fail is called.
        return kDone;
    }
    default:
        handled = false;
        return kDone;
    }
}

}  // namespace pcsim
