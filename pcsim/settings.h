// How an emulated PC is put together: everything a test or the command line
// can choose before power-on.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pcsim {

enum class Adapter { Monochrome, Cga, Vga };

// The DOS 2.x kernel image as far as a scanner of it is concerned: whether
// the code around the critical-error flag (CMP BYTE [flag],0 / JNZ / INT 28h)
// is there, and whether a look-alike that fails the match comes first.
enum class Dos2Image { WithPattern, WithoutPattern, NearMissFirst };

struct Settings {
    // Time: the 8253's channel 0 raises IRQ0 once every this many emulated
    // instructions (with its full count of 65536; a program that reprograms
    // the channel gets the proportional period).  20000 is about the pace of
    // a 4.77 MHz PC/XT (some 0.36 million instructions a second), and keeps
    // tests that wait for hundreds of ticks quick.
    uint32_t instructions_per_tick = 20000;

    // Video.
    Adapter adapter = Adapter::Vga;
    int vga_rows = 25;  // 25 or 50 (VGA only)

    // BIOS data area: COM1-COM4 base addresses (0 = no port) and LPT1-LPT3
    // (none: the machine has no printer).
    std::array<uint16_t, 4> com_ports = {0x3F8, 0x2F8, 0, 0};
    std::array<uint16_t, 3> lpt_ports = {0, 0, 0};

    // Serial ports: an 8250/16450 UART at each COM base address above (IRQ4
    // for 3F8h and 3E8h, IRQ3 for 2F8h and 2E8h), and what sits on the other
    // end of each line (see serial_peer.h).
    enum class SerialPeerKind {
        Device,   // a scriptable device with DSR and CTS on (the default)
        Modem,    // the built-in modem that answers AT commands
        Nothing,  // no cable: every modem-status line off, no answers
    };
    std::array<SerialPeerKind, 4> serial_peers = {SerialPeerKind::Device, SerialPeerKind::Device,
                                                  SerialPeerKind::Device, SerialPeerKind::Device};
    // What the device on each line is set up to do when the machine plugs it
    // in: scripts (their text, in the language of line/device_script.h),
    // TRIGGER=ANSWER rules, the flow control it honours ("rts", "xon",
    // "rts+xon", "none"; empty: none) and the rate and format it is fixed to
    // ("1200,8N1" or "follow"; empty: it follows the UART).  A script or a
    // rule the language refuses stops the machine from being built.
    struct SerialDevice {
        std::vector<std::string> scripts;
        std::vector<std::string> replies;
        std::string flow;
        std::string line;
        bool empty() const { return scripts.empty() && replies.empty() && flow.empty() && line.empty(); }
    };
    std::array<SerialDevice, 4> serial_devices;
    // The built-in modem: what a dial ends in and how long it takes, the
    // rate it reports on CONNECT, and the escape guard time (S12, 1/50 s).
    enum class DialResult { Connect, NoCarrier, Busy, NoAnswer, NoDialtone };
    struct ModemSettings {
        DialResult dial_result = DialResult::Connect;
        uint32_t connect_rate = 1200;
        uint32_t dial_ticks = 36;   // from the dial command's CR to the result (about 2 s)
        uint32_t guard_fiftieths = 50;  // quiet time around "+++" (1 s)
        bool remote_echo = false;   // while connected, the far end echoes what it receives
        // Numbers that reach a real host: the phone book (the number as
        // dialled, without spaces, dashes and brackets, to "host:port"),
        // besides any number of the form host:port itself and the demo
        // host's 555-0100.  A TCP host has answer_ms of real time to answer.
        std::map<std::string, std::string> phonebook;
        uint32_t answer_ms = 20000;
        // While a TCP call is being made the machine stands still, so that
        // a scripted run has the same timing whatever the network does.
        // The shell and the standalone modem, whose clocks follow real
        // time, let it run (false).
        bool wait_for_host = true;
    };
    ModemSettings modem;

    // The real-time clock at power-on (the BIOS tick count starts from its
    // time of day).  Fixed, so that runs do not depend on the host's clock.
    struct DateTime {
        uint16_t year = 1992;
        uint8_t month = 6, day = 1, hour = 8, minute = 0, second = 0;
    };
    DateTime power_on_time;

    // DOS.
    uint8_t dos_major = 5;
    uint8_t dos_minor = 0;
    Dos2Image dos2_image = Dos2Image::WithPattern;
    std::string drive_c = ".";             // host directory behind C:
    uint32_t disk_free_bytes = 32u << 20;  // free space reported and enforced on C:
    uint32_t disk_busy_ticks = 0;          // ticks each DOS disk function and int 13h keep DOS/BIOS busy
    uint32_t prompt_ticks = 0;             // ticks the shell sits at its prompt before each program
    // Upper memory (DOS 5 and later): RAM at D000h-EFFFh that DOS keeps as
    // upper memory blocks, as with DOS=UMB over a memory manager.  The
    // arena goes on past conventional memory (see dos/memory.cpp), linked
    // into the chain only while a program or LOADHIGH asks (5803h).
    bool upper_memory = false;
    // The shell takes the lines typed at its prompt as commands (built-ins
    // or programs on C:) and keeps the machine running until EXIT; without
    // it the machine stops once every queued program has run.
    bool interactive_shell = false;
    // CON interprets the escape sequences of the ANSI console drivers
    // (colours, cursor moves, clearing, the cursor report); without it
    // they reach the screen as the characters they are.
    bool ansi_console = false;

    // Limits of one run (0 = none); a run that passes one fails.  The
    // instruction limit counts instructions executed; the tick limit counts
    // ticks since power-on, idle time in HLT included (a million ticks is
    // about 15 hours of emulated time, and takes a few seconds when idle).
    uint64_t instruction_limit = 2'000'000'000ull;
    uint32_t tick_limit = 1'000'000;

    // Recording (costs speed, so off unless a test asks).
    bool record_video_writes = false;  // every write to video memory, with the CGA status bit at the time
    bool record_port_traffic = true;   // every IN/OUT except the video status port
    bool record_serial_traffic = true;  // each serial line's bytes both ways, control lines, breaks
};

}  // namespace pcsim
