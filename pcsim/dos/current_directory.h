// Drive C:'s current directory: the path that names are resolved against,
// that 47h hands over and that the shell's prompt shows, and its copy in
// C:'s entry of the current directory structure, where programs find it
// through the list of lists.  It changes only here, and the copy changes
// with it, so the two never differ.  It is never longer than DOS keeps
// it: 63 characters past "C:\", which 47h's 64-byte buffer holds with the
// NUL, and the structure's 67 bytes with "C:\" and the NUL; a directory
// deeper than that cannot become current.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pcsim/cpu.h"

namespace pcsim::dos {

class CurrentDirectory {
public:
    static constexpr size_t kMaxLength = 63;
    static constexpr uint32_t kCdsPathBytes = 67;

    // C:'s entry of the current directory structure at linear `entry`;
    // the root is current.
    void Attach(Cpu& cpu, uint32_t entry)
    {
        cpu_ = &cpu;
        entry_ = entry;
        path_.clear();
        Mirror();
    }
    // "" for the root, else "DIR\SUB".
    const std::string& Path() const { return path_; }
    // "C:\DIR\SUB".
    std::string Full() const { return "C:\\" + path_; }
    // Its directories, outermost first.
    std::vector<std::string> Components() const
    {
        std::vector<std::string> parts;
        std::string part;
        for (char ch : path_ + '\\') {
            if (ch != '\\') {
                part.push_back(ch);
            } else if (!part.empty()) {
                parts.push_back(part);
                part.clear();
            }
        }
        return parts;
    }
    // The directory `full` ("C:\DIR\SUB", one that exists) becomes current;
    // false, and nothing changes, when it is too long.
    bool Change(const std::string& full)
    {
        if (full.size() < 3 || full.size() - 3 > kMaxLength) return false;
        path_ = full.substr(3);
        Mirror();
        return true;
    }

private:
    void Mirror() const
    {
        std::string text = Full();
        text.resize(kCdsPathBytes, '\0');
        cpu_->WriteBlock(entry_, text.data(), kCdsPathBytes);
    }

    Cpu* cpu_ = nullptr;
    uint32_t entry_ = 0;
    std::string path_;
};

}  // namespace pcsim::dos
