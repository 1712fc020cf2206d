#include "pcsim/cli/console_font.h"

#include <zlib.h>

#include "pcsim/code_page_437.h"

namespace pcsim {
namespace {

uint32_t Le32(const std::vector<uint8_t>& d, size_t at)
{
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

}  // namespace

const std::vector<std::string>& ConsoleFont::DefaultPaths()
{
    static const std::vector<std::string> kPaths = {
        "/usr/share/consolefonts/default8x16.psf.gz",
        "/usr/share/consolefonts/cp850-8x16.psf.gz",
    };
    return kPaths;
}

bool ConsoleFont::Load(const std::string& path, std::string* error)
{
    // gzread reads plain files as they are, too.
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot open font " + path;
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + got);
    bool read_ok = got == 0;
    gzclose(file);
    if (!read_ok) {
        *error = "cannot read font " + path;
        return false;
    }
    path_ = path;
    if (!Parse(data, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool ConsoleFont::LoadDefault(std::string* error)
{
    std::string tried;
    for (const auto& path : DefaultPaths()) {
        std::string ignored;
        if (!Load(path, &ignored)) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        bool whole = width_ == 8 && height_ == 16;
        for (int c = 1; c < 256 && whole; ++c) whole = Has(CodePage437ToUnicode(static_cast<uint8_t>(c)));
        if (whole) return true;
        tried += (tried.empty() ? "" : ", ") + path + " (not a whole 8x16 code page 437)";
    }
    *error = "no VGA console font installed (tried " + tried +
             "); on Debian or Ubuntu it is in the console-data package (apt-get install console-data), "
             "or name a PSF font with --font";
    return false;
}

bool ConsoleFont::Parse(const std::vector<uint8_t>& d, std::string* error)
{
    glyph_of_.clear();
    size_t table = 0;
    bool unicode = false, version2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        // Version 1: mode byte (1: 512 glyphs, 2 or 4: a Unicode table),
        // bytes per glyph (the height; 8 pixels wide).
        glyph_count_ = (d[2] & 1) ? 512 : 256;
        unicode = (d[2] & 6) != 0;
        width_ = 8;
        height_ = d[3];
        bytes_per_row_ = 1;
        bytes_per_glyph_ = d[3];
        table = 4 + glyph_count_ * bytes_per_glyph_;
        if (d.size() < table) return *error = "truncated", false;
        glyphs_.assign(d.begin() + 4, d.begin() + static_cast<long>(table));
    } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
        uint32_t header = Le32(d, 8), flags = Le32(d, 12);
        glyph_count_ = Le32(d, 16);
        bytes_per_glyph_ = Le32(d, 20);
        height_ = static_cast<int>(Le32(d, 24));
        width_ = static_cast<int>(Le32(d, 28));
        bytes_per_row_ = static_cast<size_t>((width_ + 7) / 8);
        unicode = (flags & 1) != 0;
        version2 = true;
        if (bytes_per_row_ * static_cast<size_t>(height_) > bytes_per_glyph_ || glyph_count_ == 0 || glyph_count_ > 65536)
            return *error = "bad header", false;
        table = header + glyph_count_ * bytes_per_glyph_;
        if (d.size() < table) return *error = "truncated", false;
        glyphs_.assign(d.begin() + header, d.begin() + static_cast<long>(table));
    } else {
        return *error = "not a PC Screen Font", false;
    }
    if (!unicode) {
        // No table: the font is in code page 437 order.
        for (int c = 0; c < 256 && static_cast<size_t>(c) < glyph_count_; ++c)
            glyph_of_.emplace(CodePage437ToUnicode(static_cast<uint8_t>(c)), c);
        return true;
    }
    // The table: for each glyph, the code points it shows, then (after a
    // start mark) sequences of combining characters, then an end mark.
    size_t at = table;
    for (size_t glyph = 0; glyph < glyph_count_ && at < d.size(); ++glyph) {
        bool in_sequence = false;
        while (at < d.size()) {
            char32_t code;
            if (!version2) {
                if (at + 1 >= d.size()) return *error = "truncated Unicode table", false;
                code = d[at] | (d[at + 1] << 8);
                at += 2;
                if (code == 0xFFFF) break;
                if (code == 0xFFFE) { in_sequence = true; continue; }
            } else {
                uint8_t lead = d[at];
                if (lead == 0xFF) { ++at; break; }
                if (lead == 0xFE) { ++at; in_sequence = true; continue; }
                int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
                code = extra == 0 ? lead : lead & (0x3F >> extra);
                if (at + extra >= d.size()) return *error = "truncated Unicode table", false;
                for (int i = 1; i <= extra; ++i) code = (code << 6) | (d[at + i] & 0x3F);
                at += 1 + extra;
            }
            if (!in_sequence) glyph_of_.emplace(code, glyph);
        }
    }
    return true;
}

size_t ConsoleFont::GlyphIndex(char32_t code_point) const
{
    auto it = glyph_of_.find(code_point);
    if (it != glyph_of_.end()) return it->second;
    it = glyph_of_.find(0xFFFD);
    return it != glyph_of_.end() ? it->second : 0;
}

bool ConsoleFont::Pixel(char32_t code_point, int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    size_t glyph = GlyphIndex(code_point);
    size_t at = glyph * bytes_per_glyph_ + static_cast<size_t>(y) * bytes_per_row_ + static_cast<size_t>(x / 8);
    if (at >= glyphs_.size()) return false;
    return (glyphs_[at] >> (7 - x % 8)) & 1;
}

}  // namespace pcsim
