#include "pcsim/cli/serial_options.h"

#include <fstream>
#include <sstream>

#include "pcsim/chips/uart.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/machine.h"

namespace pcsim {

bool ApplySerialOptions(Machine& machine, const SerialOptions& options, std::string* error)
{
    for (int i = 0; i < 4; ++i) {
        const SerialOptions::Port& p = options.ports[i];
        std::string name = "COM" + std::to_string(i + 1);
        Uart* uart = machine.serial(i);
        if (!uart) {
            if (!p.scripts.empty() || !p.replies.empty() || !p.flow.empty() || !p.line.empty()) {
                if (error) *error = "the machine has no " + name;
                return false;
            }
            continue;
        }
        SerialPeer& peer = *machine.serial_peer(i);
        for (const auto& file : p.scripts) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                if (error) *error = "cannot read the " + name + " script " + file;
                return false;
            }
            std::stringstream text;
            text << in.rdbuf();
            std::string why;
            if (!peer.LoadScript(text.str(), &why)) {
                if (error) *error = file + ": " + why;
                return false;
            }
        }
        for (const auto& rule : p.replies) {
            std::string why;
            if (!peer.AddReplyRule(rule, 0, &why)) {
                if (error) *error = name + " reply: " + why;
                return false;
            }
        }
        if (!p.line.empty()) {
            double baud = 0;
            uint8_t format = 0;
            if (SerialPeer::ParseLineFormat(p.line, &baud, &format)) peer.SetLineFormat(baud, format);
            else peer.FollowUart();
        }
        if (!p.flow.empty()) {
            peer.HonourRts(p.flow.find("rts") != std::string::npos);
            peer.HonourXonXoff(p.flow.find("xon") != std::string::npos);
        }
    }
    return true;
}

}  // namespace pcsim
