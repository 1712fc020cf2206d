#include "pcsim/bios/video_bios.h"

#include <algorithm>
#include <vector>

#include "pcsim/chips/video.h"

extern "C" const unsigned char firmware_bios_video[], firmware_bios_video_end[];

namespace pcsim {
namespace {

constexpr uint32_t kBda = 0x400;

// BIOS data area (segment 0040h).
constexpr uint16_t kMode = 0x49, kColumns = 0x4A, kRegenLength = 0x4C, kPageStart = 0x4E,
                   kCursorPositions = 0x50, kCursorShape = 0x60, kActivePage = 0x62, kCrtPort = 0x63,
                   kModeSelect = 0x65, kPalette = 0x66, kRowsLess1 = 0x84, kCharHeight = 0x85,
                   kVideoInfo = 0x87, kVideoSwitches = 0x88, kVgaFlags = 0x89, kDisplayCombination = 0x8A;

// CRTC registers 00h-18h of the VGA for its text modes and the colour
// adapter's graphics modes.
constexpr uint8_t kVgaText80[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                                    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kVgaText40[25] = {0x2D, 0x27, 0x28, 0x90, 0x2B, 0xA0, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                                    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kVgaGraphics40[25] = {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xA2, 0xFF};
constexpr uint8_t kVgaGraphics80[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xC2, 0xFF};

// Per mode 0-7: regen length, columns, mode select register.
constexpr uint16_t kModeRegenLength[8] = {0x0800, 0x0800, 0x1000, 0x1000, 0x4000, 0x4000, 0x4000, 0x1000};
constexpr uint8_t kModeColumns[8] = {40, 40, 80, 80, 40, 40, 80, 80};
constexpr uint8_t kModeSelectValue[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

}  // namespace

VideoBios::VideoBios(Cpu& cpu, Video& video, const Board& board)
    : cpu_(cpu),
      video_(video),
      adapter_(video_.adapter()),
      rom_(cpu_, rom::kVideoOffset, firmware_bios_video, firmware_bios_video_end)
{
    const Settings& settings = board.settings();
    bell_entry_ = rom_.Entry(VIDEO_ENTRY_BELL);
    rom_.SetVector(0x10, VIDEO_ENTRY_INT10);
    rom_.SetVector(0x1D, VIDEO_ENTRY_PARAMETERS);
    // The bell: 896 Hz for 31/64 second (the loop takes one instruction time
    // per round).
    double clocks_per_second = board.ClocksPerSecond();
    cpu_.Write32(Linear(rom::kSegment, rom_.Entry(VIDEO_ENTRY_BEEP_LENGTH)),
                 std::max<uint32_t>(1, static_cast<uint32_t>(clocks_per_second * 31 / 64)));
    cpu_.SetTrap(TRAP_VIDEO_INT10, [this] { Int10(); });

    // POST's mode set.
    if (adapter_ == Adapter::Monochrome) {
        SetMode(7, true);
    } else {
        SetMode(3, true);
        if (adapter_ == Adapter::Vga && settings.vga_rows == 50) LoadFont(8);
    }
}

uint8_t VideoBios::Bda8(uint16_t offset) const { return cpu_.Read8(kBda + offset); }
uint16_t VideoBios::Bda16(uint16_t offset) const { return cpu_.Read16(kBda + offset); }
void VideoBios::SetBda8(uint16_t offset, uint8_t value) { cpu_.Write8(kBda + offset, value); }
void VideoBios::SetBda16(uint16_t offset, uint16_t value) { cpu_.Write16(kBda + offset, value); }

int VideoBios::BiosRows() const
{
    return adapter_ == Adapter::Vga ? Bda8(kRowsLess1) + 1 : 25;
}

uint32_t VideoBios::PageBase(uint8_t page) const
{
    return Linear(video_.Segment(), 0) + static_cast<uint32_t>(page) * Bda16(kRegenLength) % video_.MemorySize();
}

uint32_t VideoBios::CellAddress(uint8_t page, int row, int column) const
{
    uint32_t start = static_cast<uint32_t>(page) * Bda16(kRegenLength);
    uint32_t cell = static_cast<uint32_t>(row * Bda16(kColumns) + column) * 2;
    return Linear(video_.Segment(), 0) + (start + cell) % video_.MemorySize();
}

void VideoBios::BiosWrite16(uint32_t address, uint16_t value)
{
    cpu_.Write16(address, value);
    video_.NoteBiosWrite(address, 2, value);
}

void VideoBios::BiosWrite8(uint32_t address, uint8_t value)
{
    cpu_.Write8(address, value);
    video_.NoteBiosWrite(address, 1, value);
}

void VideoBios::SetMode(uint8_t mode, bool clear)
{
    Cpu& cpu = cpu_;
    if (adapter_ == Adapter::Monochrome) {
        mode = 7;  // the monochrome adapter has one mode, whatever was asked
    } else if (mode > 6) {
        return;
    }

    // The CRT controller.
    for (int i = 0; i < 32; ++i) video_.SetCrtcRegister(i, 0);
    if (adapter_ == Adapter::Vga) {
        const uint8_t* table = mode <= 1 ? kVgaText40 : mode <= 3 ? kVgaText80 : mode == 6 ? kVgaGraphics80 : kVgaGraphics40;
        for (int i = 0; i < 25; ++i) video_.SetCrtcRegister(i, table[i]);
        video_.SetAttributeRegister(0x10, IsTextMode(mode) ? 0x0C : 0x01);
        video_.SetMiscOutput(0x67);
    } else {
        // From the parameter table that interrupt 1Dh points at.
        uint32_t table = ReadVector(cpu, 0x1D).Linear();
        int set = mode == 7 ? 3 : mode <= 1 ? 0 : mode <= 3 ? 1 : 2;
        for (int i = 0; i < 16; ++i) video_.SetCrtcRegister(i, cpu.Read8(table + set * 16 + i));
        video_.SetModeControl(kModeSelectValue[mode]);
        video_.SetColourSelect(mode == 6 ? 0x3F : 0x30);
    }

    // The BIOS data area.
    SetBda8(kMode, mode);
    SetBda16(kColumns, kModeColumns[mode]);
    SetBda16(kRegenLength, kModeRegenLength[mode]);
    SetBda16(kPageStart, 0);
    for (int page = 0; page < 8; ++page) SetBda16(static_cast<uint16_t>(kCursorPositions + 2 * page), 0);
    SetBda8(kActivePage, 0);
    SetBda16(kCrtPort, video_.CrtcPort());
    SetBda8(kModeSelect, kModeSelectValue[mode]);
    SetBda8(kPalette, mode == 6 ? 0x3F : 0x30);
    if (adapter_ == Adapter::Vga) {
        SetBda8(kRowsLess1, 24);
        SetBda16(kCharHeight, IsTextMode(mode) ? 16 : 8);
        SetBda8(kVideoInfo, static_cast<uint8_t>(0x60 | (clear ? 0 : 0x80)));  // 256 KB, colour
        SetBda8(kVideoSwitches, 0x09);
        SetBda8(kVgaFlags, 0x11);            // VGA active, 400 scan lines
        SetBda8(kDisplayCombination, 0x0B);
    }

    // Memory.
    if (clear) {
        std::vector<uint8_t> blank(video_.MemorySize(), 0);
        if (IsTextMode(mode))
            for (size_t i = 0; i < blank.size(); i += 2) blank[i] = 0x20, blank[i + 1] = 0x07;
        cpu.WriteBlock(Linear(video_.Segment(), 0), blank.data(), static_cast<uint32_t>(blank.size()));
    }

    if (IsTextMode(mode)) SetCursorShape(mode == 7 ? 0x0B0C : 0x0607);
    UpdateCrtcCursor();
}

void VideoBios::LoadFont(int height)
{
    // The VGA's text mode with another character height: as many rows as fit
    // on its 400 scan lines.
    if (adapter_ != Adapter::Vga || !IsTextMode(Bda8(kMode))) return;
    int rows = 400 / height;
    int display_end = rows * height - 1;
    video_.SetCrtcRegister(0x09, static_cast<uint8_t>((video_.CrtcRegister(0x09) & 0xE0) | (height - 1)));
    video_.SetCrtcRegister(0x12, static_cast<uint8_t>(display_end));
    video_.SetCrtcRegister(0x07, static_cast<uint8_t>((video_.CrtcRegister(0x07) & ~0x42) | ((display_end >> 7) & 0x02) | ((display_end >> 3) & 0x40)));
    video_.SetCrtcRegister(0x14, static_cast<uint8_t>(height - 1));
    SetBda8(kRowsLess1, static_cast<uint8_t>(rows - 1));
    SetBda16(kCharHeight, static_cast<uint16_t>(height));
    uint32_t length = static_cast<uint32_t>(rows * Bda16(kColumns) * 2);
    SetBda16(kRegenLength, static_cast<uint16_t>((length + 255) & ~255u));
    SetCursorShape(0x0607);
    UpdateCrtcCursor();
}

void VideoBios::SetCursorShape(uint16_t shape)
{
    SetBda16(kCursorShape, shape);
    uint8_t start = static_cast<uint8_t>(shape >> 8);
    uint8_t end = static_cast<uint8_t>(shape);
    int height = video_.CharHeight();
    // The VGA BIOS maps the eight-line shapes programs know from the colour
    // adapter onto its taller characters: lines of the lower half stay at
    // the bottom (06h-07h, the underline, becomes 0Dh-0Eh).
    if (adapter_ == Adapter::Vga && height > 8 && !(Bda8(kVideoInfo) & 0x01) && (start & 0x60) != 0x20 &&
        (start & 0x1F) <= 7 && (end & 0x1F) <= 7) {
        auto map = [height](uint8_t line) { return static_cast<uint8_t>(line >= 4 ? line + height - 9 : line); };
        start = static_cast<uint8_t>((start & 0x60) | map(start & 0x1F));
        end = map(end & 0x1F);
    }
    video_.SetCrtcRegister(0x0A, start);
    video_.SetCrtcRegister(0x0B, end);
}

void VideoBios::UpdateCrtcCursor()
{
    uint8_t page = Bda8(kActivePage);
    uint16_t position = Bda16(static_cast<uint16_t>(kCursorPositions + 2 * (page & 7)));
    uint32_t address = Bda16(kPageStart) / 2u + (position >> 8) * Bda16(kColumns) + (position & 0xFF);
    video_.SetCrtcRegister(0x0E, static_cast<uint8_t>(address >> 8));
    video_.SetCrtcRegister(0x0F, static_cast<uint8_t>(address));
}

void VideoBios::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column)
{
    page &= 7;
    SetBda16(static_cast<uint16_t>(kCursorPositions + 2 * page), static_cast<uint16_t>((row << 8) | column));
    if (page == Bda8(kActivePage)) UpdateCrtcCursor();
}

void VideoBios::SetActivePage(uint8_t page)
{
    uint8_t mode = Bda8(kMode);
    int pages = adapter_ == Adapter::Monochrome ? 1 : mode <= 1 ? 8 : mode <= 3 ? (adapter_ == Adapter::Vga ? 8 : 4) : 1;
    if (page >= pages) return;
    SetBda8(kActivePage, page);
    uint16_t start = static_cast<uint16_t>(page * Bda16(kRegenLength));
    SetBda16(kPageStart, start);
    video_.SetCrtcRegister(0x0C, static_cast<uint8_t>((start / 2) >> 8));
    video_.SetCrtcRegister(0x0D, static_cast<uint8_t>(start / 2));
    UpdateCrtcCursor();
}

void VideoBios::Scroll(bool up, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right)
{
    Cpu& cpu = cpu_;
    int columns = Bda16(kColumns);
    int rows = BiosRows();
    if (right >= columns) right = static_cast<uint8_t>(columns - 1);
    if (bottom >= rows) bottom = static_cast<uint8_t>(rows - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
    uint32_t base = Linear(video_.Segment(), 0);
    uint32_t page = Bda16(kPageStart);
    auto cell = [&](int row, int column) { return base + (page + static_cast<uint32_t>(row * columns + column) * 2) % video_.MemorySize(); };
    for (int i = 0; i < height - lines; ++i) {
        int to = up ? top + i : bottom - i;
        int from = up ? to + lines : to - lines;
        for (int column = left; column <= right; ++column) BiosWrite16(cell(to, column), cpu.Read16(cell(from, column)));
    }
    for (int i = 0; i < lines; ++i) {
        int row = up ? bottom - i : top + i;
        for (int column = left; column <= right; ++column)
            BiosWrite16(cell(row, column), static_cast<uint16_t>((attribute << 8) | 0x20));
    }
}

bool VideoBios::Teletype(uint8_t character)
{
    Cpu& cpu = cpu_;
    uint8_t page = Bda8(kActivePage);
    uint16_t position = Bda16(static_cast<uint16_t>(kCursorPositions + 2 * page));
    int row = position >> 8, column = position & 0xFF;
    int columns = Bda16(kColumns);
    int last_row = BiosRows() - 1;
    bool newline = false;
    switch (character) {
    case 0x07: return true;
    case 0x08: if (column > 0) --column; break;
    case 0x0D: column = 0; break;
    case 0x0A: newline = true; break;
    default:
        BiosWrite8(CellAddress(page, row, column), character);
        if (++column >= columns) {
            column = 0;
            newline = true;
        }
        break;
    }
    if (newline) {
        if (row < last_row) {
            ++row;
        } else {
            // The new line takes the attribute of the cell the cursor is on.
            uint8_t attribute = cpu.Read8(CellAddress(page, row, column) + 1);
            if (!IsTextMode(Bda8(kMode))) attribute = 0;
            Scroll(true, 1, attribute, 0, 0, static_cast<uint8_t>(last_row), static_cast<uint8_t>(columns - 1));
        }
    }
    SetCursorPosition(page, static_cast<uint8_t>(row), static_cast<uint8_t>(column));
    return false;
}

void VideoBios::WriteString()
{
    // AH=13h: AL bit 0 moves the cursor, bit 1 the string holds attributes;
    // BH page, BL attribute, CX length, DH/DL position, ES:BP the string.
    Cpu& cpu = cpu_;
    uint8_t how = cpu.GetLow(Reg::AX);
    uint8_t page = static_cast<uint8_t>(cpu.GetHigh(Reg::BX) & 7);
    uint8_t attribute = cpu.GetLow(Reg::BX);
    uint16_t count = cpu.Get(Reg::CX);
    uint16_t segment = cpu.Get(Reg::ES), offset = cpu.Get(Reg::BP);
    uint16_t saved = Bda16(static_cast<uint16_t>(kCursorPositions + 2 * page));
    uint8_t saved_active = Bda8(kActivePage);
    // Characters go through the teletype logic on the page asked for.
    SetBda8(kActivePage, page);
    SetBda16(kPageStart, static_cast<uint16_t>(page * Bda16(kRegenLength)));
    SetCursorPosition(page, cpu.GetHigh(Reg::DX), cpu.GetLow(Reg::DX));
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t character = cpu.Read8(Linear(segment, offset++));
        uint8_t cell_attribute = attribute;
        if (how & 2) cell_attribute = cpu.Read8(Linear(segment, offset++));
        if (character == 0x07 || character == 0x08 || character == 0x0A || character == 0x0D) {
            Teletype(character);
            continue;
        }
        uint16_t position = Bda16(static_cast<uint16_t>(kCursorPositions + 2 * page));
        BiosWrite8(CellAddress(page, position >> 8, position & 0xFF) + 1, cell_attribute);
        Teletype(character);
    }
    SetBda8(kActivePage, saved_active);
    SetBda16(kPageStart, static_cast<uint16_t>(saved_active * Bda16(kRegenLength)));
    if (!(how & 1)) SetBda16(static_cast<uint16_t>(kCursorPositions + 2 * page), saved);
    UpdateCrtcCursor();
}

void VideoBios::Int10()
{
    Cpu& cpu = cpu_;
    uint8_t function = cpu.GetHigh(Reg::AX);
    uint8_t al = cpu.GetLow(Reg::AX);
    switch (function) {
    case 0x00:
        // EGA and VGA keep the screen when bit 7 is set; the older adapters
        // know no such bit.
        if (adapter_ == Adapter::Vga) SetMode(al & 0x7F, !(al & 0x80));
        else SetMode(al, true);
        break;
    case 0x01:
        SetCursorShape(cpu.Get(Reg::CX));
        break;
    case 0x02:
        SetCursorPosition(cpu.GetHigh(Reg::BX), cpu.GetHigh(Reg::DX), cpu.GetLow(Reg::DX));
        break;
    case 0x03:
        cpu.Set(Reg::DX, Bda16(static_cast<uint16_t>(kCursorPositions + 2 * (cpu.GetHigh(Reg::BX) & 7))));
        cpu.Set(Reg::CX, Bda16(kCursorShape));
        break;
    case 0x04:  // light pen: not triggered
        cpu.SetHigh(Reg::AX, 0);
        break;
    case 0x05:
        SetActivePage(al);
        break;
    case 0x06:
    case 0x07:
        Scroll(function == 0x06, al, cpu.GetHigh(Reg::BX), cpu.GetHigh(Reg::CX), cpu.GetLow(Reg::CX),
               cpu.GetHigh(Reg::DX), cpu.GetLow(Reg::DX));
        break;
    case 0x08: {
        uint8_t page = cpu.GetHigh(Reg::BX) & 7;
        uint16_t position = Bda16(static_cast<uint16_t>(kCursorPositions + 2 * page));
        cpu.Set(Reg::AX, cpu.Read16(CellAddress(page, position >> 8, position & 0xFF)));
        break;
    }
    case 0x09:
    case 0x0A: {
        uint8_t page = cpu.GetHigh(Reg::BX) & 7;
        uint16_t position = Bda16(static_cast<uint16_t>(kCursorPositions + 2 * page));
        uint32_t base = Linear(video_.Segment(), 0);
        uint32_t offset = PageBase(page) - base + static_cast<uint32_t>((position >> 8) * Bda16(kColumns) + (position & 0xFF)) * 2;
        for (uint16_t i = 0; i < cpu.Get(Reg::CX) && offset < video_.MemorySize(); ++i, offset += 2) {
            if (function == 0x09) BiosWrite16(base + offset, static_cast<uint16_t>((cpu.GetLow(Reg::BX) << 8) | al));
            else BiosWrite8(base + offset, al);
        }
        break;
    }
    case 0x0B:
        // The colour adapter's palette: BH=0 background/border, BH=1 palette.
        if (adapter_ != Adapter::Monochrome) {
            uint8_t palette = Bda8(kPalette);
            if (cpu.GetHigh(Reg::BX) == 0) palette = static_cast<uint8_t>((palette & 0xE0) | (cpu.GetLow(Reg::BX) & 0x1F));
            else palette = static_cast<uint8_t>((palette & 0xDF) | ((cpu.GetLow(Reg::BX) & 1) << 5));
            SetBda8(kPalette, palette);
            video_.SetColourSelect(palette);
        }
        break;
    case 0x0E:
        if (Teletype(al)) cpu.Set32(Reg::IP, bell_entry_);
        break;
    case 0x0F: {
        uint8_t mode = Bda8(kMode);
        if (adapter_ == Adapter::Vga) mode = static_cast<uint8_t>(mode | (Bda8(kVideoInfo) & 0x80));
        cpu.Set(Reg::AX, static_cast<uint16_t>((Bda16(kColumns) << 8) | mode));
        cpu.SetHigh(Reg::BX, Bda8(kActivePage));
        break;
    }
    case 0x10:
        // VGA: 03h switches bit 7 of the attribute between blinking (BL=1)
        // and bright background (BL=0).
        if (adapter_ == Adapter::Vga && al == 0x03) {
            bool blink = cpu.GetLow(Reg::BX) != 0;
            video_.SetAttributeRegister(0x10, static_cast<uint8_t>((video_.AttributeRegister(0x10) & ~0x08) | (blink ? 0x08 : 0)));
            SetBda8(kModeSelect, static_cast<uint8_t>((Bda8(kModeSelect) & ~0x20) | (blink ? 0x20 : 0)));
        }
        break;
    case 0x11:
        // VGA character generator: the ROM fonts of 14, 8 and 16 lines, and
        // the font information.
        if (adapter_ == Adapter::Vga) {
            switch (al) {
            case 0x01: case 0x11: LoadFont(14); break;
            case 0x02: case 0x12: LoadFont(8); break;
            case 0x04: case 0x14: LoadFont(16); break;
            case 0x30:
                cpu.Set(Reg::CX, Bda16(kCharHeight));
                cpu.SetLow(Reg::DX, Bda8(kRowsLess1));
                break;
            default: break;
            }
        }
        break;
    case 0x12:
        // Alternate select, BL=10h: the EGA/VGA configuration.  Adapters
        // without an EGA BIOS leave the registers as they were.
        if (adapter_ == Adapter::Vga && cpu.GetLow(Reg::BX) == 0x10) {
            cpu.Set(Reg::BX, 0x0003);  // BH=0 colour, BL=3 256 KB
            cpu.Set(Reg::CX, 0x0009);  // no feature bits, switches 1001b
        }
        break;
    case 0x13:
        WriteString();
        break;
    case 0x1A:
        // Display combination code: VGA with a colour display.
        if (adapter_ == Adapter::Vga && al == 0x00) {
            cpu.SetLow(Reg::AX, 0x1A);
            cpu.Set(Reg::BX, 0x0008);
        } else if (adapter_ == Adapter::Vga && al == 0x01) {
            cpu.SetLow(Reg::AX, 0x1A);
        }
        break;
    default:
        break;
    }
}

}  // namespace pcsim
