// The character set the terminal speaks, as the locale names it: how each screen code goes
// out (UTF-8, the locale's 8-bit set, or a one-cell ASCII stand-in) and which screen code a
// typed byte of an 8-bit set stands for. Pure: the locale is read in locale_charset.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rug {

class ScreenCharset {
 public:
  // UTF-8: every screen code as its glyph.
  ScreenCharset();
  // An 8-bit set, given the Unicode character of each byte (0 for a byte that is none).
  static ScreenCharset eightBit(const std::array<char32_t, 256>& unicodeOfByte);

  bool utf8() const { return utf8_; }
  // The bytes that show a screen code: 1 to 3 in UTF-8, exactly 1 in an 8-bit set.
  std::string_view encode(std::uint8_t code) const {
    return {bytes_.data() + code * 4u, length_[code]};
  }
  // Appends the bytes that show each screen code of `codes`; printable ASCII is itself.
  void appendEncoded(std::string_view codes, std::string& out) const {
    for (const char ch : codes) {
      const auto code = static_cast<std::uint8_t>(ch);
      if (code >= 32 && code < 127) {
        out.push_back(ch);
      } else {
        out.append(encode(code));
      }
    }
  }
  // The screen code 128-255 that a typed byte of an 8-bit set stands for, or -1 when the
  // byte is not a character of the set or the screen has no such character.
  int decode(unsigned char byte) const { return utf8_ ? -1 : typed_[byte]; }

 private:
  bool utf8_ = true;
  std::array<char, 256 * 4> bytes_{};
  std::array<std::uint8_t, 256> length_{};
  std::array<std::int16_t, 256> typed_{};
};

// The one printable ASCII character that stands in for a screen code where the terminal's
// set lacks its glyph: the letter without its accent, a line for a line, '#' for a block.
char asciiStandIn(std::uint8_t code);

}  // namespace rug
