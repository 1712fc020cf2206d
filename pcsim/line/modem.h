// The built-in modem: a responder for a serial peer that answers the AT
// commands a terminal program sends, for users trying programs and for
// tests of a dialogue.
//
// Command state: the characters are echoed while echo is on (E1, the
// default), a command line starts with AT and ends with CR (S3), backspace
// (S5) takes back a character, A/ repeats the last command.  Commands: E, V,
// Q, Z (reset), H (hang up), D (dial: the rest of the line is the number; a
// trailing ';' stays in command state), A (answer a ringing line), O (back
// on line), I, S n=v and S n?, &D (what DTR off does: &D0 nothing, else hang
// up), &F (the factory configuration) and the usual option letters (B C L M N P T W X Y &x \x %x) taken with
// their numbers.  Results in words (V1) or digits (V0): OK, CONNECT, RING,
// NO CARRIER, ERROR, CONNECT 1200 (5), NO DIALTONE, BUSY, NO ANSWER,
// CONNECT 2400 (10), CONNECT 9600 (12).
//
// A dial ends after Settings::ModemSettings::dial_ticks in its dial result;
// CONNECT raises DCD and puts the modem on line; any character received
// while dialling abandons the call (NO CARRIER).  On line, the escape
// sequence is three escape characters (S2, '+') with a quiet guard time
// (S12 fiftieths of a second) before the first and after the last, each
// within the guard time of the one before; then "OK" and command state,
// still connected, until ATH drops the carrier.  DTR going off while
// connected hangs up (with &D2, the default).
//
// Real hosts: a number of the form host:port, one in the phone book
// (ModemSettings::phonebook) or the demo host's 555-0100 (demo_host.h)
// makes a real call.  When the dial time is up the modem connects over TCP
// (waiting up to ModemSettings::answer_ms of real time; the machine stands
// still meanwhile): CONNECT and DCD on, or NO CARRIER when the host refuses
// or cannot be found, NO ANSWER when it does not answer in time.  On line,
// what the program sends goes to the host and what the host sends comes
// back at the line's rate, polled eight times a tick; while the program
// holds the modem off (RTS low, or XOFF until XON) it keeps what the host
// sends, losing nothing.  The host hanging up drops DCD with NO CARRIER;
// ATH (after +++) closes the connection.  The telnet protocol is spoken as
// a plain client (telnet.h).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pcsim/line/far_end.h"
#include "pcsim/line/modem_port.h"
#include "pcsim/line/tcp_line.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/settings.h"

namespace pcsim {

class ModemResponder : public SerialResponder {
public:
    // The modem's buffer of what the host sends (and of what the program
    // sends that the host has not taken); the command line's buffer.
    static constexpr size_t kHeldLimit = 2048;
    static constexpr size_t kCommandLimit = 255;

    enum class State { Command, Dialing, Answering, Online };
    enum Result { kOk = 0, kConnect = 1, kRing = 2, kNoCarrier = 3, kError = 4, kNoDialtone = 6, kBusy = 7, kNoAnswer = 8 };

    ModemResponder(ModemPort& port, const Settings::ModemSettings& settings);

    void OnByte(uint8_t value, uint64_t clock) override;
    void OnControlLines(bool dtr, bool rts) override;

    // An incoming call: "RING" and a pulse of RI; ATA within a few seconds
    // answers it.
    void Ring();
    // The far end hangs up: DCD off and "NO CARRIER".
    void DropCarrier();

    // Normalised phone-book form of a number: without spaces, dashes,
    // brackets and commas.
    static std::string PlainNumber(const std::string& number);

    State state() const { return state_; }
    // The host of the call, nullptr when there is none.
    FarEnd* far_end() { return far_.get(); }
    bool Carrier() const { return carrier_; }
    bool Echo() const { return echo_; }
    bool Verbose() const { return verbose_; }
    const std::string& LastNumber() const { return last_number_; }
    // Every command line executed, the text after AT as received.
    const std::vector<std::string>& Commands() const { return commands_; }
    uint8_t Register(int n) const { return n >= 0 && n < 32 ? s_[n] : 0; }
    Settings::ModemSettings& settings() { return settings_; }

private:
    void Reset();
    void FactoryConfiguration();
    void Execute(const std::string& line);
    void SendResult(int code);
    // The carrier is up (a dial or an answer succeeded): online, CONNECT.
    void Connect();
    void ConnectResult();
    void Hangup();
    void Dial(const std::string& number);
    // The host:port a number reaches ("" for none; the demo host's number
    // gives "demo").
    std::string Route(const std::string& number) const;
    // The dial time is up on a call to a real host: the connection is
    // made, and AwaitHost looks for its outcome.
    void CallHost(const std::string& route);
    void AwaitHost(uint64_t epoch);
    void CallAnswered();
    void PollFarEnd(uint64_t epoch);
    void EscapeCheck(uint8_t value, uint64_t clock, uint64_t previous);
    uint64_t GuardClocks() const;
    uint64_t TicksToClocks(double ticks) const;
    void After(uint64_t clocks, std::function<void()> action);

    ModemPort& port_;
    Settings::ModemSettings settings_;
    State state_ = State::Command;
    bool carrier_ = false;
    bool echo_ = true, verbose_ = true, quiet_ = false;
    int dtr_mode_ = 2;
    std::array<uint8_t, 32> s_{};
    std::string line_;
    std::string last_command_;
    bool got_a_ = false, in_command_ = false;
    std::string last_number_;
    std::vector<std::string> commands_;
    uint64_t epoch_ = 0;          // bumps cancel the timers of a call
    uint64_t last_byte_clock_ = 0;
    uint64_t byte_count_ = 0;
    int plus_count_ = 0;
    uint64_t plus_clock_ = 0;
    std::unique_ptr<TcpLine::Dialing> dialing_;  // a TCP call being made
    std::unique_ptr<FarEnd> far_;
    bool far_open_ = false;       // the host has not hung up
    std::string held_;            // what the host sent, not yet passed on
    bool sender_held_ = false;    // CTS off: the host is not taking what the program sends
    bool line_overflow_ = false;  // the command line outgrew the buffer
    bool saved_rts_ = false, saved_xon_ = false;  // the peer's flow control before the call
    bool ringing_ = false;
    uint64_t ring_epoch_ = 0;
};

}  // namespace pcsim
