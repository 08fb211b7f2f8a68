#include "console/terminal/screen_charset.hpp"

#include <algorithm>

#include "console/terminal/cp437.hpp"

namespace rug {

namespace {

// Stand-ins by screen code: 0x00-0x1F, then 0x7F-0xFF (0x20-0x7E are themselves).
constexpr std::string_view kLowStandIns =
    " ??????*?oo????*><|!PS-|^v><L-^v";
constexpr std::string_view kHighStandIns =
    "^"                                 // 0x7F house
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 0x80-0x9F accented letters, currency signs
    "aiounNao?--24!<>"                  // 0xA0-0xAF
    "###|++++++|+++++++++-++++++++-++"  // 0xB0-0xCF shades and box drawing
    "+++++++++++#####"                  // 0xD0-0xDF box drawing, then blocks from 0xDB
    "asGpSsutFOOd8fen=+><||/~o..vn2# ";  // 0xE0-0xFF Greek letters and signs
static_assert(kLowStandIns.size() == 32);
static_assert(kHighStandIns.size() == 129);

}  // namespace

char asciiStandIn(std::uint8_t code) {
  if (code < 0x20) return kLowStandIns[code];
  if (code < 0x7F) return static_cast<char>(code);
  // Code 0x82 gives index 3, an 'e'.
  return kHighStandIns[code - 0x7Fu];
}

ScreenCharset::ScreenCharset() {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const std::string_view glyph = cp437Utf8(c);
    // Each code owns four bytes from c * 4, and length_ tells how many are used.
    std::copy(glyph.begin(), glyph.end(), bytes_.begin() + c * 4);
    length_[c] = static_cast<std::uint8_t>(glyph.size());
  }
  typed_.fill(-1);
}

ScreenCharset ScreenCharset::eightBit(const std::array<char32_t, 256>& unicodeOfByte) {
  ScreenCharset set;
  set.utf8_ = false;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    char out = asciiStandIn(c);
    if (code < 0x20 || code >= 0x7F) {
      const char32_t glyph = kCp437Glyphs[c];
      for (int byte = 0x80; byte < 256; ++byte) {
        if (unicodeOfByte[static_cast<std::size_t>(byte)] == glyph) {
          out = static_cast<char>(byte);
          break;
        }
      }
    }
    set.bytes_[c * 4u] = out;
    // Length 1 hides what is left of the UTF-8 glyph in the slot.
    set.length_[c] = 1;
  }
  for (int byte = 0x80; byte < 256; ++byte) {
    const char32_t ch = unicodeOfByte[static_cast<std::size_t>(byte)];
    const int code = ch >= 0x80 ? cp437FromUnicode(ch) : -1;
    // -1 marks a byte with no screen code from 0x80 up.
    set.typed_[static_cast<std::size_t>(byte)] = static_cast<std::int16_t>(code >= 0x80 ? code : -1);
  }
  return set;
}

}  // namespace rug
