#include "pcsim/line/device_script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "pcsim/line/serial_peer.h"

namespace pcsim {

bool DeviceScript::Parse(const std::string& script, std::string* error)
{
    std::vector<std::function<void(SerialPeer&)>> steps;
    auto step = [&steps](std::function<void(SerialPeer&)> s) { steps.push_back(std::move(s)); };
    std::istringstream in(script);
    std::string line;
    int number = 0;
    double reply_delay = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        auto word = [&](std::string& rest) {
            size_t end = rest.find_first_of(" \t");
            std::string w = rest.substr(0, end);
            size_t next = end == std::string::npos ? std::string::npos : rest.find_first_not_of(" \t", end);
            rest = next == std::string::npos ? "" : rest.substr(next);
            return w;
        };
        std::string rest = line;
        std::string command = word(rest);
        uint64_t at_tick = 0;
        bool timed = false;
        if (command == "at") {
            std::string t = word(rest);
            char* end = nullptr;
            at_tick = std::strtoull(t.c_str(), &end, 10);
            if (t.empty() || *end) return fail("'at' needs a tick number");
            timed = true;
            command = word(rest);
        }
        if (command == "send") {
            std::string text;
            if (!ParseEscapes(rest, &text)) return fail("bad escape");
            if (timed) step([at_tick, text](SerialPeer& p) { p.SendAtTick(at_tick, text); });
            else step([text](SerialPeer& p) { p.Send(text); });
        } else if (command == "cts" || command == "dsr" || command == "dcd" || command == "ri") {
            std::string v = word(rest);
            if (v != "on" && v != "off") return fail(command + " takes on or off");
            bool on = v == "on";
            auto apply = [command, on](SerialPeer& p) {
                if (command == "cts") p.SetCts(on);
                else if (command == "dsr") p.SetDsr(on);
                else if (command == "dcd") p.SetDcd(on);
                else p.SetRi(on);
            };
            if (timed) step([apply, at_tick](SerialPeer& p) { p.board().AtTick(at_tick, [apply, &p] { apply(p); }); });
            else step(apply);
        } else if (timed) {
            return fail("'at' takes send, cts, dsr, dcd or ri");
        } else if (command == "reply") {
            std::string why, trigger, answer;
            if (!ParseReplyRule(rest, &trigger, &answer, &why)) return fail(why);
            step([trigger, answer, reply_delay](SerialPeer& p) { p.Reply(trigger, answer, reply_delay); });
        } else if (command == "reply-delay") {
            char* end = nullptr;
            reply_delay = std::strtod(rest.c_str(), &end);
            if (rest.empty() || *end || reply_delay < 0) return fail("reply-delay needs a number of ticks");
        } else if (command == "flow") {
            if (rest == "none") {
                step([](SerialPeer& p) {
                    p.HonourRts(false);
                    p.HonourXonXoff(false);
                });
            } else if (rest == "rts") {
                step([](SerialPeer& p) { p.HonourRts(true); });
            } else if (rest == "xon") {
                step([](SerialPeer& p) { p.HonourXonXoff(true); });
            } else {
                return fail("flow takes rts, xon or none");
            }
        } else if (command == "line") {
            double baud = 0;
            uint8_t format = 0;
            if (rest == "follow") step([](SerialPeer& p) { p.FollowUart(); });
            else if (ParseLineFormat(rest, &baud, &format)) step([baud, format](SerialPeer& p) { p.SetLineFormat(baud, format); });
            else return fail("line takes a rate and format such as 1200,8N1, or follow");
        } else if (command == "modem") {
            step([](SerialPeer& p) { p.UseModem(p.board().settings().modem); });
        } else {
            return fail("unknown command '" + command + "'");
        }
    }
    steps_ = std::move(steps);
    return true;
}

void DeviceScript::RunOn(SerialPeer& peer) const
{
    for (const auto& step : steps_) step(peer);
}

bool ParseReplyRule(const std::string& rule, std::string* trigger_out, std::string* answer_out, std::string* error)
{
    // The first '=' that is not escaped separates the trigger from the answer.
    size_t split = std::string::npos;
    for (size_t i = 0; i < rule.size(); ++i) {
        if (rule[i] == '\\') {
            ++i;
            continue;
        }
        if (rule[i] == '=') {
            split = i;
            break;
        }
    }
    std::string trigger, answer;
    if (split == std::string::npos) {
        if (error) *error = "a reply needs TRIGGER=ANSWER";
        return false;
    }
    if (!ParseEscapes(rule.substr(0, split), &trigger) || !ParseEscapes(rule.substr(split + 1), &answer)) {
        if (error) *error = "bad escape in '" + rule + "'";
        return false;
    }
    if (trigger.empty()) {
        if (error) *error = "a reply needs a trigger before '='";
        return false;
    }
    *trigger_out = std::move(trigger);
    *answer_out = std::move(answer);
    return true;
}

bool ParseEscapes(std::string_view text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
        case 'r': out->push_back('\r'); break;
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'e': out->push_back('\x1B'); break;
        case '\\': out->push_back('\\'); break;
        case '=': out->push_back('='); break;
        case 's': out->push_back(' '); break;
        case 'x': {
            if (i + 2 >= text.size()) return false;
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(static_cast<char>(hi << 4 | lo));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string EscapeBytes(std::string_view bytes)
{
    std::string text;
    for (char ch : bytes) {
        uint8_t c = static_cast<uint8_t>(ch);
        switch (c) {
        case '\r': text += "\\r"; break;
        case '\n': text += "\\n"; break;
        case '\t': text += "\\t"; break;
        case '\\': text += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                text += hex;
            } else {
                text.push_back(ch);
            }
        }
    }
    return text;
}

bool ParseLineFormat(const std::string& text, double* baud, uint8_t* format)
{
    size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    char* end = nullptr;
    double rate = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + comma || rate <= 0 || rate > 115200) return false;
    std::string f = text.substr(comma + 1);
    if (f.size() != 3 || f[0] < '5' || f[0] > '8' || (f[2] != '1' && f[2] != '2')) return false;
    uint8_t lcr = static_cast<uint8_t>(f[0] - '5');
    switch (std::toupper(static_cast<unsigned char>(f[1]))) {
    case 'N': break;
    case 'O': lcr |= 0x08; break;
    case 'E': lcr |= 0x18; break;
    case 'M': lcr |= 0x28; break;
    case 'S': lcr |= 0x38; break;
    default: return false;
    }
    if (f[2] == '2') lcr |= 0x04;
    *baud = rate;
    *format = lcr;
    return true;
}

}  // namespace pcsim
