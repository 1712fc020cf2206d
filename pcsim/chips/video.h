// The display adapter (monochrome, CGA or VGA text): its CRT controller and
// status ports and its text memory.  The video BIOS (bios/video_bios.h)
// programs it.
//
// What a test sees is what the adapter displays: the text memory from the
// CRTC's start address, with the CRTC's column and row counts, and the
// cursor where the CRTC puts it.  Rows and columns in this API are 1-based
// (row 1, column 1 is the top left), as the programs count them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pcsim/board.h"
#include "pcsim/settings.h"

namespace pcsim {

struct CursorState {
    int row = 1;          // 1-based, from the CRTC cursor address
    int column = 1;       // 1-based
    uint8_t start = 0;    // CRTC register 0Ah (low five bits: first scan line)
    uint8_t end = 0;      // CRTC register 0Bh (low five bits: last scan line)
    bool visible = true;  // as the adapter shows it (off bit, start past end...)
};

struct ScreenCell {
    uint8_t character = 0;
    uint8_t attribute = 0;
};

// One write into video memory (Settings::record_video_writes): every store
// of the program, and the video BIOS's own character stores (by_bios); the
// clearing of the whole memory by a mode set is not listed.
struct VideoWrite {
    uint32_t address;      // linear
    uint8_t size;          // bytes
    uint32_t value;
    uint64_t clock;        // machine clock
    uint64_t instruction;  // Instructions() at the write
    uint8_t status;        // what the status port (3DAh / 3BAh) read at that moment
    bool by_bios;          // written by the video BIOS (int 10h) rather than by a program
    // Status bit 0: the display was not fetching (horizontal or vertical
    // retrace), the moment a CGA can be written without snow.
    bool InRetrace() const { return (status & 0x01) != 0; }
};

class Video {
public:
    explicit Video(Board& board);

    Adapter adapter() const { return adapter_; }
    uint16_t Segment() const { return adapter_ == Adapter::Monochrome ? 0xB000 : 0xB800; }
    uint16_t CrtcPort() const { return adapter_ == Adapter::Monochrome ? 0x3B4 : 0x3D4; }

    // The displayed text screen.
    int Rows() const;
    int Columns() const;
    std::string RowText(int row) const;                  // the characters, raw bytes
    std::vector<uint8_t> RowAttributes(int row) const;
    ScreenCell Cell(int row, int column) const;
    CursorState Cursor() const;
    // Every displayed row (25, or 50 in 50-row mode) as text, one line each,
    // code page 437 shown as UTF-8, NUL as a space, trailing spaces dropped.
    std::string ScreenDump() const;

    // The status port's value now (bit 0 display disabled / retrace, bit 3
    // vertical retrace).
    uint8_t Status() const;
    uint8_t CrtcRegister(int index) const { return crtc_[index & 0x1F]; }

    const std::vector<VideoWrite>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }

    // --- the registers as the adapter's own ROM sets them (no port
    // protocol, no write protection), and what it needs to know
    void SetCrtcRegister(int index, uint8_t value) { crtc_[index & 0x1F] = value; }
    uint8_t AttributeRegister(int index) const { return attribute_[index & 0x1F]; }
    void SetAttributeRegister(int index, uint8_t value) { attribute_[index & 0x1F] = value; }
    void SetMiscOutput(uint8_t value) { misc_output_ = value; }
    void SetModeControl(uint8_t value) { mode_control_ = value; }
    void SetColourSelect(uint8_t value) { colour_select_ = value; }
    uint32_t MemorySize() const;
    int CharHeight() const;
    // A character the BIOS stored into the text memory (listed in Writes()
    // when the settings record video writes).
    void NoteBiosWrite(uint32_t address, uint8_t size, uint32_t value);

private:
    struct Timing {
        double line_hz;
        int lines;          // per frame
        int visible_lines;
        double active;      // share of a line that shows dots
        int vsync_first, vsync_lines;
    };

    // Hardware.
    uint8_t ReadPort(uint16_t port);
    void WritePort(uint16_t port, uint8_t value);
    uint16_t StartAddress() const;   // in characters
    uint16_t CursorAddress() const;  // in characters
    int RowPitch() const;            // characters from one row to the next
    uint32_t DisplayedAddress(int row, int column) const;  // 0-based, linear


    Board& board_;
    Adapter adapter_;
    Timing timing_;
    double lines_per_clock_;
    uint8_t crtc_[32] = {};
    uint8_t crtc_index_ = 0;
    uint8_t mode_control_ = 0;   // 3B8h / 3D8h
    uint8_t colour_select_ = 0;  // 3D9h
    uint8_t misc_output_ = 0x67; // VGA 3C2h/3CCh
    uint8_t sequencer_[8] = {};
    uint8_t sequencer_index_ = 0;
    uint8_t graphics_[16] = {};
    uint8_t graphics_index_ = 0;
    uint8_t attribute_[32] = {};
    uint8_t attribute_index_ = 0;
    bool attribute_flip_flop_ = false;
    std::vector<VideoWrite> writes_;
};

}  // namespace pcsim
