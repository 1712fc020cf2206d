// The video BIOS (int 10h): mode set, cursor, pages, scrolling, character
// output, and the BIOS data area's video fields, as the adapter's own ROM
// keeps them.  It owns the video slice of the ROM and sets the display up
// as POST leaves it (mode 3, or 7 on the monochrome adapter; 50 rows on a
// VGA when the settings ask for them).
#pragma once
#include <cstdint>

#include "pcsim/bios/rom_slice.h"
#include "pcsim/board.h"
#include "pcsim/settings.h"

namespace pcsim {

class Video;

class VideoBios {
public:
    VideoBios(Cpu& cpu, Video& video, const Board& board);

    // int 10h with the registers of the call.
    void Int10();

private:
    void SetMode(uint8_t mode, bool clear);
    void LoadFont(int height);
    void SetCursorShape(uint16_t shape);
    void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
    void UpdateCrtcCursor();
    void SetActivePage(uint8_t page);
    void Scroll(bool up, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
    bool Teletype(uint8_t character);  // true when the bell should sound
    void WriteString();
    uint32_t PageBase(uint8_t page) const;
    // The linear address of a cell of a page: offsets run round within the
    // adapter's memory, whatever the data area says.
    uint32_t CellAddress(uint8_t page, int row, int column) const;
    void BiosWrite16(uint32_t address, uint16_t value);
    void BiosWrite8(uint32_t address, uint8_t value);
    uint8_t Bda8(uint16_t offset) const;
    uint16_t Bda16(uint16_t offset) const;
    void SetBda8(uint16_t offset, uint8_t value);
    void SetBda16(uint16_t offset, uint16_t value);
    int BiosRows() const;

    Cpu& cpu_;
    Video& video_;
    const Adapter adapter_;
    RomSlice rom_;
    uint16_t bell_entry_ = 0;
};

}  // namespace pcsim
