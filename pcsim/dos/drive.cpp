// Drive C: on a host directory (drive.h): 8.3 names (case-insensitive,
// upper case on the DOS side), the device names, paths resolved against
// the current directory, directory listings, attributes, file times; and
// the names programs hand over in their memory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

std::string Upper(std::string s)
{
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

bool ValidChar(unsigned char ch)
{
    if (ch < 0x20) return false;
    return std::strchr("\"*+,/:;<=>?[\\]| .", ch) == nullptr || ch == 0;
}

// Splits a component into name and extension and cuts them to 8 and 3, as
// DOS does; false when it cannot be a DOS name.
bool Normalize(const std::string& component, std::string& out, bool allow_wild, bool& wild)
{
    size_t dot = component.find('.');
    std::string name = component.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : component.substr(dot + 1);
    if (ext.find('.') != std::string::npos) return false;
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

Device DeviceNamed(const std::string& component)
{
    std::string base = component.substr(0, component.find('.'));
    if (base == "CON") return Device::Con;
    if (base == "AUX" || base == "COM1") return Device::Aux;
    if (base == "PRN" || base == "LPT1") return Device::Prn;
    if (base == "NUL") return Device::Nul;
    return Device::None;
}

std::map<std::string, uint8_t> LoadAttributes(const std::string& host_dir)
{
    std::map<std::string, uint8_t> table;
    std::ifstream in(host_dir + "/" + kAttributeFile);
    std::string name;
    unsigned value;
    while (in >> name >> std::hex >> value) table[name] = static_cast<uint8_t>(value);
    return table;
}

void SaveAttributes(const std::string& host_dir, const std::map<std::string, uint8_t>& table)
{
    std::string path = host_dir + "/" + kAttributeFile;
    if (table.empty()) {
        unlink(path.c_str());
        return;
    }
    std::ofstream out(path, std::ios::trunc);
    for (auto& [name, value] : table) {
        char line[32];
        std::snprintf(line, sizeof line, "%s %02x\n", name.c_str(), value);
        out << line;
    }
}

}  // namespace

std::string dos::FcbForm(const std::string& name)
{
    std::string out(11, ' ');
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

bool dos::MatchFcb(const std::string& pattern, const std::string& name)
{
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

void dos::DosStamp(time_t when, uint16_t& time, uint16_t& date)
{
    struct tm t;
    localtime_r(&when, &t);
    int year = t.tm_year + 1900;
    if (year < 1980) {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

std::optional<std::string> Dos::Kernel::ReadDosString(uint16_t seg, uint16_t offset) const
{
    GuestArea text{&cpu, seg, offset};
    std::string s;
    for (uint32_t i = 0; i < 128; ++i) {
        char ch = static_cast<char>(text.Read8(i));
        if (ch == 0) return s;
        s.push_back(ch);
    }
    return std::nullopt;
}

Resolved Dos::Kernel::ResolveAt(uint16_t seg, uint16_t offset)
{
    std::optional<std::string> name = ReadDosString(seg, offset);
    if (!name) {
        Resolved r;
        r.error = kPathNotFound;
        return r;
    }
    return drive.Resolve(*name);
}

void Drive::Attach(Cpu& cpu, uint32_t cds_entry, const std::string& root)
{
    root_ = root;
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    current_.Attach(cpu, cds_entry);
}

uint8_t Drive::Attributes(const std::string& host_dir, const std::string& name, bool is_dir, bool writable) const
{
    auto table = LoadAttributes(host_dir);
    auto it = table.find(name);
    uint8_t value = it != table.end() ? it->second : (is_dir ? 0 : 0x20);
    value &= 0x26;
    if (!writable) value |= 0x01;
    if (is_dir) value |= 0x10;
    return value;
}

void Drive::SetAttributes(const std::string& host_dir, const std::string& name, uint8_t attr)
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
    if ((attr & 0x26) == standard) table.erase(name);
    else table[name] = attr & 0x26;
    SaveAttributes(host_dir, table);
    if (stat(host.c_str(), &st) == 0) {
        mode_t mode = st.st_mode & 07777;
        mode = (attr & 0x01) ? (mode & ~0222) : (mode | S_IWUSR);
        chmod(host.c_str(), mode);
    }
}

void Drive::ForgetAttributes(const std::string& host_dir, const std::string& name)
{
    auto table = LoadAttributes(host_dir);
    if (table.erase(name)) SaveAttributes(host_dir, table);
}

std::vector<Entry> Drive::List(const std::string& host_dir, bool with_dots) const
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
        if (!Normalize(upper, name, false, wild) || name != upper) continue;
        struct stat st;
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
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // Two entries with the same DOS name (host names differing in case):
    // only the first is seen.
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name == b.name; }),
                  entries.end());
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

Resolved Drive::Resolve(const std::string& input) const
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
    if (!absolute) comps = current_.Components();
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
        if (t.empty()) continue;
        if (t == ".") continue;
        if (t == "..") {
            if (comps.empty()) {
                r.error = kPathNotFound;
                return r;
            }
            comps.pop_back();
            continue;
        }
        std::string name;
        bool wild = false;
        if (!Normalize(t, name, last, wild)) {
            r.error = last ? kFileNotFound : kPathNotFound;
            return r;
        }
        if (wild) r.wildcard = true;
        comps.push_back(name);
    }
    std::string host_dir = root_;
    std::string dos = "C:\\";
    for (size_t i = 0; i < comps.size(); ++i) dos += (i ? "\\" : "") + comps[i];
    r.dos = dos;
    if (comps.empty()) {
        r.exists = true;
        r.is_dir = true;
        r.host = host_dir;
        r.host_dir = host_dir;
        return r;
    }
    if (!r.wildcard) {
        Device device = DeviceNamed(comps.back());
        if (device != Device::None) {
            r.device = device;
            r.exists = true;
            r.name = comps.back().substr(0, comps.back().find('.'));
            return r;
        }
    }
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
    r.host = host_dir + "/" + r.name;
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

}  // namespace pcsim
