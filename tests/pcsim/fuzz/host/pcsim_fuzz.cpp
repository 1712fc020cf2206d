// pcsim_fuzz: runs the emulated PC on generated guests, each in a machine
// of its own, and fails when a run does not end with a RunResult inside its
// limits.  Built with AddressSanitizer and UndefinedBehaviorSanitizer, so a
// host crash, a sanitizer report, a leak or an exception that escapes the
// machine ends the process with a failure and the input that caused it.
//
// The guests:
//   raw      random bytes as a .COM image;
//   code     a .COM image of real instructions with random operands: INT n
//            with random registers, IN and OUT to any port, far jumps and
//            calls into the ROM and the DOS kernel, stores into its own
//            code, into the vector table and the BIOS data area, stack
//            switches, string moves, DOS calls with random pointers,
//            handles that name nothing, buffers at the end of a segment
//            with long counts, a damaged memory control block before a
//            call that walks the chain, calls with the stack at the edge
//            of its segment;
//   programs the project's own .COM files (the resident programs and the
//            test programs) one after another, with random scan codes on
//            the keyboard and noise on the serial line;
//   console  (--console) text written to standard output with the ANSI
//            console on: random bytes mixed with escape sequences, whole,
//            broken off, overlong, with strings and cursor reports.  Before
//            those inputs the console driver itself takes millions of such
//            bytes, and every BIOS call it asks for must stay on the screen.
//
//   pcsim_fuzz --programs DIR [--seed N] [--inputs N] [--console] [--save DIR]
//   pcsim_fuzz --programs DIR --replay CASE...
//
// Each input comes from (seed, index); before it runs it is written to
// SAVE/current.case, so a crash or a hang on the host (an input that runs
// two minutes of host time) leaves it behind, and an input that fails is
// kept as SAVE/failure-SEED-INDEX.case.  --replay runs such files (the
// regression cases kept in tests/pcsim/fuzz/cases).
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/uart.h"
#include "pcsim/dos/ansi_console.h"
#include "pcsim/dos/dos.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One generated input, complete: a replayed case runs exactly this.
struct Case {
    Bytes image;                        // a .COM image of its own, or empty
    std::vector<std::string> programs;  // names in the programs directory
    Bytes scan_codes;                   // typed from tick key_tick on
    uint32_t key_tick = 0;
    Bytes serial;                       // sent by COM1's device from serial_tick on
    uint32_t serial_tick = 0;
    int adapter = 2;                    // Adapter: 0 mono, 1 CGA, 2 VGA
    int dos_major = 5;
    int peer = 0;                       // 0 device, 1 nothing
    uint32_t instructions_per_tick = 2000;
    uint32_t tick_limit = 300;
    uint64_t instruction_limit = 600000;
    bool ansi = false;                  // CON interprets escape sequences
};

std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

Bytes FromHex(const std::string& text)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Write(const Case& c)
{
    std::ostringstream out;
    out << "image " << Hex(c.image) << "\n";
    for (const std::string& p : c.programs) out << "program " << p << "\n";
    out << "keys " << c.key_tick << " " << Hex(c.scan_codes) << "\n";
    out << "serial " << c.serial_tick << " " << Hex(c.serial) << "\n";
    out << "machine " << c.adapter << " " << c.dos_major << " " << c.peer << " " << c.instructions_per_tick << " "
        << c.tick_limit << " " << c.instruction_limit << "\n";
    if (c.ansi) out << "console ansi\n";
    return out.str();
}

bool Read(const std::string& path, Case& c)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, hex;
        words >> key;
        if (key == "image") {
            words >> hex;
            c.image = FromHex(hex);
        } else if (key == "program") {
            std::string name;
            words >> name;
            c.programs.push_back(name);
        } else if (key == "keys") {
            words >> c.key_tick >> hex;
            c.scan_codes = FromHex(hex);
        } else if (key == "serial") {
            words >> c.serial_tick >> hex;
            c.serial = FromHex(hex);
        } else if (key == "machine") {
            words >> c.adapter >> c.dos_major >> c.peer >> c.instructions_per_tick >> c.tick_limit >> c.instruction_limit;
        } else if (key == "console") {
            std::string kind;
            words >> kind;
            c.ansi = kind == "ansi";
        }
    }
    return true;
}

// ---- Generators -------------------------------------------------------------

class Generator {
public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(random_() % n) : 0; }
    uint8_t Byte() { return static_cast<uint8_t>(random_()); }
    uint16_t Word() { return static_cast<uint16_t>(random_()); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    template <typename T> T Pick(std::initializer_list<T> items) { return items.begin()[Below(static_cast<uint32_t>(items.size()))]; }

    Bytes Raw()
    {
        Bytes image(1 + Below(Chance(80) ? 256 : 4096));
        for (uint8_t& b : image) b = Byte();
        return image;
    }

    // Text for the console: random bytes, and escape sequences whole,
    // broken off by a control character or by the end, with too many or too
    // long parameters, with quoted strings, and the ones that act.
    Bytes ConsoleText(size_t most)
    {
        Bytes text;
        auto put = [&](const std::string& s) { text.insert(text.end(), s.begin(), s.end()); };
        while (text.size() < most) {
            switch (Below(8)) {
            case 0:
                for (uint32_t n = 1 + Below(16); n; --n) text.push_back(Byte());
                break;
            case 1:
                for (uint32_t n = 1 + Below(16); n; --n) text.push_back(static_cast<uint8_t>(' ' + Below(95)));
                break;
            case 2: {
                put("\x1b[");
                if (Chance(20)) text.push_back(Pick<uint8_t>({'=', '?'}));
                for (uint32_t n = Below(Chance(10) ? 40 : 4); n; --n) {
                    put(std::to_string(Chance(10) ? random_() : Below(50)));
                    if (Chance(80)) text.push_back(';');
                }
                text.push_back(Chance(70) ? Pick<uint8_t>({'m', 'H', 'f', 'A', 'B', 'C', 'D', 's', 'u', 'J', 'K', 'n', 'h', 'l'})
                                          : static_cast<uint8_t>(0x40 + Below(0x3F)));
                break;
            }
            case 3:
                // Broken off.
                put("\x1b[" + std::to_string(Below(100)));
                text.push_back(Pick<uint8_t>({0x1B, '\r', '\n', 0x08, 0x00, 0xFF, 0x07, '\t'}));
                break;
            case 4:
                put(Chance(50) ? "\x1b[0;68;\"" : "\x1b['");
                for (uint32_t n = Below(Chance(10) ? 400 : 8); n; --n) text.push_back(Byte());
                if (Chance(70)) put(Chance(50) ? "\";13p" : "'p");
                break;
            case 5:
                put(Pick<std::string>({"\x1b[6n", "\x1b[2J", "\x1b[=7l", "\x1b[=7h", "\x1b[K", "\x1b[s", "\x1b[u",
                                       "\x1b[99;99H", "\x1b[1;5;7;8;31;44m", "\x1b[0m", "\x1b", "\x1b\x1b"}));
                break;
            case 6:
                put(Pick<std::string>({"\r\n", "\n", "\r", "\t", "\b"}));
                break;
            default:
                for (uint32_t n = Below(300); n; --n) text.push_back(Chance(50) ? '*' : 0xDB);
                break;
            }
        }
        text.resize(most);
        return text;
    }

    // A .COM that writes `text` to standard output (function 40h) in
    // pieces, then ends.
    Bytes Writer(const Bytes& text)
    {
        std::vector<std::pair<uint16_t, uint16_t>> pieces;
        for (size_t at = 0; at < text.size();) {
            uint16_t n = static_cast<uint16_t>(std::min<size_t>(1 + Below(600), text.size() - at));
            pieces.push_back({static_cast<uint16_t>(at), n});
            at += n;
        }
        const size_t kPieceCode = 13, kEndCode = 5;
        uint16_t data = static_cast<uint16_t>(0x100 + pieces.size() * kPieceCode + kEndCode);
        Bytes image;
        for (auto [at, n] : pieces) {
            uint16_t from = static_cast<uint16_t>(data + at);
            for (uint8_t b : {uint8_t{0xB4}, uint8_t{0x40}, uint8_t{0xBB}, uint8_t{0x01}, uint8_t{0x00}, uint8_t{0xB9},
                              static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), uint8_t{0xBA},
                              static_cast<uint8_t>(from), static_cast<uint8_t>(from >> 8), uint8_t{0xCD}, uint8_t{0x21}})
                image.push_back(b);
        }
        for (uint8_t b : {0xB8, 0x00, 0x4C, 0xCD, 0x21}) image.push_back(static_cast<uint8_t>(b));
        image.insert(image.end(), text.begin(), text.end());
        return image;
    }

    // Instructions with random operands, ending with function 4Ch.
    Bytes Code()
    {
        code_.clear();
        int gadgets = 4 + static_cast<int>(Below(60));
        for (int i = 0; i < gadgets; ++i) Gadget();
        Emit({0xB8, 0x00, 0x4C, 0xCD, 0x21});
        return code_;
    }

    Bytes ScanCodes()
    {
        // Make and break codes of real keys mostly, raw bytes sometimes.
        static const uint8_t keys[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x1C, 0x01, 0x0E, 0x39, 0x02, 0x0B,
                                       0x3B, 0x44, 0x48, 0x50, 0x4B, 0x4D, 0x2D, 0x26, 0x23, 0x19, 0x10, 0x1F};
        Bytes codes;
        int count = static_cast<int>(Below(40));
        for (int i = 0; i < count; ++i) {
            if (Chance(10)) {
                codes.push_back(Byte());
                continue;
            }
            bool alt = Chance(30), ctrl = Chance(10);
            uint8_t key = keys[Below(sizeof keys)];
            if (alt) codes.push_back(0x38);
            if (ctrl) codes.push_back(0x1D);
            codes.push_back(key);
            codes.push_back(static_cast<uint8_t>(key | 0x80));
            if (ctrl) codes.push_back(0x9D);
            if (alt) codes.push_back(0xB8);
        }
        return codes;
    }

    Bytes Noise()
    {
        Bytes bytes(Below(Chance(50) ? 16 : 200));
        for (uint8_t& b : bytes) b = Chance(60) ? static_cast<uint8_t>(0x20 + Below(0x5F)) : Byte();
        return bytes;
    }

private:
    void Emit(std::initializer_list<uint8_t> bytes) { code_.insert(code_.end(), bytes); }
    void Emit16(uint16_t v) { Emit({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
    void MovReg(int reg, uint16_t value)
    {
        Emit({static_cast<uint8_t>(0xB8 + reg)});
        Emit16(value);
    }
    uint16_t Port()
    {
        return Pick<uint16_t>({0x20, 0x21, 0xA0, 0xA1, 0x40, 0x41, 0x42, 0x43, 0x60, 0x61, 0x64, 0x70, 0x71,
                               static_cast<uint16_t>(0x3F8 + Below(8)), static_cast<uint16_t>(0x2F8 + Below(8)),
                               static_cast<uint16_t>(0x3B0 + Below(0x30)), static_cast<uint16_t>(0xE0 + Below(4)),
                               Word(), static_cast<uint16_t>(Below(0x400))});
    }
    uint16_t Pointer() { return Pick<uint16_t>({Word(), 0xFFFF, 0xFFFE, 0xFFF0, 0x0000, 0x0001, static_cast<uint16_t>(0x100 + Below(0x200))}); }
    uint16_t Segment() { return Pick<uint16_t>({Word(), 0xFFFF, 0xF000, 0x0000, 0x0040, 0xA000, 0xB800, 0x9FFF}); }

    void Gadget()
    {
        switch (Below(18)) {
        case 0:  // random registers
            for (int r = 0; r < 8; ++r)
                if (r != 4 && Chance(50)) MovReg(r, Chance(30) ? Pointer() : Word());
            break;
        case 1: {  // INT n, biased to the BIOS and DOS
            uint8_t n = Pick<uint8_t>({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1A, 0x21, 0x21, 0x21, 0x2F,
                                       0x20, 0x25, 0x26, 0x27, 0x28, 0x08, 0x09, 0x1C, 0x05, Byte()});
            MovReg(0, Word());
            Emit({0xCD, n});
            break;
        }
        case 2: {  // DOS function with random pointers
            uint8_t ah = Pick<uint8_t>({0x09, 0x0A, 0x1A, 0x25, 0x31, 0x35, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                                        0x40, 0x41, 0x42, 0x43, 0x44, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4E, 0x4F, 0x50,
                                        0x51, 0x56, 0x57, 0x59, 0x62, 0x0C, 0x06, 0x01, 0x02, 0x05, 0x2A, 0x2C, Byte()});
            MovReg(3, Chance(50) ? static_cast<uint16_t>(Below(30)) : Word());  // BX: a handle, or anything
            MovReg(1, Chance(50) ? static_cast<uint16_t>(Below(300)) : Word());  // CX: a count, or anything
            MovReg(2, Pointer());  // DX
            if (Chance(30)) {  // DS elsewhere
                MovReg(0, Segment());
                Emit({0x8E, 0xD8});
            }
            MovReg(0, static_cast<uint16_t>(ah << 8 | Byte()));
            Emit({0xCD, 0x21});
            if (Chance(80)) Emit({0x0E, 0x1F});  // push cs; pop ds
            break;
        }
        case 3: {  // IN and OUT
            MovReg(2, Port());
            MovReg(0, Word());
            Emit({Pick<uint8_t>({0xEC, 0xED, 0xEE, 0xEF})});
            if (Chance(30)) Emit({Pick<uint8_t>({0xE4, 0xE5, 0xE6, 0xE7}), static_cast<uint8_t>(Port())});
            break;
        }
        case 4:  // far jump or call into the ROM, the kernel or anywhere
            Emit({Chance(50) ? uint8_t{0xEA} : uint8_t{0x9A}});
            Emit16(Word());
            Emit16(Pick<uint16_t>({0xF000, 0xF000, 0x0070, 0x00C0, static_cast<uint16_t>(Below(0x100)), Word()}));
            break;
        case 5: {  // a store into its own code
            uint16_t target = static_cast<uint16_t>(0x100 + Below(static_cast<uint32_t>(code_.size()) + 64));
            Emit({0x2E, 0xC6, 0x06});
            Emit16(target);
            Emit({Byte()});
            break;
        }
        case 6: {  // stores over the vector table and the BIOS data area
            Emit({0x6A, 0x00, 0x07});  // push 0; pop es
            int stores = 1 + static_cast<int>(Below(4));
            for (int i = 0; i < stores; ++i) {
                Emit({0x26, 0xC7, 0x06});
                Emit16(static_cast<uint16_t>(Below(0x500) & ~1u));
                Emit16(Word());
            }
            break;
        }
        case 7:  // a stack anywhere, at the top or bottom of a segment
            MovReg(0, Segment());
            Emit({0x8E, 0xD0});  // mov ss, ax
            MovReg(4, Pick<uint16_t>({0x0000, 0x0001, 0xFFFF, 0xFFFE, Word()}));
            break;
        case 8: {  // string moves
            MovReg(1, static_cast<uint16_t>(Below(Chance(80) ? 64 : 0x10000)));
            MovReg(6, Pointer());
            MovReg(7, Pointer());
            if (Chance(30)) {
                MovReg(0, Segment());
                Emit({0x8E, 0xC0});  // mov es, ax
            }
            Emit({Pick<uint8_t>({0xFC, 0xFD}), 0xF3, Pick<uint8_t>({0xA4, 0xA5, 0xAA, 0xAB, 0xAC, 0xA6, 0xAE})});
            break;
        }
        case 9:  // flags and control
            Emit({Pick<uint8_t>({0xFA, 0xFB, 0xF4, 0x9C, 0x9D, 0xCF, 0xCB, 0xC3, 0xCC, 0xCE, 0x90})});
            break;
        case 10:  // a short jump back: a loop the limits end
            Emit({0xEB, static_cast<uint8_t>(-static_cast<int>(2 + Below(24)))});
            break;
        case 11: {  // a few random bytes
            int count = 1 + static_cast<int>(Below(8));
            for (int i = 0; i < count; ++i) Emit({Byte()});
            break;
        }
        case 12:  // memory blocks: free or resize what the program does not own
            MovReg(0, Segment());
            Emit({0x8E, 0xC0});
            MovReg(3, Word());
            MovReg(0, Pick<uint16_t>({0x4900, 0x4A00, 0x4800}));
            Emit({0xCD, 0x21});
            break;
        case 13: {  // a handle function with a handle that names nothing
            uint8_t ah = Pick<uint8_t>({0x3E, 0x3F, 0x40, 0x42, 0x44, 0x45, 0x46, 0x57});
            MovReg(3, Pick<uint16_t>({0xFFFF, 0x8000, 0x00FF, 20, 19, 255, 256, Word()}));
            MovReg(1, Pick<uint16_t>({20, 0xFFFF, Word()}));  // CX: a count, or 46h's new handle
            MovReg(2, Pointer());
            MovReg(0, static_cast<uint16_t>(ah << 8 | Below(8)));
            Emit({0xCD, 0x21});
            break;
        }
        case 14: {  // a buffer at the end of a segment with a long count
            MovReg(0, Segment());
            Emit({0x8E, 0xD8});  // mov ds, ax
            MovReg(2, static_cast<uint16_t>(0xFFF0 + Below(16)));  // DX
            MovReg(6, static_cast<uint16_t>(0xFFF0 + Below(16)));  // SI, for 47h
            MovReg(1, Pick<uint16_t>({0xFFFF, 0x8000, 0x0100, 0x0000, Word()}));
            MovReg(3, static_cast<uint16_t>(Below(6)));  // a standard handle, or the first file
            MovReg(0, static_cast<uint16_t>(Pick<uint8_t>({0x3F, 0x40, 0x0A, 0x09, 0x47, 0x1A, 0x4E, 0x3D, 0x3C, 0x43}) << 8));
            Emit({0xCD, 0x21});
            Emit({0x0E, 0x1F});  // push cs; pop ds
            break;
        }
        case 15: {  // the program's memory control block damaged, then a call that walks the chain
            Emit({0x8C, 0xC8, 0x48, 0x8E, 0xC0});  // mov ax, cs; dec ax; mov es, ax
            if (Chance(50)) {
                Emit({0x26, 0xC6, 0x06, 0x00, 0x00, Pick<uint8_t>({'X', 0x00, 'M', 'Z', Byte()})});  // the signature
            } else {
                Emit({0x26, 0xC7, 0x06, 0x03, 0x00});  // the size
                Emit16(Pick<uint16_t>({0xFFFF, 0xFFF0, 0x0000, Word()}));
            }
            MovReg(3, Word());
            MovReg(0, Pick<uint16_t>({0x4800, 0x4900, 0x4A00, 0x4B00, 0x4C00, 0x3100}));
            Emit({0xCD, 0x21});
            break;
        }
        case 16: {  // a call made with the stack at the very bottom or top of its segment
            MovReg(0, Segment());
            Emit({0x8E, 0xD0});  // mov ss, ax
            MovReg(4, Pick<uint16_t>({0x0000, 0x0002, 0x0004, 0x0006, 0x000A, 0x0010, 0x0012, 0xFFFF, 0xFFFE}));
            MovReg(0, Pick<uint16_t>({0x3E00, 0x4000, 0x3000, 0x0200, 0x8600, 0x0100, 0x0200}));
            MovReg(3, static_cast<uint16_t>(Below(3)));
            MovReg(1, static_cast<uint16_t>(Below(4)));
            MovReg(2, static_cast<uint16_t>(Below(4)));
            Emit({0xCD, Pick<uint8_t>({0x21, 0x21, 0x15, 0x16, 0x14, 0x1A, 0x10})});
            break;
        }
        default:  // a word stored anywhere in memory
            MovReg(0, Segment());
            Emit({0x8E, 0xC0});
            Emit({0x26, 0xC7, 0x06});
            Emit16(Word());
            Emit16(Word());
            break;
        }
    }

    std::mt19937_64 random_;
    Bytes code_;
};

Case Generate(uint64_t seed, uint64_t index, const std::vector<std::string>& programs)
{
    Generator g(seed * 0x9E3779B97F4A7C15ull + index);
    Case c;
    c.adapter = static_cast<int>(g.Below(3));
    c.dos_major = g.Pick<int>({5, 5, 3, 2});
    c.peer = g.Chance(80) ? 0 : 1;
    switch (g.Below(4)) {
    case 0:
        c.image = g.Raw();
        break;
    case 1:
    case 2:
        c.image = g.Code();
        break;
    default: {
        int count = 1 + static_cast<int>(g.Below(3));
        for (int i = 0; i < count && !programs.empty(); ++i) {
            // The resident programs come up most.
            const char* resident = g.Chance(50) ? "KAVREL.COM" : "OSTRUM.COM";
            c.programs.push_back(g.Chance(60) ? std::string(resident) : programs[g.Below(static_cast<uint32_t>(programs.size()))]);
        }
        c.tick_limit = 500;
        c.instruction_limit = 1500000;
        break;
    }
    }
    c.scan_codes = g.ScanCodes();
    c.key_tick = g.Below(c.tick_limit);
    c.serial = g.Noise();
    c.serial_tick = g.Below(c.tick_limit);
    return c;
}

Case GenerateConsole(uint64_t seed, uint64_t index)
{
    Generator g(seed * 0x9E3779B97F4A7C15ull + index);
    Case c;
    c.ansi = true;
    c.adapter = static_cast<int>(g.Below(3));
    c.dos_major = g.Pick<int>({5, 5, 3, 2});
    c.image = g.Writer(g.ConsoleText(1 + g.Below(g.Chance(80) ? 4000 : 30000)));
    c.tick_limit = 500;
    c.instruction_limit = 20000000;
    c.instructions_per_tick = 20000;
    if (g.Chance(30)) {
        c.scan_codes = g.ScanCodes();
        c.key_tick = g.Below(20);
    }
    return c;
}

// The console driver alone, on `bytes` generated characters and screens of
// every size the adapters have: each character's BIOS calls must fit the
// screen (a cursor on it, a clear inside it, a run of blanks no longer
// than the row), and the driver keeps no more than its own fixed size.
static_assert(std::is_trivially_copyable_v<pcsim::dos::AnsiConsole>, "the driver holds no memory of its own");
static_assert(sizeof(pcsim::dos::AnsiConsole) <= 64, "the driver's state is a few bytes");

int SoakConsoleDriver(uint64_t seed, size_t bytes)
{
    Generator g(seed ^ 0xA5A5A5A5ull);
    pcsim::dos::AnsiConsole driver;
    pcsim::dos::ConsoleView view;
    int problems = 0;
    size_t done = 0;
    while (done < bytes && problems < 10) {
        Bytes text = g.ConsoleText(4096);
        view.rows = g.Pick<uint8_t>({25, 25, 43, 50});
        view.columns = g.Pick<uint8_t>({80, 80, 40});
        view.page = static_cast<uint8_t>(g.Below(8));
        view.monochrome = g.Chance(20);
        view.row = static_cast<uint8_t>(std::min<int>(view.row, view.rows - 1));
        view.column = static_cast<uint8_t>(std::min<int>(view.column, view.columns - 1));
        for (uint8_t ch : text) {
            // The cursor as a program may have left it, on the screen.
            if (g.Chance(5)) {
                view.row = static_cast<uint8_t>(g.Below(view.rows));
                view.column = static_cast<uint8_t>(g.Below(view.columns));
            }
            pcsim::dos::BiosCalls calls = driver.Put(ch, view);
            for (uint8_t i = 0; i < calls.count; ++i) {
                const pcsim::dos::BiosCall& b = calls.call[i];
                uint8_t function = static_cast<uint8_t>(b.ax >> 8);
                bool fits = true;
                if (b.interrupt == 0x16) fits = b.ax == 0x0500;
                else if (b.interrupt != 0x10) fits = false;
                else if (function == 0x02) fits = (b.dx >> 8) < view.rows && (b.dx & 0xFF) < view.columns && (b.bx >> 8) == view.page;
                else if (function == 0x06) fits = (b.dx >> 8) == view.rows - 1 && (b.dx & 0xFF) == view.columns - 1 && b.cx == 0;
                else if (function == 0x09) fits = b.cx >= 1 && b.cx <= view.columns - view.column && (b.bx >> 8) == view.page;
                else if (function != 0x0E) fits = false;
                if (!fits) {
                    ++problems;
                    std::fprintf(stderr, "pcsim_fuzz: the console driver asked int %02Xh AX=%04X BX=%04X CX=%04X DX=%04X at row %d column %d of %dx%d\n",
                                 b.interrupt, b.ax, b.bx, b.cx, b.dx, view.row, view.column, view.columns, view.rows);
                }
                // Where the call leaves the cursor, roughly: enough to keep
                // the next character's view on the screen.
                if (function == 0x02 && b.interrupt == 0x10) {
                    view.row = static_cast<uint8_t>(b.dx >> 8);
                    view.column = static_cast<uint8_t>(b.dx);
                } else if (function == 0x0E && b.interrupt == 0x10 && view.column + 1 < view.columns) {
                    ++view.column;
                }
            }
        }
        done += text.size();
    }
    std::printf("pcsim_fuzz: the console driver took %zu bytes, %d problems\n", done, problems);
    return problems;
}

// ---- Running one input ------------------------------------------------------

// An input still running after this much host time is stuck in a loop of
// the host's own, which no limit of the guest's ends.
constexpr unsigned kHostSecondsPerInput = 120;

void OnHostHang(int)
{
    static const char text[] =
        "pcsim_fuzz: an input ran 120 s of host time without ending, a hang on the host side; it is current.case in the save directory\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(1);
}

struct Outcome {
    bool ok = true;
    std::string problem;
    pcsim::RunResult result;
};

Outcome Run(const Case& c, const std::string& program_dir, const std::string& drive)
{
    Outcome outcome;
    fs::remove_all(drive);
    fs::create_directories(drive);
    pcsim::Settings settings;
    settings.adapter = c.adapter == 0 ? pcsim::Adapter::Monochrome : c.adapter == 1 ? pcsim::Adapter::Cga : pcsim::Adapter::Vga;
    settings.dos_major = static_cast<uint8_t>(c.dos_major);
    settings.dos_minor = c.dos_major == 3 ? 30 : c.dos_major == 2 ? 11 : 0;
    settings.serial_peers[0] = c.peer ? pcsim::Settings::SerialPeerKind::Nothing : pcsim::Settings::SerialPeerKind::Device;
    settings.instructions_per_tick = c.instructions_per_tick;
    settings.tick_limit = c.tick_limit;
    settings.instruction_limit = c.instruction_limit;
    settings.drive_c = drive;
    settings.record_port_traffic = false;
    settings.ansi_console = c.ansi;
    try {
        pcsim::Machine machine(settings);
        if (!c.image.empty()) {
            std::string path = drive + "/FUZZ.COM";
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.image.data()),
                                                         static_cast<std::streamsize>(c.image.size()));
            machine.dos().AddProgram(path);
        }
        for (const std::string& name : c.programs) machine.dos().AddProgram(program_dir + "/" + name);
        if (!c.scan_codes.empty()) {
            machine.keyboard().At(c.key_tick);
            machine.keyboard().SendScanCodes(c.scan_codes);
        }
        if (!c.serial.empty() && machine.serial(0))
            machine.serial_peer(0)->SendAtTick(c.serial_tick,
                                                 std::string(c.serial.begin(), c.serial.end()));
        outcome.result = machine.Run();
        // Whatever the kind, the run must have stopped inside its limits.
        if (machine.Instructions() > c.instruction_limit) {
            outcome.ok = false;
            outcome.problem = "ran " + std::to_string(machine.Instructions()) + " instructions, past the limit";
        } else if (machine.Ticks() > c.tick_limit) {
            outcome.ok = false;
            outcome.problem = "ran to tick " + std::to_string(machine.Ticks()) + ", past the limit";
        } else if (outcome.result.ok() && outcome.result.kind != pcsim::RunResult::Kind::Finished) {
            outcome.ok = false;
            outcome.problem = "Run() came back Elapsed without being asked for a time";
        }
    } catch (const std::exception& e) {
        outcome.ok = false;
        outcome.problem = std::string("host exception: ") + e.what();
    }
    return outcome;
}

const char* KindName(pcsim::RunResult::Kind kind)
{
    switch (kind) {
    case pcsim::RunResult::Kind::Finished: return "finished";
    case pcsim::RunResult::Kind::Elapsed: return "elapsed";
    case pcsim::RunResult::Kind::InstructionLimit: return "instruction-limit";
    case pcsim::RunResult::Kind::TickLimit: return "tick-limit";
    case pcsim::RunResult::Kind::Fault: return "fault";
    case pcsim::RunResult::Kind::Halted: return "halted";
    case pcsim::RunResult::Kind::Reset: return "reset";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    uint64_t seed = 1, inputs = 100;
    bool console = false;
    std::string program_dir, save_dir;
    std::vector<std::string> replay;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pcsim_fuzz: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--seed") seed = std::stoull(value());
        else if (arg == "--inputs") inputs = std::stoull(value());
        else if (arg == "--programs") program_dir = value();
        else if (arg == "--save") save_dir = value();
        else if (arg == "--console") console = true;
        else if (arg == "--replay") {
            while (i + 1 < argc && argv[i + 1][0] != '-') replay.push_back(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: pcsim_fuzz --programs DIR [--seed N] [--inputs N] [--console] [--save DIR] [--replay CASE...]\n");
            return 2;
        }
    }
    if (program_dir.empty()) {
        std::fprintf(stderr, "pcsim_fuzz: --programs DIR is needed\n");
        return 2;
    }
    std::vector<std::string> programs;
    for (const auto& entry : fs::directory_iterator(program_dir))
        if (entry.path().extension() == ".COM") programs.push_back(entry.path().filename().string());
    std::sort(programs.begin(), programs.end());

    char scratch_template[] = "/tmp/pcsim_fuzz.XXXXXX";
    if (!mkdtemp(scratch_template)) {
        std::perror("pcsim_fuzz: mkdtemp");
        return 2;
    }
    std::string scratch = scratch_template;
    if (save_dir.empty()) save_dir = scratch + "/save";
    fs::create_directories(save_dir);
    std::string drive = scratch + "/drive";

    std::signal(SIGALRM, OnHostHang);
    int failures = 0;
    uint64_t runs = 0;
    std::map<std::string, uint64_t> kinds;
    auto one = [&](const Case& c, const std::string& name) {
        std::ofstream(save_dir + "/current.case") << Write(c);
        alarm(kHostSecondsPerInput);
        Outcome o = Run(c, program_dir, drive);
        alarm(0);
        ++runs;
        ++kinds[KindName(o.result.kind)];
        if (!o.ok) {
            ++failures;
            std::string kept = save_dir + "/failure-" + name + ".case";
            std::ofstream(kept) << Write(c);
            std::fprintf(stderr, "pcsim_fuzz: input %s: %s (kept as %s)\n", name.c_str(), o.problem.c_str(), kept.c_str());
        }
    };
    if (!replay.empty()) {
        for (const std::string& path : replay) {
            Case c;
            if (!Read(path, c)) {
                std::fprintf(stderr, "pcsim_fuzz: cannot read %s\n", path.c_str());
                return 2;
            }
            one(c, fs::path(path).stem().string());
        }
    } else if (console) {
        failures += SoakConsoleDriver(seed, 4000000);
        for (uint64_t index = 0; index < inputs; ++index)
            one(GenerateConsole(seed, index), "console-" + std::to_string(seed) + "-" + std::to_string(index));
    } else {
        for (uint64_t index = 0; index < inputs; ++index)
            one(Generate(seed, index, programs), std::to_string(seed) + "-" + std::to_string(index));
    }
    fs::remove(save_dir + "/current.case");
    fs::remove_all(drive);
    std::printf("pcsim_fuzz: %llu inputs, %d failed; ended:", static_cast<unsigned long long>(runs), failures);
    for (const auto& [kind, count] : kinds) std::printf(" %s %llu", kind.c_str(), static_cast<unsigned long long>(count));
    std::printf("\n");
    if (save_dir == scratch + "/save" && failures == 0) fs::remove_all(scratch);
    return failures ? 1 : 0;
}
