// Row 25 as the terminal draws it, for the echo and capture states: the
// text of columns 1-79 and the attribute of each.  Shared by the terminal's
// tests in pcsim and in DOSBox; column 80 is the terminal's to leave alone.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace kavreltest {

inline std::string StatusLineText()
{
    std::string text = "Alt-X-Exit  Alt-D-Dial  Alt-H-HangUp  Alt-E-Echo:On/Off  Alt-L-Log-On/Off";
    text.resize(79, ' ');
    return text;
}

// 70h on the key names and on the current "On" or "Off", 07h elsewhere.
inline uint8_t StatusLineAttribute(int column, bool echo, bool capture)
{
    const std::pair<int, int> reverse[] = {{1, 5}, {13, 5}, {25, 5}, {39, 5}, {58, 5},
                                           echo ? std::make_pair(50, 2) : std::make_pair(53, 3),
                                           capture ? std::make_pair(68, 2) : std::make_pair(71, 3)};
    for (auto [start, length] : reverse)
        if (column >= start && column < start + length) return 0x70;
    return 0x07;
}

}  // namespace kavreltest
