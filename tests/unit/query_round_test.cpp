// The start-up round's answers as terminals give them: the colours from XTGETTCAP in one
// answer a name or one for a list and from the palette's entry 255, the cursor's shape from
// DECRQSS with either validity flag, the keyboard protocol and the device attributes; and
// what is no answer.
#include "console/terminal/query_round.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rug {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> replies;
  std::optional<int> colours;
  bool direct;
  std::optional<int> cursorStyle;
  bool closed;
  bool palette = false;
};

TEST(QueryRound, WhatTheAnswersSay) {
  const Case cases[] = {
      {"xterm: Co and colors, no RGB, a steady bar",
       {"\x1bP1+r436f=323536\x1b\\", "\x1bP1+r636f6c6f7273=323536\x1b\\", "\x1bP0+r524742\x1b\\",
        "\x1bP1$r6 q\x1b\\", "\x1b[?64;1;2c"},
       256, false, 6, true},
      {"one answer for a list", {"\x1bP1+r436f=3838;524742\x1b\\"}, 88, true, std::nullopt, false},
      {"foot: RGB with a value", {"\x1bP1+r524742=382f382f38\x1b\\"}, std::nullopt, true,
       std::nullopt, false},
      {"kitty: Tc as a boolean", {"\x1b[?0u", "\x1bP1+r5463\x1b\\"}, std::nullopt, true,
       std::nullopt, false},
      {"an older terminal's swapped flag", {"\x1bP0$r2 q\x1b\\"}, std::nullopt, false, 2, false},
      // The palette's last entry, as xterm 379 (no XTGETTCAP) and kitty write it.
      {"xterm 379: entry 255 and the attributes",
       {"\x1bP1$r2 q\x1b\\", "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\", "\x1b[?64;1;2c"},
       std::nullopt, false, 2, true, true},
      {"entry 255 in two digits a channel", {"\x1b]4;255;rgb:ee/ee/ee\x1b\\"}, std::nullopt,
       false, std::nullopt, false, true},
      {"no palette: another entry, another OSC, a bad colour",
       {"\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\", "\x1b]11;rgb:0000/0000/0000\x1b\\",
        "\x1b]4;255;rgb:eeee/eeee\x1b\\", "\x1b]4;255;rgb:eeeee/e/e\x1b\\",
        "\x1b]4;255;rgb:ee/ge/ee\x1b\\", "\x1b]4;255;rgb:ee//ee\x1b\\", "\x1b]4;255;?\x1b\\",
        "\x1b]4;2550;rgb:e/e/e\x1b\\"},
       std::nullopt, false, std::nullopt, false, false},
      {"no answers: unknown names, a bad shape, bad hex, another DCS",
       {"\x1bP0+r436f\x1b\\", "\x1bP1$r9 q\x1b\\", "\x1bP1$r q\x1b\\", "\x1bP1+r436=3235\x1b\\",
        "\x1bP1+r436f=3x\x1b\\", "\x1bP>|xterm(388)\x1b\\", "\x1b[?62;22", "\x1b[>1;2c"},
       std::nullopt, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    QueryAnswers answers;
    for (const std::string& reply : c.replies) takeAnswer(reply, answers);
    EXPECT_EQ(answers.colours, c.colours) << c.name;
    EXPECT_EQ(answers.directColour, c.direct) << c.name;
    EXPECT_EQ(answers.cursorStyle, c.cursorStyle) << c.name;
    EXPECT_EQ(answers.closed, c.closed) << c.name;
    EXPECT_EQ(answers.palette, c.palette) << c.name;
  }
}

TEST(QueryRound, DepthAndShapeFromTheAnswers) {
  QueryAnswers none;
  EXPECT_EQ(answeredDepth(none, "xterm"), std::nullopt);
  EXPECT_EQ(cursorStyleRestore(none), "");
  QueryAnswers eight;
  eight.colours = 8;
  EXPECT_EQ(answeredDepth(eight, "xterm"), ColourDepth::Ansi16);  // bright codes: an emulator
  EXPECT_EQ(answeredDepth(eight, "linux"), ColourDepth::Ansi8);
  QueryAnswers many;
  many.colours = 256;
  many.cursorStyle = 5;
  EXPECT_EQ(answeredDepth(many, "xterm"), ColourDepth::Palette256);
  EXPECT_EQ(cursorStyleRestore(many), "\x1b[5 q");
  many.directColour = true;
  EXPECT_EQ(answeredDepth(many, "xterm"), ColourDepth::TrueColour);
  // The palette's answer: 256 colours at least, above a smaller count, below direct colour.
  QueryAnswers palette;
  palette.palette = true;
  EXPECT_EQ(answeredDepth(palette, "xterm"), ColourDepth::Palette256);
  palette.colours = 8;
  EXPECT_EQ(answeredDepth(palette, "xterm"), ColourDepth::Palette256);
  palette.directColour = true;
  EXPECT_EQ(answeredDepth(palette, "xterm"), ColourDepth::TrueColour);
}

TEST(QueryRound, AsksThePalettesLastEntryBeforeTheAttributes) {
  const std::size_t palette = kQueryRound.find("\x1b]4;255;?\x1b\\");
  ASSERT_NE(palette, std::string_view::npos);
  EXPECT_EQ(kQueryRound.substr(palette + 11), "\x1b[c");
}

}  // namespace
}  // namespace rug
