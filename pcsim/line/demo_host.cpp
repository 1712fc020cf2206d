#include "pcsim/line/demo_host.h"

#include <algorithm>

namespace pcsim {

std::string DemoHost::Greeting()
{
    return "\r\nWelcome to the pcsim demo host.\r\n";
}

std::string DemoHost::Menu()
{
    return "\r\n  1  About this host\r\n  2  Echo lines\r\n  3  Hang up\r\n\r\nChoice: ";
}

DemoHost::DemoHost() : out_(Greeting() + Menu()) {}

void DemoHost::Write(std::string_view bytes)
{
    for (char c : bytes) {
        if (mode_ == Mode::Gone) return;
        if (c == '\n' && last_was_cr_) {
            last_was_cr_ = false;
            continue;
        }
        last_was_cr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            out_ += "\r\n";
            std::string line = line_;
            line_.clear();
            Line(line);
        } else if (c == '\b' || c == 0x7F) {
            if (!line_.empty()) {
                line_.pop_back();
                out_ += "\b \b";
            }
        } else if (static_cast<unsigned char>(c) >= 0x20 && line_.size() < 78) {
            line_ += c;
            out_ += c;
        }
    }
}

void DemoHost::Line(const std::string& line)
{
    if (mode_ == Mode::Echo) {
        if (line.empty()) {
            mode_ = Mode::Menu;
            out_ += Menu();
        } else {
            out_ += "You typed: " + line + "\r\n";
        }
        return;
    }
    if (line == "1") {
        out_ += "\r\nThis host lives inside the emulated PC's modem. It needs no\r\n"
                "network: dial 555-0100 and it answers.\r\n" + Menu();
    } else if (line == "2") {
        mode_ = Mode::Echo;
        out_ += "\r\nType lines and they come back; an empty line ends.\r\n";
    } else if (line == "3") {
        mode_ = Mode::Gone;
        out_ += "\r\nGoodbye.\r\n";
    } else {
        out_ += Menu();
    }
}

bool DemoHost::Read(std::string* bytes, size_t limit)
{
    size_t n = std::min(limit, out_.size());
    bytes->append(out_, 0, n);
    out_.erase(0, n);
    return mode_ != Mode::Gone || !out_.empty();
}

}  // namespace pcsim
