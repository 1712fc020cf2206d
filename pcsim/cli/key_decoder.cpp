#include "pcsim/cli/key_decoder.h"

#include <cctype>

#include "pcsim/code_page_437.h"

namespace pcsim {
namespace {

using Kind = TerminalKey::Kind;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
std::string Modifiers(int parameter)
{
    if (parameter < 2) return "";
    int bits = parameter - 1;
    std::string out;
    if (bits & 4) out += "Ctrl-";
    if (bits & 2) out += "Alt-";
    if (bits & 1) out += "Shift-";
    return out;
}

// The key of a "CSI number ~" sequence.
const char* TildeKey(int number)
{
    switch (number) {
    case 1: case 7: return "Home";
    case 2: return "Ins";
    case 3: return "Del";
    case 4: case 8: return "End";
    case 5: return "PgUp";
    case 6: return "PgDn";
    case 11: return "F1";
    case 12: return "F2";
    case 13: return "F3";
    case 14: return "F4";
    case 15: return "F5";
    case 17: return "F6";
    case 18: return "F7";
    case 19: return "F8";
    case 20: return "F9";
    case 21: return "F10";
    case 23: return "F11";
    case 24: return "F12";
    default: return nullptr;
    }
}

// The key of a final letter of CSI or SS3.
const char* LetterKey(char final)
{
    switch (final) {
    case 'A': return "Up";
    case 'B': return "Down";
    case 'C': return "Right";
    case 'D': return "Left";
    case 'H': return "Home";
    case 'F': return "End";
    case 'P': return "F1";
    case 'Q': return "F2";
    case 'R': return "F3";
    case 'S': return "F4";
    default: return nullptr;
    }
}

size_t Utf8Length(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

void KeyDecoder::Control(unsigned char c, const std::string& modifiers, std::vector<TerminalKey>* keys)
{
    switch (c) {
    case 0x0D: keys->push_back({Kind::Combination, modifiers + "Enter"}); return;
    case 0x09: keys->push_back({Kind::Combination, modifiers + "Tab"}); return;
    case 0x08:
    case 0x7F: keys->push_back({Kind::Combination, modifiers + "Backspace"}); return;
    case 0x1B: keys->push_back({Kind::Combination, modifiers + "Esc"}); return;
    case 0x1C: keys->push_back({Kind::Combination, "Ctrl-Break"}); return;
    case 0x1D: keys->push_back({Kind::Leave, ""}); return;
    case 0x1E: keys->push_back({Kind::Picture, ""}); return;
    case 0x00: keys->push_back({Kind::Combination, modifiers + "Ctrl-2"}); return;
    case 0x1F: keys->push_back({Kind::Combination, modifiers + "Ctrl--"}); return;
    default:
        if (c >= 0x01 && c <= 0x1A)
            keys->push_back({Kind::Combination, modifiers + "Ctrl-" + std::string(1, static_cast<char>('a' + c - 1))});
        else if (c >= 0x20 && c < 0x7F)
            keys->push_back(modifiers.empty() ? TerminalKey{Kind::Text, std::string(1, static_cast<char>(c))}
                                              : TerminalKey{Kind::Combination, modifiers + (c == ' ' ? std::string("Space") : std::string(1, static_cast<char>(c)))});
    }
}

size_t KeyDecoder::DecodeOne(bool flushing, std::vector<TerminalKey>* keys)
{
    const std::string& p = pending_;
    unsigned char c = static_cast<unsigned char>(p[0]);
    if (c == 0x1B) {
        if (p.size() == 1) {
            if (!flushing) return 0;
            keys->push_back({Kind::Combination, "Esc"});
            return 1;
        }
        unsigned char c1 = static_cast<unsigned char>(p[1]);
        if (c1 == 0x1B) {
            keys->push_back({Kind::Combination, "Esc"});
            return 1;
        }
        if (c1 == 'O') {
            if (p.size() < 3) {
                if (!flushing) return 0;
                Control('O', "Alt-", keys);
                return 2;
            }
            if (const char* key = LetterKey(p[2])) keys->push_back({Kind::Combination, key});
            return 3;
        }
        if (c1 == '[') {
            // CSI: parameters (digits and ';'), then a final byte 40h-7Eh;
            // the Linux console's F1-F5 are CSI [ A..E.
            size_t i = 2;
            if (i < p.size() && p[i] == '[') {
                if (p.size() < 4) {
                    if (!flushing) return 0;
                    Control('[', "Alt-", keys);
                    return 2;
                }
                if (p[3] >= 'A' && p[3] <= 'E') keys->push_back({Kind::Combination, "F" + std::string(1, static_cast<char>('1' + p[3] - 'A'))});
                return 4;
            }
            int numbers[2] = {0, 0};
            int count = 0;
            bool digits = false;
            for (; i < p.size(); ++i) {
                char x = p[i];
                if (std::isdigit(static_cast<unsigned char>(x))) {
                    if (count < 2) numbers[count] = numbers[count] * 10 + (x - '0');
                    digits = true;
                } else if (x == ';') {
                    ++count;
                    digits = false;
                } else {
                    break;
                }
            }
            if (i >= p.size()) {
                if (!flushing) return 0;
                Control('[', "Alt-", keys);
                return 2;
            }
            if (digits || count > 0) ++count;
            char final = p[i];
            std::string modifiers = Modifiers(count >= 2 ? numbers[1] : 0);
            const char* key = nullptr;
            if (final == '~') key = TildeKey(numbers[0]);
            else if (final == 'Z') key = "Shift-Tab";
            else key = LetterKey(final);
            if (key) keys->push_back({Kind::Combination, modifiers + key});
            return i + 1;
        }
        // Alt (or Meta) with a key.
        if (c1 >= 0x80) {
            keys->push_back({Kind::Combination, "Esc"});
            return 1;
        }
        Control(c1, "Alt-", keys);
        return 2;
    }
    if (c < 0x80) {
        Control(c, "", keys);
        return 1;
    }
    size_t length = Utf8Length(c);
    if (length == 0) {
        // Not UTF-8: the older Meta form, the high bit on the key.
        Control(static_cast<unsigned char>(c & 0x7F), "Alt-", keys);
        return 1;
    }
    // A lead byte that what follows does not continue is Meta too.
    for (size_t i = 1; i < length; ++i) {
        if (i >= p.size()) {
            if (!flushing) return 0;
        } else if ((static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) {
            continue;
        }
        Control(static_cast<unsigned char>(c & 0x7F), "Alt-", keys);
        return 1;
    }
    char32_t code = c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    uint8_t character = 0;
    if (UnicodeToCodePage437(code, &character)) keys->push_back({Kind::Composed, std::to_string(character)});
    return length;
}

void KeyDecoder::Feed(const char* bytes, size_t count, std::vector<TerminalKey>* keys)
{
    pending_.append(bytes, count);
    while (!pending_.empty()) {
        size_t used = DecodeOne(false, keys);
        if (used == 0) return;
        pending_.erase(0, used);
    }
}

void KeyDecoder::Flush(std::vector<TerminalKey>* keys)
{
    while (!pending_.empty()) {
        size_t used = DecodeOne(true, keys);
        pending_.erase(0, used);
    }
}

}  // namespace pcsim
