#include "pcsim/cli/serial_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pcsim/machine.h"
#include "pcsim/line/phone_book.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/chips/uart.h"

namespace pcsim {

const char kSerialUsage[] =
    "  --comN-base ADDR          the base address of COMN (N = 1-4; 0: none;\n"
    "                            default COM1 0x3f8, COM2 0x2f8)\n"
    "  --comN-peer device|modem|none  what is on the line of COMN\n"
    "                            (default device: silent, with DSR and CTS on)\n"
    "  --comN-script FILE        a script for the device on COMN (see README)\n"
    "  --comN-reply 'TRIGGER=ANSWER'  when what COMN's device received ends with\n"
    "                            TRIGGER, it sends ANSWER (escapes \\r \\n \\xHH \\=)\n"
    "  --serial-reply 'TRIGGER=ANSWER'  the same for COM1\n"
    "  --comN-flow rts|xon|rts+xon|none  flow control the device honours\n"
    "  --comN-line BAUD,FORMAT   the device is set to this rate and format, e.g.\n"
    "                            1200,8N1 (default: it follows the UART)\n"
    "  --modem-dial connect|no-carrier|busy|no-answer|no-dialtone\n"
    "                            how the built-in modem's dials end (default connect)\n"
    "  --modem-rate N            the rate of its CONNECT (default 1200)\n"
    "  --modem-dial-ticks N      ticks from a dial to its result (default 36)\n"
    "  --modem-remote-echo       on line, the far end echoes what it receives\n"
    "  --phonebook FILE          numbers the modem dials over TCP: lines NUMBER host:port\n"
    "                            (host:port also dials as it is; 555-0100 is the demo host)\n"
    "  --serial-log              then print what went over each serial line\n";

int ParseSerialOption(const std::vector<std::string>& args, size_t& i, Settings& settings, SerialOptions& options,
                      std::string* error)
{
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return -1;
    };
    if (a == "--serial-log") {
        options.log = true;
        return 1;
    }
    if (a == "--serial-reply") {
        const std::string* v = value();
        if (!v) return fail("--serial-reply needs TRIGGER=ANSWER");
        options.ports[0].replies.push_back(*v);
        return 1;
    }
    if (a == "--modem-dial") {
        const std::string* v = value();
        std::string s = v ? *v : "";
        using D = Settings::DialResult;
        if (s == "connect") settings.modem.dial_result = D::Connect;
        else if (s == "no-carrier") settings.modem.dial_result = D::NoCarrier;
        else if (s == "busy") settings.modem.dial_result = D::Busy;
        else if (s == "no-answer") settings.modem.dial_result = D::NoAnswer;
        else if (s == "no-dialtone") settings.modem.dial_result = D::NoDialtone;
        else return fail("--modem-dial takes connect, no-carrier, busy, no-answer or no-dialtone");
        return 1;
    }
    if (a == "--phonebook") {
        const std::string* v = value();
        if (!v) return fail("--phonebook needs a file");
        std::string message;
        if (!LoadPhoneBook(*v, &settings.modem.phonebook, &message)) return fail(message);
        return 1;
    }
    if (a == "--modem-remote-echo") {
        settings.modem.remote_echo = true;
        return 1;
    }
    if (a == "--modem-dial-ticks") {
        const std::string* v = value();
        char* end = nullptr;
        unsigned long ticks = v ? std::strtoul(v->c_str(), &end, 10) : 0;
        if (!v || v->empty() || *end || ticks > 100000) return fail("--modem-dial-ticks takes a number of ticks");
        settings.modem.dial_ticks = static_cast<uint32_t>(ticks);
        return 1;
    }
    if (a == "--modem-rate") {
        const std::string* v = value();
        char* end = nullptr;
        unsigned long rate = v ? std::strtoul(v->c_str(), &end, 10) : 0;
        if (!v || v->empty() || *end || rate == 0 || rate > 115200) return fail("--modem-rate takes a rate such as 2400");
        settings.modem.connect_rate = static_cast<uint32_t>(rate);
        return 1;
    }
    // --comN-...
    if (a.size() < 7 || a.compare(0, 5, "--com") != 0 || a[5] < '1' || a[5] > '4' || a[6] != '-') return 0;
    int port = a[5] - '1';
    std::string what = a.substr(7);
    if (what != "peer" && what != "script" && what != "reply" && what != "flow" && what != "base" && what != "line")
        return 0;
    const std::string* v = value();
    if (!v) return fail(a + " needs a value");
    if (what == "base") {
        char* end = nullptr;
        unsigned long base = std::strtoul(v->c_str(), &end, 0);
        if (v->empty() || *end || base > 0xFFF8) return fail(a + " takes a port address such as 0x3e8 (0: none)");
        settings.com_ports[port] = static_cast<uint16_t>(base);
    } else if (what == "peer") {
        using K = Settings::SerialPeerKind;
        if (*v == "device") settings.serial_peers[port] = K::Device;
        else if (*v == "modem") settings.serial_peers[port] = K::Modem;
        else if (*v == "none") settings.serial_peers[port] = K::Nothing;
        else return fail(a + " takes device, modem or none");
    } else if (what == "line") {
        double baud = 0;
        uint8_t format = 0;
        if (*v != "follow" && !SerialPeer::ParseLineFormat(*v, &baud, &format))
            return fail(a + " takes a rate and format such as 1200,8N1, or follow");
        options.ports[port].line = *v;
    } else if (what == "script") {
        options.ports[port].scripts.push_back(*v);
    } else if (what == "reply") {
        options.ports[port].replies.push_back(*v);
    } else {
        if (*v != "rts" && *v != "xon" && *v != "rts+xon" && *v != "none") return fail(a + " takes rts, xon, rts+xon or none");
        options.ports[port].flow = *v;
    }
    return 1;
}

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
        SerialPeer& peer = uart->peer();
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

std::string SerialLog(Machine& machine)
{
    struct Entry {
        uint64_t clock;
        int order;
        std::string text;
    };
    std::vector<Entry> entries;
    const double per_tick = machine.InstructionsPerTick();
    auto tick_text = [&](uint64_t clock) {
        char t[32];
        std::snprintf(t, sizeof t, "%.2f", static_cast<double>(clock) / per_tick);
        return std::string(t);
    };
    int order = 0;
    for (int i = 0; i < 4; ++i) {
        Uart* uart = machine.serial(i);
        if (!uart) continue;
        SerialPeer& peer = uart->peer();
        std::string name = "COM" + std::to_string(i + 1);
        // Characters that follow one another within two character times
        // make one burst.
        auto bursts = [&](const std::vector<SerialByte>& bytes, const char* who) {
            size_t k = 0;
            while (k < bytes.size()) {
                size_t end = k + 1;
                while (end < bytes.size()) {
                    double bit_clocks = per_tick * (1193182.0 / 65536.0) / bytes[end].baud;
                    if (static_cast<double>(bytes[end].clock - bytes[end - 1].clock) > 2 * 12 * bit_clocks) break;
                    ++end;
                }
                std::string text;
                bool garbled = false;
                for (size_t j = k; j < end; ++j) {
                    text.push_back(static_cast<char>(bytes[j].value));
                    garbled = garbled || bytes[j].garbled;
                }
                entries.push_back({bytes[k].clock, order++,
                                   name + " tick " + tick_text(bytes[k].clock) + ": " + who + " \"" +
                                       SerialPeer::Escape(text) + "\"" +
                                       (garbled ? " (garbled: the device is set to another rate or format)" : "")});
                k = end;
            }
        };
        bursts(peer.Received(), "program sent");
        bursts(peer.Sent(), "device sent");
        for (const auto& b : peer.Breaks())
            entries.push_back({b.clock, order++,
                               name + " tick " + tick_text(b.clock) + ": program " + (b.on ? "started" : "ended") +
                                   " a break"});
        const auto& lines = peer.ControlLineHistory();
        for (size_t k = 1; k < lines.size(); ++k)
            entries.push_back({lines[k].clock, order++,
                               name + " tick " + tick_text(lines[k].clock) + ": DTR " + (lines[k].dtr ? "on" : "off") +
                                   ", RTS " + (lines[k].rts ? "on" : "off")});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        return x.clock != y.clock ? x.clock < y.clock : x.order < y.order;
    });
    std::string log;
    for (const auto& e : entries) log += e.text + "\n";
    return log;
}

}  // namespace pcsim
