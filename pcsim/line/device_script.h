// The language a test or the command line scripts a device on a serial line
// in (the lines of --comN-script; see pcsim/README.md):
//   send TEXT / at TICK send TEXT / reply TRIGGER=ANSWER /
//   reply-delay TICKS / at TICK cts|dsr|dcd|ri on|off / flow rts|xon|none /
//   line BAUD,FORMAT|follow / modem / # comment
// TEXT uses the escapes of ParseEscapes.  A script is parsed first, without
// a device, so that a bad one is refused before any machine is built, and
// then carried out on the device of a line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pcsim {

class SerialPeer;

class DeviceScript {
public:
    // Parses `text`; false with a message (and the line number) on a bad
    // line, and nothing kept.
    bool Parse(const std::string& text, std::string* error);
    // Carries the script out on `peer`: what it sends is queued, its timed
    // changes are scheduled on the board, its rules and settings take hold.
    void RunOn(SerialPeer& peer) const;

private:
    std::vector<std::function<void(SerialPeer&)>> steps_;
};

// A "TRIGGER=ANSWER" rule (--comN-reply, the script's reply): the first '='
// that is not escaped splits it; both halves take the escapes.
bool ParseReplyRule(const std::string& rule, std::string* trigger, std::string* answer, std::string* error);
// \r \n \t \e \s \\ \= \xHH (two hexadecimal digits); false on a bad escape.
bool ParseEscapes(std::string_view text, std::string* out);
// Printable form of bytes: the same escapes for control characters.
std::string EscapeBytes(std::string_view bytes);
// "1200,8N1" (data bits 5-8, parity N E O M S, stop bits 1 or 2) into a
// rate and an LCR format; false when it is not one.
bool ParseLineFormat(const std::string& text, double* baud, uint8_t* format);

}  // namespace pcsim
