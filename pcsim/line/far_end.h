// What the built-in modem is connected to once a call is up: a host that
// takes the program's bytes and sends its own (a TCP host, the demo host).
#pragma once
#include <string>
#include <string_view>

namespace pcsim {

class FarEnd {
public:
    virtual ~FarEnd() = default;
    // Bytes the program sent over the line.
    virtual void Write(std::string_view bytes) = 0;
    // Appends what the host has sent since the last call; false once the
    // host has hung up and everything it sent before has been taken.
    virtual bool Read(std::string* bytes) = 0;
};

}  // namespace pcsim
