// Turns what a terminal in raw mode sends into the PC keys to type.
//
// - Printable ASCII is typed as itself (Shift as the US layout needs it).
// - CR is Enter, DEL (7Fh) and BS (08h) are Backspace, TAB is Tab, and the
//   other control characters are Ctrl-letter (03h is the key Ctrl-C).
// - ESC starts the terminal's sequences for the grey keys and F1-F12 (the
//   xterm, VT220, rxvt and Linux console forms; xterm's modifier parameter
//   ;2 Shift ;3 Alt ;5 Ctrl and their sums); ESC [ Z is Shift-Tab.  ESC
//   followed by another character is Alt with that key, as terminals send
//   Alt (or Meta); a byte with the high bit set that is not UTF-8 is Meta
//   with its low seven bits, the older form.  An ESC that nothing follows
//   (Flush, called when the terminal has been quiet a moment) is Esc.
// - Three keys belong to the front end, not the PC: Ctrl-] (1Dh) leaves the
//   session, Ctrl-\ (1Ch) is Ctrl-Break, and Ctrl-^ (1Eh, Ctrl-6 on most
//   keyboards) takes a picture of the screen.
// - A UTF-8 character that code page 437 has (é, ü, £, ░ ...) is typed as
//   on a PC: Alt held while its number is typed on the keypad.  Other
//   UTF-8 characters are dropped.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace pcsim {

struct TerminalKey {
    enum class Kind {
        Text,         // characters to type (Keyboard::Type)
        Combination,  // a key with modifiers (Keyboard::Press), e.g. "Alt-c", "Ctrl-Up"
        Composed,     // Alt and these keypad digits: the code page 437 number, e.g. "130"
        Leave,        // end the session
        Picture,      // write a picture of the screen
    };
    Kind kind;
    std::string value;
    bool operator==(const TerminalKey&) const = default;
};

class KeyDecoder {
public:
    void Feed(const char* bytes, size_t count, std::vector<TerminalKey>* keys);
    // The terminal has been quiet: a sequence left unfinished ends here
    // (a lone ESC is the Esc key).
    void Flush(std::vector<TerminalKey>* keys);
    // Bytes wait for more (an ESC, a sequence, a UTF-8 character begun).
    bool Pending() const { return !pending_.empty(); }

private:
    // Decodes from the front of pending_; returns the bytes used, 0 when
    // the bytes there do not yet make a whole key.
    size_t DecodeOne(bool flushing, std::vector<TerminalKey>* keys);
    void Control(unsigned char c, const std::string& modifiers, std::vector<TerminalKey>* keys);

    std::string pending_;
};

}  // namespace pcsim
