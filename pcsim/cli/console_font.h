// A console font in the PC Screen Font formats (versions 1 and 2, plain or
// gzip-compressed, as the Linux console fonts are shipped), with its
// Unicode table: the glyph of a character is found by its code point, so a
// font laid out in any order gives the glyphs of code page 437.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pcsim {

class ConsoleFont {
public:
    // False with a message when the file is not a font of these formats.
    bool Load(const std::string& path, std::string* error);
    // The first of the usual VGA fonts that is installed (8 x 16, with the
    // whole of code page 437); false with a message when none is.
    bool LoadDefault(std::string* error);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& Path() const { return path_; }
    // Whether the font has a glyph for the code point.
    bool Has(char32_t code_point) const { return glyph_of_.count(code_point) != 0; }
    // Pixel (x, y) of the glyph of `code_point` (the font's replacement
    // glyph, or its glyph 0, when it has none).
    bool Pixel(char32_t code_point, int x, int y) const;

    // The fonts LoadDefault tries, in order.
    static const std::vector<std::string>& DefaultPaths();

private:
    bool Parse(const std::vector<uint8_t>& data, std::string* error);
    size_t GlyphIndex(char32_t code_point) const;

    int width_ = 0, height_ = 0;
    size_t bytes_per_row_ = 0, bytes_per_glyph_ = 0, glyph_count_ = 0;
    std::vector<uint8_t> glyphs_;
    std::map<char32_t, size_t> glyph_of_;
    std::string path_;
};

}  // namespace pcsim
