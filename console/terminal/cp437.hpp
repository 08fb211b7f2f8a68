// The screen's character set: the PC code page, each code 0-255 shown by one Unicode glyph.
// Used by the renderer to write cells as UTF-8 and by the key decoder to turn typed
// characters outside ASCII into screen codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rug {

extern const std::array<char32_t, 256> kCp437Glyphs;

// The UTF-8 bytes of the glyph of a screen code (1 to 3 bytes).
std::string_view cp437Utf8(std::uint8_t code);

// The screen code whose glyph is this character, or -1 when the set has none.
// Codes 0x00, 0x20 and 0xFF all show as blanks; a typed blank is 0x20 and a typed
// no-break space is 0xFF. The control glyphs (0x01-0x1F, 0x7F) are found too.
int cp437FromUnicode(char32_t ch);

}  // namespace rug
