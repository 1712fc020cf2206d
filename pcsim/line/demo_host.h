// The demo host: what the built-in modem reaches at 555-0100 without any
// network.  It greets, shows its menu and answers a choice:
//   1  a few words about itself
//   2  echo: each line typed comes back, until an empty line
//   3  goodbye, and it hangs up
// It echoes what is typed, as a remote host does, and takes CR (or LF) as
// the end of a line, Backspace and DEL as taking back a character.
//
// After the greeting it asks the terminal where its cursor is (ESC[6n), as
// hosts did to learn whether the caller's screen understood ANSI: an answer
// (ESC[r;cR, and the CR after it) brings the menu in colour, in a box;
// none within three seconds, the plain menu.  The question is followed by
// backspaces and blanks that leave no trace on a terminal that shows it.
#pragma once
#include <string>

#include "pcsim/line/far_end.h"

namespace pcsim {

class DemoHost : public FarEnd {
public:
    static constexpr const char* kNumber = "555-0100";
    DemoHost();
    void Write(std::string_view bytes) override;
    bool Read(std::string* bytes, size_t limit) override;

    static std::string Greeting();
    static std::string Question();
    static std::string Menu();
    static std::string ColourMenu();
    // Polls (eight a tick) the host waits for the answer: three seconds.
    static constexpr int kAnswerPolls = 8 * 55;

private:
    void Line(const std::string& line);
    void Typed(char c);
    bool Answer(char c);
    std::string ShownMenu() const { return colour_ ? ColourMenu() : Menu(); }

    enum class Mode { Asking, Menu, Echo, Gone };
    Mode mode_ = Mode::Asking;
    int polls_ = 0;
    bool colour_ = false;
    std::string answer_;      // what may yet be a cursor report
    bool after_answer_ = false;
    std::string line_;
    std::string out_;
    bool last_was_cr_ = false;
};

}  // namespace pcsim
