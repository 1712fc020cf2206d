#include "pcsim/cli/traffic_log.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pcsim/chips/uart.h"
#include "pcsim/line/device_script.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/machine.h"

namespace pcsim {

std::string TrafficLog(Machine& machine)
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
        SerialPeer& peer = *machine.serial_peer(i);
        std::string name = "COM" + std::to_string(i + 1);
        // Characters that follow one another within two character times
        // make one burst.
        auto bursts = [&](const std::vector<SerialByte>& bytes, const char* who) {
            size_t k = 0;
            while (k < bytes.size()) {
                size_t end = k + 1;
                while (end < bytes.size()) {
                    double bit_clocks = per_tick * TicksPerSecond() / bytes[end].baud;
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
                                       EscapeBytes(text) + "\"" +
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
