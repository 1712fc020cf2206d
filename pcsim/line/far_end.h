// What the built-in modem is connected to once a call is up: a host that
// takes the program's bytes and sends its own (a TCP host, the demo host).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pcsim {

class FarEnd {
public:
    virtual ~FarEnd() = default;
    // Bytes the program sent over the line.  Never waits: what the host
    // is not ready to take waits in the far end (WritePending).
    virtual void Write(std::string_view bytes) = 0;
    // Bytes written and not yet taken by the host.
    virtual size_t WritePending() const { return 0; }
    // Appends at most `limit` bytes of what the host has sent; the rest
    // stays with the host, unread.  False once the host has hung up and
    // everything it sent before has been taken.
    virtual bool Read(std::string* bytes, size_t limit) = 0;
};

}  // namespace pcsim
