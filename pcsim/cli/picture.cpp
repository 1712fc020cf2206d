/*
 * Draws a text screen as a picture of palette indices and moves such pictures to and from PNG
 * files. WriteScreenPicture is the whole path: it loads a font, has DrawScreen paint the character
 * cells and the cursor, and passes the result to WritePng. ReadPng goes the other way, turning
 * colours back into indices. Both directions depend on the same 16-entry palette, and failures are
 * reported as false with a message in the caller's string.
 */
#include "pcsim/cli/picture.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "pcsim/code_page_437.h"

namespace pcsim {

// The position of an entry is the pixel value stored in a Picture, so the order must stay fixed.
// Entry 6 is brown, with green at 0x55 instead of the 0xAA its neighbours would suggest. ReadPng
// looks for exact matches, so changing a colour makes it refuse pictures that were written with
// the old one.
const uint8_t kVgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

// unique_ptr calls this only for a pointer that is not null, so a failed fopen needs no test here.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Picture DrawScreen(const ScreenFrame& frame, const ConsoleFont& font)
{
    Picture picture;
    int cw = font.Width(), ch = font.Height();
    // An 80 x 25 screen with an 8 x 16 font gives 640 x 400 pixels, one byte each.
    picture.width = frame.columns * cw;
    picture.height = frame.rows * ch;
    picture.pixels.assign(static_cast<size_t>(picture.width * picture.height), 0);
    for (int row = 1; row <= frame.rows; ++row) {
        for (int column = 1; column <= frame.columns; ++column) {
            const ScreenCell& cell = frame.At(row, column);
            CellLook look = LookOf(cell.attribute, frame.monochrome);
            char32_t code = CodePage437ToUnicode(cell.character);
            for (int y = 0; y < ch; ++y) {
                // The underline is the last scan line but one, y = 14 in a font 16 lines high, and
                // it covers the full cell width.
                bool underline = look.underline && y == ch - 2;
                for (int x = 0; x < cw; ++x) {
                    bool on = underline || font.Pixel(code, x, y);
                    // Rows and columns count from 1 and pixels from 0. At 640 pixels across with
                    // an 8 x 16 font, row 2, column 3, y 5, x 1 is (16 + 5) * 640 + 16 + 1 =
                    // 13457.
                    picture.pixels[static_cast<size_t>(((row - 1) * ch + y) * picture.width + (column - 1) * cw + x)] =
                        static_cast<uint8_t>(on ? look.foreground : look.background);
                }
            }
        }
    }
    const CursorState& cursor = frame.cursor;
    if (cursor.visible && cursor.row >= 1 && cursor.row <= frame.rows && cursor.column >= 1 &&
        cursor.column <= frame.columns) {
        // The cursor's scan lines count in the adapter's character cell.
        int lines = frame.cell_lines;
        // Only the low five bits count as a scan line. A start beyond the end leaves the loop
        // below empty, and no cursor is drawn.
        int first = cursor.start & 0x1F, last = cursor.end & 0x1F;
        if (last >= lines) last = lines - 1;
        const ScreenCell& cell = frame.At(cursor.row, cursor.column);
        uint8_t colour = static_cast<uint8_t>(LookOf(cell.attribute, frame.monochrome).foreground);
        for (int line = first; line <= last; ++line) {
            // Scale the adapter's scan lines to the font's.
            int y0 = line * ch / lines, y1 = (line + 1) * ch / lines;
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < cw; ++x)
                    picture.pixels[static_cast<size_t>(((cursor.row - 1) * ch + y) * picture.width + (cursor.column - 1) * cw + x)] = colour;
        }
    }
    return picture;
}

bool WritePng(const Picture& picture, const std::string& path, std::string* error)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is also null when png could not be made, so one test covers both failures.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory for " + path;
        return false;
    }
    // libpng reports an error by jumping back to this point, so it must be set before the writing
    // calls below. Nothing created after it has a destructor that the jump would skip; file was
    // made earlier and closes on return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    // Four bits per pixel are enough for 16 colours and put two pixels in a byte.
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {kVgaPalette[i][0], kVgaPalette[i][1], kVgaPalette[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    // The picture holds one index per byte; packing makes libpng squeeze each row to the four bits
    // declared above, so it has to be on before the first row.
    png_set_packing(png);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&picture.pixels[static_cast<size_t>(y * picture.width)]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last bytes may still sit in the stdio buffer, so a full disk may show only here.
    if (std::fflush(file.get()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteScreenPicture(const ScreenFrame& frame, const std::string& font_path, const std::string& path,
                        std::string* error)
{
    ConsoleFont font;
    // The font is loaded first, so a bad font leaves an existing picture file untouched.
    if (!(font_path.empty() ? font.LoadDefault(error) : font.Load(font_path, error))) return false;
    return WritePng(DrawScreen(frame, font), path, error);
}

bool ReadPng(const std::string& path, Picture* picture, std::string* error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": " + image.message;
        return false;
    }
    // Asking for RGB gives three bytes per pixel whatever the file's own format. It must be set
    // before the buffer is sized, since PNG_IMAGE_SIZE depends on it: 640 x 400 needs 768000
    // bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->pixels.assign(static_cast<size_t>(picture->width * picture->height), 0);
    for (size_t i = 0; i < picture->pixels.size(); ++i) {
        int found = -1;
        for (int c = 0; c < 16 && found < 0; ++c)
            if (rgb[3 * i] == kVgaPalette[c][0] && rgb[3 * i + 1] == kVgaPalette[c][1] && rgb[3 * i + 2] == kVgaPalette[c][2]) found = c;
        // By now the picture has its new size and the pixels matched so far, so its contents count
        // only when the result is true.
        if (found < 0) {
            *error = path + ": a colour outside the palette";
            return false;
        }
        picture->pixels[i] = static_cast<uint8_t>(found);
    }
    return true;
}

}  // namespace pcsim
