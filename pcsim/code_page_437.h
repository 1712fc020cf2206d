// Code page 437, the character set of the PC's display adapters, as Unicode:
// the graphic characters the adapter's font shows for every byte, the
// control codes 01h-1Fh and 7Fh included (NUL and FFh show as a blank).
#pragma once
#include <cstdint>
#include <string>

namespace pcsim {

// The Unicode code point the adapter shows for `character`.
char32_t CodePage437ToUnicode(uint8_t character);
// The same as UTF-8.
std::string CodePage437ToUtf8(uint8_t character);
// The byte 80h-FEh of code page 437 that shows `code_point`; false when
// none does (ASCII and the control-code glyphs are not looked up).
bool UnicodeToCodePage437(char32_t code_point, uint8_t* character);
// UTF-8 of one code point.
std::string Utf8(char32_t code_point);

}  // namespace pcsim
