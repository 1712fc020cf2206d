#include "pcsim/chips/keyboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <stdexcept>


namespace pcsim {
namespace {

struct KeyCodes {
    std::vector<uint8_t> make;
    std::vector<uint8_t> release;
};

KeyCodes Plain(uint8_t code) { return {{code}, {static_cast<uint8_t>(code | 0x80)}}; }
KeyCodes Grey(uint8_t code) { return {{0xE0, code}, {0xE0, static_cast<uint8_t>(code | 0x80)}}; }

struct NamedKey { const char* name; KeyCodes (*codes)(); };

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The key of the US layout that types `c`, and whether Shift is needed.
bool CharacterKey(char c, uint8_t* code, bool* shift)
{
    static const char* const kUnshifted = "\x00\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./";
    static const char* const kShifted = "\x00\x00" "!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
    if (c == '\n') c = '\r';
    if (c == ' ') { *code = 0x39; *shift = false; return true; }
    if (c == 0) return false;
    for (int i = 1; i <= 0x35; ++i) {
        if (kUnshifted[i] == c) { *code = static_cast<uint8_t>(i); *shift = false; return true; }
        if (kShifted[i] == c) { *code = static_cast<uint8_t>(i); *shift = true; return true; }
    }
    return false;
}

bool NamedKeyCodes(const std::string& name, KeyCodes* out)
{
    struct Entry { const char* name; uint8_t code; bool grey; };
    static const Entry kKeys[] = {
        {"esc", 0x01, false}, {"escape", 0x01, false}, {"enter", 0x1C, false}, {"return", 0x1C, false},
        {"tab", 0x0F, false}, {"backspace", 0x0E, false}, {"bs", 0x0E, false}, {"space", 0x39, false},
        {"f1", 0x3B, false}, {"f2", 0x3C, false}, {"f3", 0x3D, false}, {"f4", 0x3E, false},
        {"f5", 0x3F, false}, {"f6", 0x40, false}, {"f7", 0x41, false}, {"f8", 0x42, false},
        {"f9", 0x43, false}, {"f10", 0x44, false}, {"f11", 0x57, false}, {"f12", 0x58, false},
        {"up", 0x48, true}, {"down", 0x50, true}, {"left", 0x4B, true}, {"right", 0x4D, true},
        {"home", 0x47, true}, {"end", 0x4F, true}, {"pgup", 0x49, true}, {"pageup", 0x49, true},
        {"pgdn", 0x51, true}, {"pagedown", 0x51, true}, {"ins", 0x52, true}, {"insert", 0x52, true},
        {"del", 0x53, true}, {"delete", 0x53, true},
        {"pad7", 0x47, false}, {"pad8", 0x48, false}, {"pad9", 0x49, false}, {"pad-", 0x4A, false},
        {"pad4", 0x4B, false}, {"pad5", 0x4C, false}, {"pad6", 0x4D, false}, {"pad+", 0x4E, false},
        {"pad1", 0x4F, false}, {"pad2", 0x50, false}, {"pad3", 0x51, false}, {"pad0", 0x52, false},
        {"pad.", 0x53, false}, {"pad*", 0x37, false}, {"pad/", 0x35, true}, {"padenter", 0x1C, true},
        {"capslock", 0x3A, false}, {"numlock", 0x45, false}, {"scrolllock", 0x46, false},
        {"shift", 0x2A, false}, {"lshift", 0x2A, false}, {"rshift", 0x36, false},
        {"ctrl", 0x1D, false}, {"lctrl", 0x1D, false}, {"rctrl", 0x1D, true},
        {"alt", 0x38, false}, {"lalt", 0x38, false}, {"ralt", 0x38, true},
        {"sysrq", 0x54, false}, {"break", 0x46, true},
    };
    for (const auto& key : kKeys) {
        if (name == key.name) {
            *out = key.grey ? Grey(key.code) : Plain(key.code);
            return true;
        }
    }
    if (name == "pause") {
        *out = {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}};
        return true;
    }
    if (name == "prtsc" || name == "printscreen") {
        *out = {{0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}};
        return true;
    }
    return false;
}

// A key name, or a single character with the Shift it needs.
bool KeyByName(std::string_view name, KeyCodes* out, bool* shift)
{
    *shift = false;
    if (name.size() == 1) {
        uint8_t code;
        char c = name[0];
        if (CharacterKey(c, &code, shift)) {
            // A letter names its key whatever its case.
            if (std::isalpha(static_cast<unsigned char>(c))) *shift = false;
            *out = Plain(code);
            return true;
        }
        return false;
    }
    return NamedKeyCodes(Lower(name), out);
}

struct Combination {
    std::vector<uint8_t> modifiers;  // make codes of the modifiers, in order
    KeyCodes key;
};

bool ParseCombination(std::string_view text, Combination* out, std::string* error)
{
    out->modifiers.clear();
    static const struct { const char* prefix; uint8_t code; } kModifiers[] = {
        {"shift-", 0x2A}, {"ctrl-", 0x1D}, {"alt-", 0x38},
    };
    std::string_view rest = text;
    for (bool more = true; more;) {
        more = false;
        for (const auto& modifier : kModifiers) {
            size_t length = std::strlen(modifier.prefix);
            if (rest.size() > length && Lower(rest.substr(0, length)) == modifier.prefix) {
                out->modifiers.push_back(modifier.code);
                rest.remove_prefix(length);
                more = true;
            }
        }
    }
    bool shift = false;
    if (!KeyByName(rest, &out->key, &shift)) {
        if (error) *error = "unknown key '" + std::string(text) + "'";
        return false;
    }
    if (shift && std::find(out->modifiers.begin(), out->modifiers.end(), 0x2A) == out->modifiers.end())
        out->modifiers.insert(out->modifiers.begin(), 0x2A);
    return true;
}

// The codes that press a combination: the modifiers in order, then the key.
std::vector<uint8_t> DownCodes(const Combination& combination)
{
    std::vector<uint8_t> codes(combination.modifiers.begin(), combination.modifiers.end());
    codes.insert(codes.end(), combination.key.make.begin(), combination.key.make.end());
    return codes;
}

// The codes that let it go: the key, then the modifiers in reverse order.
std::vector<uint8_t> UpCodes(const Combination& combination)
{
    std::vector<uint8_t> codes(combination.key.release.begin(), combination.key.release.end());
    for (auto it = combination.modifiers.rbegin(); it != combination.modifiers.rend(); ++it)
        codes.push_back(static_cast<uint8_t>(*it | 0x80));
    return codes;
}

// Down, then up.
std::vector<uint8_t> CombinationCodes(const Combination& combination)
{
    std::vector<uint8_t> codes = DownCodes(combination);
    std::vector<uint8_t> up = UpCodes(combination);
    codes.insert(codes.end(), up.begin(), up.end());
    return codes;
}

// A combination named through the keyboard's interface; a name no key has
// is the caller's error.
Combination CombinationOrThrow(std::string_view text)
{
    Combination parsed;
    std::string error;
    if (!ParseCombination(text, &parsed, &error)) throw std::invalid_argument("pcsim: " + error);
    return parsed;
}

// The codes that type one character.
bool CharacterCodes(char c, std::vector<uint8_t>* codes)
{
    uint8_t code;
    bool shift;
    codes->clear();
    if (CharacterKey(c, &code, &shift)) {
        if (shift) codes->push_back(0x2A);
        codes->push_back(code);
        codes->push_back(static_cast<uint8_t>(code | 0x80));
        if (shift) codes->push_back(0xAA);
        return true;
    }
    if (c >= 1 && c <= 26) {  // the other control characters: Ctrl and a letter
        CharacterKey(static_cast<char>('a' + c - 1), &code, &shift);
        *codes = {0x1D, code, static_cast<uint8_t>(code | 0x80), 0x9D};
        return true;
    }
    return false;
}

}  // namespace

Keyboard::Keyboard(Board& board)
    : board_(board),
      irq1_(board.Connect(1)),
      gap_(board.settings().instructions_per_tick / 2),
      transfer_(std::max<uint64_t>(1, board.settings().instructions_per_tick / 50)),
      wake_(board, [this] { Service(); })
{
    // The controller.
    board.MapPort(0x60, [this](uint16_t) { return ReadData(); }, [this](uint16_t, uint8_t v) { WriteData(v); });
    board.MapPort(0x64, [this](uint16_t) { return ReadStatus(); }, [this](uint16_t, uint8_t v) { WriteCommand(v); });
}

// --- typing

void Keyboard::Queue(const std::vector<uint8_t>& codes)
{
    for (uint8_t code : codes) {
        // The keyboard sends the rest of a multi-byte code without a pause:
        // the byte after E0h or E1h, Pause's E1 1D 45 E1 9D C5, and Print
        // Screen's E0 2A E0 37 / E0 B7 E0 AA.
        const uint8_t p1 = queued_[0], p2 = queued_[1], p3 = queued_[2];
        bool follows = p1 == 0xE0 || p1 == 0xE1 || p2 == 0xE1 || (p3 == 0xE1 && p1 == 0x45 && code == 0xE1) ||
                       (p2 == 0xE0 && (p1 == 0x2A || p1 == 0xB7) && code == 0xE0);
        queue_.push_back({code, next_extra_delay_, next_not_before_, false, follows});
        queued_[2] = p2;
        queued_[1] = p1;
        queued_[0] = code;
        next_extra_delay_ = 0;
        next_not_before_ = 0;
    }
    Schedule();
}

void Keyboard::DropQueuedKeys()
{
    // Whole codes go (a byte with the bytes that follow it at once: E0h
    // and its key).  A key whose make code already went out keeps its
    // break code, or the BIOS would think it still held (a Shift, an
    // Alt); a key pressed and let go within what is dropped goes whole.
    std::deque<Queued> kept;
    std::multiset<std::vector<uint8_t>> pressed;  // make codes dropped, not yet matched by a break
    for (size_t i = 0; i < queue_.size();) {
        size_t end = i + 1;
        while (end < queue_.size() && queue_[end].follows && !queue_[end].response) ++end;
        std::vector<uint8_t> code;
        for (size_t k = i; k < end; ++k) code.push_back(queue_[k].code);
        bool keep = queue_[i].response;
        if (!keep && code.front() != 0xE1) {
            bool release = (code.back() & 0x80) != 0;
            std::vector<uint8_t> key = code;
            key.back() &= 0x7F;
            if (!release) {
                pressed.insert(key);
            } else if (auto found = pressed.find(key); found != pressed.end()) {
                pressed.erase(found);
            } else {
                keep = true;
            }
        }
        if (keep) {
            for (size_t k = i; k < end; ++k) {
                Queued q = queue_[k];
                q.extra_delay = 0;
                q.not_before = 0;
                kept.push_back(q);
            }
        }
        i = end;
    }
    queue_.swap(kept);
    next_extra_delay_ = 0;
    next_not_before_ = 0;
}

void Keyboard::Type(std::string_view text)
{
    std::vector<uint8_t> all, codes;
    for (char c : text) {
        if (!CharacterCodes(c, &codes))
            throw std::invalid_argument("pcsim: no key types character " + std::to_string(static_cast<unsigned char>(c)));
        all.insert(all.end(), codes.begin(), codes.end());
    }
    Queue(all);
}

void Keyboard::Press(std::string_view combination) { Queue(CombinationCodes(CombinationOrThrow(combination))); }
void Keyboard::KeyDown(std::string_view key) { Queue(DownCodes(CombinationOrThrow(key))); }
void Keyboard::KeyUp(std::string_view key) { Queue(UpCodes(CombinationOrThrow(key))); }

void Keyboard::SendScanCodes(const std::vector<uint8_t>& codes) { Queue(codes); }

void Keyboard::Wait(uint32_t ticks)
{
    next_extra_delay_ += static_cast<uint64_t>(ticks) * board_.InstructionsPerTick();
}

void Keyboard::At(uint64_t tick)
{
    next_not_before_ = tick * board_.InstructionsPerTick();
}

bool Keyboard::QueueScript(std::string_view script, std::string* error)
{
    // Parsed into steps first, so that a script with an error queues nothing.
    struct Step { enum { Codes, Wait, At } kind; std::vector<uint8_t> codes; uint64_t number; };
    std::vector<Step> steps;
    auto fail = [&](const std::string& message) {
        if (error) *error = "key script: " + message;
        return false;
    };
    auto number = [](std::string_view text, uint64_t* value) {
        if (text.empty() || text.size() > 18) return false;
        uint64_t v = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        *value = v;
        return true;
    };
    for (size_t i = 0; i < script.size();) {
        char c = script[i];
        if (c != '{') {
            std::vector<uint8_t> codes;
            if (!CharacterCodes(c, &codes))
                return fail("no key types character " + std::to_string(static_cast<unsigned char>(c)));
            steps.push_back({Step::Codes, codes, 0});
            ++i;
            continue;
        }
        if (i + 1 < script.size() && script[i + 1] == '{') {
            std::vector<uint8_t> codes;
            CharacterCodes('{', &codes);
            steps.push_back({Step::Codes, codes, 0});
            i += 2;
            continue;
        }
        size_t close = script.find('}', i + 1);
        if (close == std::string_view::npos) return fail("'{' without '}'");
        // "{}}" names the '}' key.
        if (close == i + 1 && close + 1 < script.size() && script[close + 1] == '}') ++close;
        std::string_view inside = script.substr(i + 1, close - i - 1);
        i = close + 1;
        std::string lower = Lower(inside);
        auto word_arg = [&](const char* word, std::string_view* arg) {
            size_t length = std::strlen(word);
            if (lower.size() > length + 1 && lower.compare(0, length, word) == 0 && lower[length] == ' ') {
                *arg = inside.substr(length + 1);
                while (!arg->empty() && arg->front() == ' ') arg->remove_prefix(1);
                return true;
            }
            return false;
        };
        std::string_view arg;
        if (word_arg("wait", &arg)) {
            uint64_t n;
            if (!number(arg, &n)) return fail("bad tick count in {" + std::string(inside) + "}");
            steps.push_back({Step::Wait, {}, n});
        } else if (word_arg("at", &arg)) {
            uint64_t n;
            if (!number(arg, &n)) return fail("bad tick in {" + std::string(inside) + "}");
            steps.push_back({Step::At, {}, n});
        } else if (word_arg("scan", &arg)) {
            std::vector<uint8_t> codes;
            size_t p = 0;
            std::string hex(arg);
            while (p < hex.size()) {
                if (hex[p] == ' ') { ++p; continue; }
                size_t end = hex.find(' ', p);
                if (end == std::string::npos) end = hex.size();
                std::string byte = hex.substr(p, end - p);
                if (byte.size() > 2 || byte.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                    return fail("bad scan code '" + byte + "'");
                codes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
                p = end;
            }
            if (codes.empty()) return fail("{scan} without codes");
            steps.push_back({Step::Codes, codes, 0});
        } else if (word_arg("down", &arg) || word_arg("up", &arg)) {
            bool down = lower.compare(0, 4, "down") == 0;
            Combination parsed;
            std::string message;
            if (!ParseCombination(arg, &parsed, &message)) return fail(message);
            steps.push_back({Step::Codes, down ? DownCodes(parsed) : UpCodes(parsed), 0});
        } else {
            Combination parsed;
            std::string message;
            if (!ParseCombination(inside, &parsed, &message)) return fail(message);
            steps.push_back({Step::Codes, CombinationCodes(parsed), 0});
        }
    }
    for (const auto& step : steps) {
        switch (step.kind) {
        case Step::Codes: Queue(step.codes); break;
        case Step::Wait: Wait(static_cast<uint32_t>(step.number)); break;
        case Step::At: At(step.number); break;
        }
    }
    return true;
}

// --- the controller

uint64_t Keyboard::DueClock() const
{
    const Queued& next = queue_.front();
    uint64_t due = freed_at_ + transfer_;
    if (!next.response) {
        uint64_t gap = next.follows ? transfer_ : gap_;
        gap += next.extra_delay;
        if (delivered_ > 0 || next.extra_delay > 0) due = std::max(due, last_delivery_ + gap);
        due = std::max(due, next.not_before);
    }
    return due;
}

void Keyboard::Schedule()
{
    if (full_ || queue_.empty() || (!enabled_ && !queue_.front().response)) return;
    wake_.At(std::max(DueClock(), board_.Clock()));
}

void Keyboard::Service()
{
    if (!full_ && !queue_.empty() && (enabled_ || queue_.front().response) && DueClock() <= board_.Clock()) {
        Queued next = queue_.front();
        queue_.pop_front();
        data_ = next.code;
        full_ = true;
        last_delivery_ = board_.Clock();
        ++delivered_;
        irq1_.Set(true);
    }
    Schedule();
}

void Keyboard::Release()
{
    if (!full_) return;
    full_ = false;
    freed_at_ = board_.Clock();
    irq1_.Set(false);
    Schedule();
}

void Keyboard::AcknowledgePulse() { Release(); }

uint8_t Keyboard::ReadData()
{
    uint8_t value = data_;
    Release();
    return value;
}

uint8_t Keyboard::ReadStatus()
{
    // Bit 0 output buffer full, bit 2 system flag (POST passed), bit 3 the
    // last write went to the command port, bit 4 keyboard not inhibited.
    return static_cast<uint8_t>((full_ ? 0x01 : 0) | 0x04 | (last_was_command_ ? 0x08 : 0) | 0x10);
}

void Keyboard::WriteData(uint8_t value)
{
    last_was_command_ = false;
    // The keyboard answers each command byte; a few answer more.
    std::vector<uint8_t> answer;
    switch (value) {
    case 0xEE: answer = {0xEE}; break;              // echo
    case 0xF2: answer = {0xFA, 0xAB, 0x83}; break;  // identify: 101-key keyboard
    case 0xFF: answer = {0xFA, 0xAA}; break;        // reset: self test passed
    default: answer = {0xFA}; break;
    }
    // Answers come before any keys still waiting.  The keyboard holds 16
    // bytes for the controller: the answer to a command that finds them
    // all taken is lost.
    size_t waiting = 0;
    while (waiting < queue_.size() && queue_[waiting].response) ++waiting;
    if (waiting + answer.size() > kKeyboardBuffer) return;
    for (auto it = answer.rbegin(); it != answer.rend(); ++it)
        queue_.push_front({*it, 0, 0, true, false});
    Schedule();
}

void Keyboard::WriteCommand(uint8_t value)
{
    last_was_command_ = true;
    if (value == 0xAD) enabled_ = false;
    if (value == 0xAE) {
        enabled_ = true;
        Schedule();
    }
}

}  // namespace pcsim
