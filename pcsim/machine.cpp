#include "pcsim/machine.h"

#include <cstdio>
#include <stdexcept>

#include "pcsim/bios/core_bios.h"
#include "pcsim/bios/keyboard_bios.h"
#include "pcsim/bios/video_bios.h"
#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/pic.h"
#include "pcsim/chips/pit.h"
#include "pcsim/chips/uart.h"
#include "pcsim/chips/video.h"
#include "pcsim/dos/dos.h"
#include "pcsim/line/device_script.h"
#include "pcsim/line/serial_peer.h"

namespace pcsim {
namespace {

std::string Where(Cpu& cpu)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", cpu.Get(Reg::CS), cpu.Get(Reg::IP));
    return text;
}

constexpr size_t kPortTrafficLimit = 1u << 20;

}  // namespace

Machine::Machine(const Settings& settings) : settings_(settings)
{
    if (settings_.instructions_per_tick == 0) settings_.instructions_per_tick = 1;
    cpu_ = std::make_unique<Cpu>();
    board_ = std::make_unique<Board>(*cpu_, settings_);
    Cpu& cpu = *cpu_;

    // The chips on the board, each mapping its own ports.
    pic_ = std::make_unique<Pic>(*board_, 0x20);
    pic2_ = std::make_unique<Pic>(*board_, 0xA0);
    board_->ConnectInterruptControllers(*pic_, *pic2_);
    pit_ = std::make_unique<Pit>(*board_);
    // The probe port: an unused port on a PC, where test programs mark
    // points of interest.
    cpu.MapPort(0xE0, nullptr, [this](uint16_t, uint8_t v) { marks_.push_back({v, cpu_->Instructions(), cpu_->Clock()}); });
    if (settings_.record_port_traffic) {
        cpu.SetPortObserver([this](uint16_t port, uint8_t value, bool write) {
            if (port == 0x3DA || port == 0x3BA) return;  // the video status port is polled without end
            if (port_traffic_.size() < kPortTrafficLimit)
                port_traffic_.push_back({cpu_->Instructions(), port, value, write, cpu_->Clock()});
        });
    }

    pic_->SetChangeHandler([this] { cpu_->SetAttention(true); });
    // The slave's interrupt output is the master's IRQ 2 input.
    pic2_->SetChangeHandler([this] {
        if (pic2_->Deliverable()) pic_->Raise(2);
        else pic_->Lower(2);
    });
    // The keyboard controller learns of the acknowledge pulse on port 61h
    // bit 7.
    pit_->SetAcknowledgeHandler([this] {
        if (keyboard_) keyboard_->AcknowledgePulse();
    });
    cpu.SetAttentionCheck([this] { return NeedsAttention(); });

    // POST's core first: it fills the vector table and clears the BIOS data
    // area that the other parts then fill in.
    bios_ = std::make_unique<CoreBios>(cpu, *board_, [this](RunResult::Kind kind, const std::string& message) { Fail(kind, message); });
    // A UART at each COM base address: IRQ 4 for 3F8h and 3E8h, IRQ 3 for
    // 2F8h and 2E8h (other addresses: COM1/COM3 on 4, COM2/COM4 on 3).
    for (int i = 0; i < 4; ++i) {
        uint16_t base = settings_.com_ports[i];
        if (!base) continue;
        int irq = base == 0x3F8 || base == 0x3E8 ? 4 : base == 0x2F8 || base == 0x2E8 ? 3 : (i % 2 == 0 ? 4 : 3);
        serial_[i] = std::make_unique<Uart>(*board_, i, base, irq);
        PlugInSerialPeer(i);
    }
    video_ = std::make_unique<Video>(*board_);
    video_bios_ = std::make_unique<VideoBios>(cpu, *video_, *board_);
    keyboard_ = std::make_unique<Keyboard>(*board_);
    keyboard_bios_ = std::make_unique<KeyboardBios>(cpu, *board_);
    dos_ = std::make_unique<Dos>(cpu, settings_);
}

Machine::~Machine() = default;

// What sits on the far end of each line is the settings' choice: a
// scriptable device with DSR and CTS on, the built-in modem, or no cable;
// then the device is set up as the settings ask.
void Machine::PlugInSerialPeer(int index)
{
    const std::string name = "COM" + std::to_string(index + 1);
    peers_[index] = std::make_unique<SerialPeer>(*board_, *serial_[index]);
    SerialPeer& peer = *peers_[index];
    switch (settings_.serial_peers[index]) {
    case Settings::SerialPeerKind::Device:
        peer.SetLines(true, true, false, false);
        break;
    case Settings::SerialPeerKind::Modem:
        peer.UseModem(settings_.modem);
        break;
    case Settings::SerialPeerKind::Nothing:
        peer.SetLines(false, false, false, false);
        break;
    }
    const Settings::SerialDevice& device = settings_.serial_devices[index];
    for (const auto& text : device.scripts) {
        DeviceScript script;
        std::string why;
        if (!script.Parse(text, &why)) throw std::invalid_argument(name + " script: " + why);
        script.RunOn(peer);
    }
    for (const auto& rule : device.replies) {
        std::string trigger, answer, why;
        if (!ParseReplyRule(rule, &trigger, &answer, &why)) throw std::invalid_argument(name + " reply: " + why);
        peer.Reply(trigger, answer);
    }
    if (!device.line.empty()) {
        double baud = 0;
        uint8_t format = 0;
        if (ParseLineFormat(device.line, &baud, &format)) peer.SetLineFormat(baud, format);
        else peer.FollowUart();
    }
    if (!device.flow.empty()) {
        peer.HonourRts(device.flow.find("rts") != std::string::npos);
        peer.HonourXonXoff(device.flow.find("xon") != std::string::npos);
    }
    serial_[index]->Attach(&peer);
}

uint16_t Machine::CoreEntry(int index) const
{
    return bios_->Entry(index);
}

FarPointer Machine::Vector(uint8_t number) const
{
    return ReadVector(*cpu_, number);
}

void Machine::Fail(RunResult::Kind kind, const std::string& message)
{
    if (!failed_) {
        failed_ = true;
        failure_.kind = kind;
        failure_.message = message;
    }
    cpu_->RequestStop();
}

bool Machine::NeedsAttention()
{
    if (board_->Rescheduled()) return true;
    if (pic_->Deliverable()) return cpu_->Flag(flag::IF);  // keep asking until IF allows it
    cpu_->SetAttention(false);
    return false;
}

uint64_t Machine::NextEventClock() const
{
    uint64_t next = pit_->NextIrq0Clock();
    uint64_t scheduled = board_->NextScheduled();
    if (scheduled < next) next = scheduled;
    return next;
}

void Machine::RunDueEvents()
{
    for (;;) {
        uint64_t now = cpu_->Clock();
        if (pit_->NextIrq0Clock() <= now) {
            pit_->Advance();
            continue;
        }
        if (board_->RunOneDue(now)) continue;
        break;
    }
}

bool Machine::TryDeliverInterrupt()
{
    if (!cpu_->Flag(flag::IF) || !pic_->Deliverable()) return false;
    if (!halted_ && cpu_->InInterruptShadow()) return false;
    uint8_t vector = pic_->Acknowledge();
    if (vector == pic_->VectorBase() + 2) {
        // The cascade: the slave gives the vector.
        vector = pic2_->Acknowledge();
        if (!pic2_->Deliverable()) pic_->Lower(2);
    }
    cpu_->EnterInterrupt(vector);
    return true;
}

RunResult Machine::Run()
{
    return Loop(UINT64_MAX, nullptr);
}

RunResult Machine::RunTicks(uint32_t ticks)
{
    return Loop(cpu_->Clock() + static_cast<uint64_t>(ticks) * settings_.instructions_per_tick, nullptr);
}

RunResult Machine::RunToClock(uint64_t clock)
{
    return Loop(clock, nullptr);
}

RunResult Machine::RunUntil(const std::function<bool()>& done)
{
    return Loop(UINT64_MAX, &done);
}

RunResult Machine::Loop(uint64_t end_clock, const std::function<bool()>* done)
{
    auto result = [](RunResult::Kind kind, std::string message) {
        RunResult r;
        r.kind = kind;
        r.message = std::move(message);
        return r;
    };
    const uint64_t tick_limit_clock =
        settings_.tick_limit ? static_cast<uint64_t>(settings_.tick_limit) * settings_.instructions_per_tick : UINT64_MAX;
    for (;;) {
        if (failed_) {
            failed_ = false;
            return failure_;
        }
        if (settings_.instruction_limit && cpu_->Instructions() >= settings_.instruction_limit)
            return result(RunResult::Kind::InstructionLimit,
                          "the run passed the instruction limit of " + std::to_string(settings_.instruction_limit) +
                              " instructions (at " + Where(*cpu_) + ")");
        if (cpu_->Clock() >= tick_limit_clock)
            return result(RunResult::Kind::TickLimit, "the run passed the tick limit of " +
                                                          std::to_string(settings_.tick_limit) + " ticks (at " +
                                                          Where(*cpu_) + ")");
        RunDueEvents();
        if (done && (*done)()) return result(RunResult::Kind::Elapsed, "");
        if (cpu_->Clock() >= end_clock) return result(RunResult::Kind::Elapsed, "");
        if (TryDeliverInterrupt()) halted_ = false;

        uint64_t until = NextEventClock();
        if (end_clock < until) until = end_clock;
        if (tick_limit_clock < until) until = tick_limit_clock;
        if (done) {
            uint64_t next_tick = (cpu_->Clock() / settings_.instructions_per_tick + 1) * settings_.instructions_per_tick;
            if (next_tick < until) until = next_tick;
        }

        if (halted_) {
            // Waiting in HLT: nothing runs until an interrupt is taken.
            bool can_wake = board_->HasScheduled() || pic_->Deliverable() ||
                            (pit_->NextIrq0Clock() != UINT64_MAX && !(pic_->Imr() & 1));
            if (!can_wake)
                return result(RunResult::Kind::Halted,
                              "the processor halted at " + Where(*cpu_) + " with every interrupt that could end it masked");
            if (until == UINT64_MAX) until = cpu_->Clock() + settings_.instructions_per_tick;
            cpu_->Idle(until - cpu_->Clock());
            continue;
        }

        uint64_t budget = until > cpu_->Clock() ? until - cpu_->Clock() : 1;
        if (settings_.instruction_limit) {
            uint64_t left = settings_.instruction_limit - cpu_->Instructions();
            if (left < budget) budget = left;
        }
        board_->ClearRescheduled();
        StopReason reason = cpu_->Run(budget);
        switch (reason) {
        case StopReason::Budget:
        case StopReason::Event:
            break;
        case StopReason::Halted:
            if (!cpu_->Flag(flag::IF))
                return result(RunResult::Kind::Halted,
                              "the processor halted with interrupts disabled at " + Where(*cpu_));
            halted_ = true;
            break;
        case StopReason::Stopped:
            if (failed_) {
                failed_ = false;
                return failure_;
            }
            return result(RunResult::Kind::Finished, "");
        case StopReason::Fault:
            return result(RunResult::Kind::Fault, "the processor stopped: " + cpu_->FaultText());
        }
    }
}

}  // namespace pcsim
