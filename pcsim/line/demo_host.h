// The demo host: what the built-in modem reaches at 555-0100 without any
// network.  It greets, shows its menu and answers a choice:
//   1  a few words about itself
//   2  echo: each line typed comes back, until an empty line
//   3  goodbye, and it hangs up
// It echoes what is typed, as a remote host does, and takes CR (or LF) as
// the end of a line, Backspace and DEL as taking back a character.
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
    static std::string Menu();

private:
    void Line(const std::string& line);

    enum class Mode { Menu, Echo, Gone };
    Mode mode_ = Mode::Menu;
    std::string line_;
    std::string out_;
    bool last_was_cr_ = false;
};

}  // namespace pcsim
