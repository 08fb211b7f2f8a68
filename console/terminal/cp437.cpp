/*
 * Turns screen codes into UTF-8 and characters back into screen codes, both from the one glyph
 * table. Each direction has its own lookup table, built on the first call that needs it and only
 * read afterwards. The reverse table is sorted, so a lookup is a binary search.
 */
#include "console/terminal/cp437.hpp"

#include <algorithm>
#include <utility>

namespace rug {

namespace {

// Appends the UTF-8 form of a Unicode scalar value.
void appendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

// Each code has a fixed slot of four bytes, so code 65 starts at byte 260. The slots have no
// terminator; the length says how many bytes count.
struct Utf8Glyphs {
  std::array<char, 256 * 4> bytes{};
  std::array<std::uint8_t, 256> length{};
};

const Utf8Glyphs& utf8Glyphs() {
  static const Utf8Glyphs table = [] {
    Utf8Glyphs t;
    for (int code = 0; code < 256; ++code) {
      std::string s;
      appendUtf8(s, kCp437Glyphs[static_cast<std::size_t>(code)]);
      std::copy(s.begin(), s.end(), t.bytes.begin() + code * 4);
      t.length[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(s.size());
    }
    return t;
  }();
  return table;
}

// Unicode value -> code, sorted by the Unicode value, for a binary search.
using ReverseTable = std::array<std::pair<char32_t, std::uint8_t>, 256>;

const ReverseTable& reverseTable() {
  static const ReverseTable table = [] {
    ReverseTable t{};
    for (int code = 0; code < 256; ++code) {
      t[static_cast<std::size_t>(code)] = {kCp437Glyphs[static_cast<std::size_t>(code)],
                                           static_cast<std::uint8_t>(code)};
    }
    // Code 0x00 shares its glyph with the blank; a typed blank must be 0x20.
    t[0].first = 0xFFFFFFFF;
    // Pairs sort by character, so the changed entry of code 0x00 goes last.
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

std::string_view cp437Utf8(std::uint8_t code) {
  const Utf8Glyphs& t = utf8Glyphs();
  return {t.bytes.data() + code * 4, t.length[code]};
}

int cp437FromUnicode(char32_t ch) {
  const ReverseTable& t = reverseTable();
  // Paired with 0, the lowest code, the search stops at the first entry for the character, if
  // there is one.
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, std::uint8_t>{ch, 0});
  if (it != t.end() && it->first == ch) return it->second;
  return -1;
}

}  // namespace rug
