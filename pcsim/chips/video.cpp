#include "pcsim/chips/video.h"

#include <algorithm>
#include <cmath>

#include "pcsim/code_page_437.h"

namespace pcsim {

Video::Video(Board& board) : board_(board), adapter_(board.settings().adapter)
{
    // Scan timing of each adapter: lines per second, lines per frame, lines
    // with picture, share of a line with picture, vertical sync.
    switch (adapter_) {
    case Adapter::Monochrome: timing_ = {18432.0, 370, 350, 720.0 / 882.0, 354, 16}; break;
    case Adapter::Cga: timing_ = {15699.8, 262, 200, 640.0 / 912.0, 224, 16}; break;
    case Adapter::Vga: timing_ = {31468.5, 449, 400, 720.0 / 900.0, 412, 2}; break;
    }
    lines_per_clock_ = timing_.line_hz / board.ClocksPerSecond();

    // Ports.
    auto read = [this](uint16_t port) { return ReadPort(port); };
    auto write = [this](uint16_t port, uint8_t value) { WritePort(port, value); };
    switch (adapter_) {
    case Adapter::Monochrome: board.MapPorts(0x3B0, 0x3BB, read, write); break;
    case Adapter::Cga: board.MapPorts(0x3D0, 0x3DC, read, write); break;
    case Adapter::Vga:
        board.MapPorts(0x3C0, 0x3CF, read, write);
        board.MapPort(0x3D4, read, write);
        board.MapPort(0x3D5, read, write);
        board.MapPort(0x3DA, read, write);
        break;
    }

    if (board.settings().record_video_writes) {
        uint32_t first = Linear(Segment(), 0);
        board.WatchWrites(first, first + MemorySize() - 1, [this](uint32_t address, int size, uint32_t value) {
            writes_.push_back({address, static_cast<uint8_t>(size), value, board_.Clock(), board_.Instructions(),
                               Status(), false});
        });
    }
}

void Video::NoteBiosWrite(uint32_t address, uint8_t size, uint32_t value)
{
    if (board_.settings().record_video_writes)
        writes_.push_back({address, size, value, board_.Clock(), board_.Instructions(), Status(), true});
}

// --- hardware

uint32_t Video::MemorySize() const
{
    switch (adapter_) {
    case Adapter::Monochrome: return 0x1000;
    case Adapter::Cga: return 0x4000;
    case Adapter::Vga: return 0x8000;
    }
    return 0x4000;
}

uint8_t Video::Status() const
{
    double phase = static_cast<double>(board_.Clock()) * lines_per_clock_;
    double line_number = std::floor(phase);
    double within_line = phase - line_number;
    int line = static_cast<int>(std::fmod(line_number, timing_.lines));
    bool blank = line >= timing_.visible_lines || within_line >= timing_.active;
    bool vsync = line >= timing_.vsync_first && line < timing_.vsync_first + timing_.vsync_lines;
    if (adapter_ == Adapter::Monochrome) return static_cast<uint8_t>(0xF0 | (blank ? 0x01 : 0));
    return static_cast<uint8_t>((blank ? 0x01 : 0) | (vsync ? 0x08 : 0));
}

uint8_t Video::ReadPort(uint16_t port)
{
    if (adapter_ == Adapter::Vga) {
        switch (port) {
        case 0x3D4: return crtc_index_;
        case 0x3D5: return crtc_[crtc_index_ & 0x1F];
        case 0x3DA: attribute_flip_flop_ = false; return Status();
        case 0x3C0: return attribute_index_;
        case 0x3C1: return attribute_[attribute_index_ & 0x1F];
        case 0x3C2: return 0x10;  // input status 0: the monitor sense line
        case 0x3C4: return sequencer_index_;
        case 0x3C5: return sequencer_[sequencer_index_ & 0x07];
        case 0x3CC: return misc_output_;
        case 0x3CE: return graphics_index_;
        case 0x3CF: return graphics_[graphics_index_ & 0x0F];
        default: return 0xFF;
        }
    }
    // The 6845 of the monochrome and colour adapters: the index and data
    // ports repeat over the first eight addresses; only the cursor address
    // and the light pen registers can be read back.
    uint16_t base = adapter_ == Adapter::Monochrome ? 0x3B0 : 0x3D0;
    int offset = port - base;
    if (offset < 8) {
        if ((offset & 1) == 0) return 0xFF;
        int index = crtc_index_ & 0x1F;
        return (index >= 0x0E && index <= 0x11) ? crtc_[index] : 0x00;
    }
    if (offset == 0x0A) return Status();
    return 0xFF;
}

void Video::WritePort(uint16_t port, uint8_t value)
{
    if (adapter_ == Adapter::Vga) {
        switch (port) {
        case 0x3D4: crtc_index_ = value; return;
        case 0x3D5: {
            int index = crtc_index_ & 0x1F;
            // Register 11h bit 7 protects registers 0-7 (but the line compare
            // bit of the overflow register).
            if ((crtc_[0x11] & 0x80) && index <= 7) {
                if (index == 7) crtc_[7] = static_cast<uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
                return;
            }
            crtc_[index] = value;
            return;
        }
        case 0x3C0:
            if (!attribute_flip_flop_) attribute_index_ = value;
            else attribute_[attribute_index_ & 0x1F] = value;
            attribute_flip_flop_ = !attribute_flip_flop_;
            return;
        case 0x3C2: misc_output_ = value; return;
        case 0x3C4: sequencer_index_ = value; return;
        case 0x3C5: sequencer_[sequencer_index_ & 0x07] = value; return;
        case 0x3CE: graphics_index_ = value; return;
        case 0x3CF: graphics_[graphics_index_ & 0x0F] = value; return;
        default: return;
        }
    }
    uint16_t base = adapter_ == Adapter::Monochrome ? 0x3B0 : 0x3D0;
    int offset = port - base;
    if (offset < 8) {
        if ((offset & 1) == 0) crtc_index_ = static_cast<uint8_t>(value & 0x1F);
        else if (crtc_index_ < 0x10) crtc_[crtc_index_] = value;  // 10h-11h: light pen, read only
        return;
    }
    if (offset == 0x08) mode_control_ = value;
    if (offset == 0x09 && adapter_ == Adapter::Cga) colour_select_ = value;
}

uint16_t Video::StartAddress() const { return static_cast<uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]); }
uint16_t Video::CursorAddress() const { return static_cast<uint16_t>((crtc_[0x0E] << 8) | crtc_[0x0F]); }
int Video::CharHeight() const { return (crtc_[0x09] & 0x1F) + 1; }

int Video::Columns() const
{
    return adapter_ == Adapter::Vga ? crtc_[0x01] + 1 : crtc_[0x01];
}

int Video::RowPitch() const
{
    // The VGA's offset register counts words of two characters per row.
    return adapter_ == Adapter::Vga ? crtc_[0x13] * 2 : crtc_[0x01];
}

int Video::Rows() const
{
    if (adapter_ != Adapter::Vga) return crtc_[0x06];
    int display_end = crtc_[0x12] | ((crtc_[0x07] & 0x02) << 7) | ((crtc_[0x07] & 0x40) << 3);
    return (display_end + 1) / CharHeight();
}

uint32_t Video::DisplayedAddress(int row, int column) const
{
    uint32_t characters = static_cast<uint32_t>(StartAddress() + row * RowPitch() + column);
    return Linear(Segment(), 0) + (characters * 2) % MemorySize();
}

ScreenCell Video::Cell(int row, int column) const
{
    uint32_t address = DisplayedAddress(row - 1, column - 1);
    return {board_.Read8(address), board_.Read8(address + 1)};
}

std::string Video::RowText(int row) const
{
    std::string text;
    for (int column = 1; column <= Columns(); ++column) text.push_back(static_cast<char>(Cell(row, column).character));
    return text;
}

std::vector<uint8_t> Video::RowAttributes(int row) const
{
    std::vector<uint8_t> attributes;
    for (int column = 1; column <= Columns(); ++column) attributes.push_back(Cell(row, column).attribute);
    return attributes;
}

CursorState Video::Cursor() const
{
    CursorState cursor;
    int pitch = RowPitch() > 0 ? RowPitch() : 80;
    uint32_t size_in_characters = MemorySize() / 2;
    uint32_t relative = (CursorAddress() + size_in_characters - StartAddress() % size_in_characters) % size_in_characters;
    int row = static_cast<int>(relative / pitch);
    int column = static_cast<int>(relative % pitch);
    cursor.row = row + 1;
    cursor.column = column + 1;
    cursor.start = crtc_[0x0A];
    cursor.end = crtc_[0x0B];
    int start = crtc_[0x0A] & 0x1F, end = crtc_[0x0B] & 0x1F, last = CharHeight() - 1;
    bool shown;
    if (adapter_ == Adapter::Vga) {
        // Bit 5 turns the cursor off; a start past the end shows nothing.
        shown = !(crtc_[0x0A] & 0x20) && start <= end && start <= last;
    } else {
        // The 6845: bits 5-6 = 01 is "no cursor"; a start past the end
        // wraps round the character cell (a two-part cursor).
        shown = (crtc_[0x0A] & 0x60) != 0x20 && (start <= end ? start <= last : true);
    }
    cursor.visible = shown && row < Rows() && column < Columns();
    return cursor;
}

std::string Video::ScreenDump() const
{
    std::string dump;
    for (int row = 1; row <= Rows(); ++row) {
        std::string text = RowText(row);
        size_t length = text.size();
        while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == 0)) --length;
        for (size_t i = 0; i < length; ++i) {
            uint8_t c = static_cast<uint8_t>(text[i]);
            dump += c == 0 ? std::string(" ") : CodePage437ToUtf8(c);
        }
        dump += '\n';
    }
    return dump;
}

}  // namespace pcsim
