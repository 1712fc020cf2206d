// The terminal's installation as the tests of every machine try it: what
// it prints, and its modem check with the reset's "OK" answered at the
// first reset, at the second only, or never.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kavreltest {

inline const std::string kInstalled = "Kavrel 1.1 Press ALT-C to Pop Up.\r\nInitializing Port - Standby\r\n";
inline const std::string kNoModem = "WARNING: - No Modem Recognized\r\n";

struct ModemCheckCase {
    const char* name;
    int answered_reset;  // the reset "OK" answers (1 or 2), 0 for none
    std::string output;
    std::string sent;
};

inline void PrintTo(const ModemCheckCase& c, std::ostream* out) { *out << c.name; }

inline const std::vector<ModemCheckCase> kModemCheckCases = {
    {"FirstReset", 1, kInstalled, "ATZ\r"},
    {"SecondResetOnly", 2, kInstalled, "ATZ\rATZ\r"},
    {"Never", 0, kInstalled + kNoModem, "ATZ\rATZ\r"},
};

inline std::string ModemCheckName(const testing::TestParamInfo<ModemCheckCase>& info) { return info.param.name; }

// The line's far end for the case: "OK" to the reset it answers.
template <typename Peer>
void AnswerResets(const ModemCheckCase& c, Peer& peer)
{
    if (c.answered_reset != 0) peer.Reply("ATZ\r", "\r\nOK\r\n", c.answered_reset, 1);
}

// What the check left: the program's output and the resets on the line;
// with two resets, the first attempt listens its 72 ticks (about 3.95 s)
// before the second.
template <typename Peer>
void ExpectModemCheck(const ModemCheckCase& c, const std::string& output, Peer& peer)
{
    EXPECT_EQ(c.output, output);
    EXPECT_EQ(c.sent, peer.Received());
    if (c.sent.size() == 8) {
        EXPECT_GE(peer.ArrivalOf(4) - peer.ArrivalOf(0), 3.5);
    }
}

}  // namespace kavreltest
