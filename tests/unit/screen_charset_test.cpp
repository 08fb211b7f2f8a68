// The terminal's character set: screen codes out as UTF-8, as the bytes of an 8-bit set or as
// one-cell ASCII stand-ins, and typed bytes of an 8-bit set back to screen codes.
#include "console/terminal/screen_charset.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/terminal/renderer.hpp"
#include "core/screen_model.hpp"

namespace rug {
namespace {

// ISO 8859-1 as the C library reports it: each byte from 0x80 up is the Unicode value it
// has.
std::array<char32_t, 256> latin1() {
  std::array<char32_t, 256> set{};
  for (int b = 0x80; b < 256; ++b) set[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
  return set;
}

TEST(ScreenCharset, Utf8SendsEveryGlyph) {
  const ScreenCharset utf8;
  EXPECT_TRUE(utf8.utf8());
  EXPECT_EQ(utf8.encode('A'), "A");
  EXPECT_EQ(utf8.encode(0x8A), "\xC3\xA8");      // e grave
  EXPECT_EQ(utf8.encode(0xC4), "\xE2\x94\x80");  // a horizontal line
  EXPECT_EQ(utf8.decode(0xE8), -1);              // typed bytes are UTF-8, not single bytes
}

TEST(ScreenCharset, EightBitSetSendsItsOwnCharactersAndStandInsForTheRest) {
  const ScreenCharset set = ScreenCharset::eightBit(latin1());
  EXPECT_FALSE(set.utf8());
  struct Case {
    std::uint8_t code;
    std::string bytes;
  };
  const Case cases[] = {
      {'A', "A"},     {'~', "~"},     {0x8A, "\xE8"}, {0x82, "\xE9"}, {0x80, "\xC7"},
      {0xE1, "\xDF"},  // sharp s
      {0xF8, "\xB0"},  // degree sign
      {0xFF, "\xA0"},  // no-break space
      {0xC4, "-"},     {0xB3, "|"},    {0xC5, "+"},    {0xDB, "#"},    {0x9F, "f"},
      {0xE3, "p"},     {0x01, "?"},    {0x10, ">"},    {0x7F, "^"},    {0x00, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(set.encode(c.code), c.bytes) << int{c.code};
  // Typed bytes map back to the screen codes they show, and out again as themselves.
  EXPECT_EQ(set.decode(0xE8), 0x8A);
  EXPECT_EQ(set.decode(0xC7), 0x80);
  EXPECT_EQ(set.decode(0xA0), 0xFF);
  EXPECT_EQ(set.decode(0xC3), -1);  // A tilde: the screen has none
  EXPECT_EQ(set.decode(0x90), -1);  // a control, not a character
  for (int b = 0x80; b < 256; ++b) {
    const int code = set.decode(static_cast<unsigned char>(b));
    if (code >= 0) {
      EXPECT_EQ(set.encode(static_cast<std::uint8_t>(code)), std::string(1, static_cast<char>(b)));
    }
  }
}

TEST(ScreenCharset, EveryCodeTakesOneCellOutsideUtf8) {
  // An ASCII-only locale (C, POSIX) reports no character above 0x7F.
  const ScreenCharset ascii = ScreenCharset::eightBit({});
  const ScreenCharset latin = ScreenCharset::eightBit(latin1());
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    ASSERT_EQ(ascii.encode(c).size(), 1u) << code;
    ASSERT_EQ(latin.encode(c).size(), 1u) << code;
    const auto byte = static_cast<unsigned char>(ascii.encode(c)[0]);
    EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << code;
    EXPECT_EQ(ascii.encode(c)[0], asciiStandIn(c)) << code;
    EXPECT_EQ(ascii.decode(static_cast<unsigned char>(code)), -1) << code;
  }
  EXPECT_EQ(ascii.encode(0x8A), "e");
  EXPECT_EQ(ascii.encode(0x99), "O");
}

TEST(ScreenCharset, TheRendererWritesCellsAndItsNoticeInTheSet) {
  const ScreenCharset latin = ScreenCharset::eightBit(latin1());
  const ScreenCharset ascii = ScreenCharset::eightBit({});
  ScreenModel s;
  clearScreen(s);
  printText(s, "\x8A\xC4");
  struct Case {
    const ScreenCharset* set;
    std::string cells;
    std::string notice;
  };
  const Case cases[] = {
      {nullptr, "\xC3\xA8\xE2\x94\x80", "Il terminale \xC3\xA8 troppo piccolo"},
      {&latin, "\xE8-", "Il terminale \xE8 troppo piccolo"},
      {&ascii, "e-", "Il terminale e troppo piccolo"},
  };
  for (const Case& c : cases) {
    RendererOptions options;
    options.charset = c.set;
    Renderer r(options);
    std::string out;
    r.render(s, out);
    EXPECT_NE(out.find(c.cells), std::string::npos) << out;
    r.setSize(20, 60);
    out.clear();
    r.render(s, out);
    EXPECT_NE(out.find(c.notice), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace rug
