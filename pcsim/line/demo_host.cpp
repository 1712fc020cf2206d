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

std::string DemoHost::Question()
{
    return "\x1b[6n\b\b\b\b    \b\b\b\b";
}

namespace {

// A row of the menu's box: the frame in bright cyan on blue around `inside`.
std::string BoxRow(const std::string& left, const std::string& inside, const std::string& right)
{
    return "  \x1b[1;36;44m" + left + inside + "\x1b[1;36;44m" + right + "\x1b[0m\r\n";
}

std::string Choice(char key, const std::string& text)
{
    std::string padded = text + std::string(24 - text.size(), ' ');
    return BoxRow("\xBA", std::string("\x1b[0;44m  \x1b[1;37;44m") + key + "\x1b[0;37;44m  " + padded, "\xBA");
}

}  // namespace

std::string DemoHost::ColourMenu()
{
    const std::string rule(29, '\xCD'), thin(29, '\xC4');
    return "\r\n" + BoxRow("\xC9", rule, "\xBB") +
           BoxRow("\xBA", "\x1b[1;33;44m   pcsim demo host           ", "\xBA") + BoxRow("\xC7", thin, "\xB6") +
           Choice('1', "About this host") + Choice('2', "Echo lines") + Choice('3', "Hang up") +
           BoxRow("\xC8", rule, "\xBC") + "\r\n\x1b[1;32mChoice: \x1b[0m";
}

DemoHost::DemoHost() : out_(Greeting() + Question()) {}

// A cursor report, ESC [ digits ; digits R, taken out of what the terminal
// sends: true while `c` belongs to one.  What turns out not to be one is
// typed after all.
bool DemoHost::Answer(char c)
{
    if (after_answer_) {
        after_answer_ = false;
        if (c == '\r') return true;
    }
    if (c == '\x1b') {
        std::string held = answer_;
        answer_ = "\x1b";
        for (char h : held) Typed(h);
        return true;
    }
    if (answer_.empty()) return false;
    bool semicolon = answer_.find(';') != std::string::npos;
    bool fits = answer_.size() == 1 ? c == '['
                                    : (c >= '0' && c <= '9') || (c == ';' && !semicolon) || (c == 'R' && semicolon);
    if (!fits || answer_.size() > 12) {
        std::string held = answer_ + c;
        answer_.clear();
        for (char h : held) Typed(h);
        return true;
    }
    if (c != 'R') {
        answer_ += c;
        return true;
    }
    answer_.clear();
    after_answer_ = true;
    if (mode_ == Mode::Asking) {
        colour_ = true;
        mode_ = Mode::Menu;
        out_ += ColourMenu();
    }
    return true;
}

void DemoHost::Write(std::string_view bytes)
{
    for (char c : bytes) {
        if (mode_ == Mode::Gone) return;
        if (!Answer(c)) Typed(c);
    }
}

void DemoHost::Typed(char c)
{
    if (mode_ == Mode::Gone) return;
    if (c == '\n' && last_was_cr_) {
        last_was_cr_ = false;
        return;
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

void DemoHost::Line(const std::string& line)
{
    if (mode_ == Mode::Asking) mode_ = Mode::Menu;  // typed before the answer: plain it is
    if (mode_ == Mode::Echo) {
        if (line.empty()) {
            mode_ = Mode::Menu;
            out_ += ShownMenu();
        } else {
            out_ += "You typed: " + line + "\r\n";
        }
        return;
    }
    if (line == "1") {
        out_ += "\r\nThis host lives inside the emulated PC's modem. It needs no\r\n"
                "network: dial 555-0100 and it answers.\r\n" + ShownMenu();
    } else if (line == "2") {
        mode_ = Mode::Echo;
        out_ += "\r\nType lines and they come back; an empty line ends.\r\n";
    } else if (line == "3") {
        mode_ = Mode::Gone;
        out_ += "\r\nGoodbye.\r\n";
    } else {
        out_ += ShownMenu();
    }
}

bool DemoHost::Read(std::string* bytes, size_t limit)
{
    if (mode_ == Mode::Asking && ++polls_ >= kAnswerPolls) {
        mode_ = Mode::Menu;
        out_ += Menu();
    }
    size_t n = std::min(limit, out_.size());
    bytes->append(out_, 0, n);
    out_.erase(0, n);
    return mode_ != Mode::Gone || !out_.empty();
}

}  // namespace pcsim
