// One emulated PC: the processor, the interrupt controller, the timer, the
// keyboard, the display, the BIOS and DOS, run together on one clock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pcsim/cpu.h"
#include "pcsim/settings.h"

namespace pcsim {

class Pic;
class Pit;
class Keyboard;
class Video;
class Dos;

// Where the firmware images live.  The BIOS ROM is segment F000h; each part
// of the BIOS has its own slice of it.  The DOS kernel is loaded into RAM.
namespace rom {
constexpr uint16_t kSegment = 0xF000;
constexpr uint16_t kCoreOffset = 0x0000;      // POST, timer, default handlers, misc services
constexpr uint16_t kVideoOffset = 0x4000;     // int 10h
constexpr uint16_t kKeyboardOffset = 0x6000;  // int 09h, int 16h
}  // namespace rom

class Machine {
public:
    explicit Machine(const Settings& settings = Settings());
    ~Machine();

    const Settings& settings() const { return settings_; }
    Cpu& cpu() { return *cpu_; }
    Pic& pic() { return *pic_; }
    Pit& pit() { return *pit_; }
    Keyboard& keyboard() { return *keyboard_; }
    Video& video() { return *video_; }
    Dos& dos() { return *dos_; }

private:
    Settings settings_;
    std::unique_ptr<Cpu> cpu_;
    std::unique_ptr<Pic> pic_;
    std::unique_ptr<Pit> pit_;
    std::unique_ptr<Video> video_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Dos> dos_;
};

}  // namespace pcsim
