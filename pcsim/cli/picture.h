// A picture of the text screen: each cell drawn with the font's glyph of
// its code page 437 character (8 x 16 pixels for the VGA fonts), in the
// sixteen colours of the VGA's default palette, with the cursor's scan
// lines where the CRT controller puts it; blinking characters are drawn
// in their visible phase.  Written as a PNG by libpng.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pcsim/cli/console_font.h"
#include "pcsim/cli/screen_frame.h"

namespace pcsim {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // colour indices 0-15, row by row
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The VGA's default colours: red, green, blue of index 0-15.
extern const uint8_t kVgaPalette[16][3];

Picture DrawScreen(const ScreenFrame& frame, const ConsoleFont& font);
// A paletted PNG; false with a message when the file cannot be written.
bool WritePng(const Picture& picture, const std::string& path, std::string* error);
// The frame drawn with the font at `font_path` ("" the default VGA font)
// into a PNG at `path`.
bool WriteScreenPicture(const ScreenFrame& frame, const std::string& font_path, const std::string& path,
                        std::string* error);
// Reads back what WritePng wrote (any PNG whose colours are all in the
// palette above); false with a message otherwise.
bool ReadPng(const std::string& path, Picture* picture, std::string* error);

}  // namespace pcsim
