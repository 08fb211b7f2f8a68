// What the renderer sends: only the cells that changed, as few bytes as the change needs,
// colours in the terminal's depth, the cursor's shape and visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/colour_map.hpp"
#include "console/terminal/renderer.hpp"
#include "core/screen_model.hpp"

namespace rug {
namespace {

RendererOptions depth(ColourDepth d) {
  RendererOptions o;
  o.depth = d;
  return o;
}

TEST(ColourMap, SixteenPcColoursInEveryDepth) {
  struct Case {
    ColourDepth depth;
    int colour;
    std::string parameters;
  };
  const Case cases[] = {
      {ColourDepth::TrueColour, 9, "38;2;85;85;255"},
      {ColourDepth::TrueColour, 6, "38;2;170;85;0"},
      {ColourDepth::Palette256, 9, "38;5;63"},    // 5f5fff
      {ColourDepth::Palette256, 2, "38;5;34"},    // 00af00
      {ColourDepth::Palette256, 8, "38;5;240"},   // grey 585858
      {ColourDepth::Palette256, 15, "38;5;231"},
      {ColourDepth::Ansi16, 1, "34"},  // PC 1 is blue, ANSI 4
      {ColourDepth::Ansi16, 4, "31"},
      {ColourDepth::Ansi16, 12, "91"},
      {ColourDepth::Ansi16, 14, "93"},
      {ColourDepth::Ansi8, 10, "1;32"},
      {ColourDepth::Ansi8, 2, "22;32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourParameters(c.depth, c.colour), c.parameters) << c.colour;
  }
}

TEST(ColourMap, DepthFromTheTerminalsSettings) {
  EXPECT_EQ(colourDepthFor("truecolor", "xterm-kitty"), ColourDepth::TrueColour);
  EXPECT_EQ(colourDepthFor("24bit", "foot"), ColourDepth::TrueColour);
  EXPECT_EQ(colourDepthFor("", "tmux-256color"), ColourDepth::Palette256);
  EXPECT_EQ(colourDepthFor("", "xterm"), ColourDepth::Ansi16);
  EXPECT_EQ(colourDepthFor("", "linux"), ColourDepth::Ansi8);
}

TEST(Renderer, FirstFrameClearsAndThenSendsOnlyWhatItWrote) {
  ScreenModel s;
  clearScreen(s);
  setColour(s, 10);
  moveCursor(s, 2, 5);
  printText(s, "ciao");
  Renderer r(depth(ColourDepth::Ansi16));
  std::string out;
  ASSERT_TRUE(r.render(s, out));
  EXPECT_EQ(out, "\x1b[0;40m\x1b[H\x1b[2J\x1b[2;5H\x1b[92mciao\x1b[?25l");
  out.clear();
  EXPECT_FALSE(r.render(s, out));
  EXPECT_EQ(out, "");
}

TEST(Renderer, ChangedDigitsCostADozenBytes) {
  ScreenModel s;
  clearScreen(s);
  setColour(s, 2);
  moveCursor(s, 2, 40);
  printText(s, "(Euro         0.00012345)");
  Renderer r(depth(ColourDepth::TrueColour));
  std::string out;
  r.render(s, out);
  moveCursor(s, 2, 40);
  printText(s, "(Euro         0.00012399)");  // two digits change
  out.clear();
  r.render(s, out);
  EXPECT_EQ(out, "\b\b\b99");  // three backspaces are the shortest move back
  // A small gap between two changes is bridged by rewriting the unchanged cells.
  moveCursor(s, 2, 40);
  printText(s, "(Euro         0.00022309)");
  out.clear();
  r.render(s, out);
  EXPECT_EQ(out, "\x1b[5D2230");
}

// Every move between two changed cells takes the fewest bytes: backspaces for a few
// columns back, the cells in between written again where their colour is the pen's,
// relative moves up, down and along, a carriage return near column 1, else CSI row;col H.
TEST(Renderer, CursorMovesTakeTheFewestBytes) {
  struct Case {
    const char* what;
    int fromRow, fromCol;  // changed first: the cursor stands after it
    int toRow, toCol;      // changed next
    int otherColourAt;     // a column of the rows written in another colour, or 0
    std::string move;      // what goes before the second change
  };
  const Case cases[] = {
      {"one back", 1, 10, 1, 10, 0, "\b"},
      {"three back", 1, 12, 1, 10, 0, "\b\b\b"},
      {"four back", 1, 13, 1, 10, 0, "\x1b[4D"},
      {"a gap of two rewritten", 1, 10, 1, 13, 0, "kl"},
      {"a gap of four", 1, 10, 1, 15, 0, "\x1b[4C"},
      {"a gap in another colour", 1, 10, 1, 13, 12, "\x1b[2C"},
      {"near column one", 1, 40, 1, 3, 0, "\rab"},
      {"the row below", 1, 10, 2, 11, 0, "\x1b[B"},
      {"the row below, two back", 1, 10, 2, 9, 0, "\x1b[B\b\b"},
      {"the row above", 2, 10, 1, 11, 0, "\x1b[A"},
      {"far away", 1, 10, 3, 50, 0, "\x1b[3;50H"},
      {"the top left corner", 3, 50, 1, 1, 0, "\x1b[H"},
  };
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";
  for (const Case& c : cases) {
    ScreenModel s;
    clearScreen(s);
    setColour(s, 7);
    for (int row = 1; row <= 3; ++row) {
      moveCursor(s, row, 1);
      printText(s, letters);
    }
    if (c.otherColourAt > 0) {
      setColour(s, 2);
      for (int row = 1; row <= 3; ++row) {
        moveCursor(s, row, c.otherColourAt);
        printText(s, letters.substr(static_cast<std::size_t>(c.otherColourAt - 1), 1));
      }
      setColour(s, 7);
    }
    Renderer r(depth(ColourDepth::Ansi16));
    std::string out;
    r.render(s, out);
    moveCursor(s, c.fromRow, c.fromCol);
    printText(s, "#");
    out.clear();
    r.render(s, out);
    ASSERT_EQ(out.back(), '#') << c.what << ": " << out;  // in the pen set already
    moveCursor(s, c.toRow, c.toCol);
    printText(s, "%");
    out.clear();
    r.render(s, out);
    EXPECT_EQ(out, c.move + "%") << c.what;
  }
}

TEST(Renderer, BlanksLookAlikeWhateverTheirForeground) {
  ScreenModel s;
  clearScreen(s);
  Renderer r(depth(ColourDepth::Ansi16));
  std::string out;
  r.render(s, out);
  setColour(s, 3);
  clearScreen(s);  // blanks in another colour: nothing to show
  out.clear();
  EXPECT_FALSE(r.render(s, out) && out.find_first_not_of("\x1b[?25l") != std::string::npos);
}

TEST(Renderer, AfterColumn80OnlyAnAbsoluteMoveIsUsed) {
  ScreenModel s;
  clearScreen(s);
  moveCursor(s, 3, 79);
  printText(s, "abcd");  // c and d wrap to row 4
  Renderer r(depth(ColourDepth::Ansi16));
  std::string out;
  r.render(s, out);
  EXPECT_NE(out.find("ab\x1b[4Hcd"), std::string::npos) << out;
}

TEST(Renderer, CursorShapesAndVisibility) {
  ScreenModel s;
  clearScreen(s);
  Renderer r(depth(ColourDepth::Ansi16));
  std::string out;
  r.render(s, out);
  moveCursor(s, 1, 32);
  showCursor(s, false);
  out.clear();
  r.render(s, out);
  EXPECT_EQ(out, "\x1b[31C\x1b[4 q\x1b[?25h");  // a move along the row is shorter
  showCursor(s, true);
  out.clear();
  r.render(s, out);
  EXPECT_EQ(out, "\x1b[2 q");
  hideCursor(s);
  out.clear();
  r.render(s, out);
  EXPECT_EQ(out, "\x1b[?25l");

  RendererOptions linux = depth(ColourDepth::Ansi8);
  ModeList modes(true);
  linux.modes = &modes;
  Renderer l(linux);
  showCursor(s, true);
  out.clear();
  l.render(s, out);
  EXPECT_NE(out.find("\x1b[?4c\x1b[?25h"), std::string::npos);
  EXPECT_NE(modes.undoSequence().find("\x1b[?0c"), std::string::npos);
}

TEST(Renderer, Row25IsLeftOutOnA24RowTerminalAndTooSmallShowsANotice) {
  ScreenModel s;
  clearScreen(s);
  setSoftKeyLine(s, true);
  RendererOptions o = depth(ColourDepth::Ansi16);
  o.rows = 24;
  Renderer r(o);
  std::string out;
  r.render(s, out);
  EXPECT_EQ(out.find("\x1b[25"), std::string::npos);

  r.setSize(20, 60);
  out.clear();
  r.render(s, out);
  EXPECT_NE(out.find("troppo piccolo"), std::string::npos);
  out.clear();
  EXPECT_FALSE(r.render(s, out));  // the notice is written once
  // ... and again for another small size, or for a terminal whose contents are unknown.
  r.setSize(20, 40);
  EXPECT_TRUE(r.render(s, out));
  EXPECT_NE(out.find("allargalo\r\nad almeno"), std::string::npos) << out;
  out.clear();
  r.invalidate();
  EXPECT_TRUE(r.render(s, out));
  EXPECT_NE(out.find("troppo piccolo"), std::string::npos);
  r.setSize(25, 80);
  out.clear();
  r.render(s, out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);  // the whole screen comes back
  EXPECT_NE(out.find("\x1b[25H"), std::string::npos);
}

// The notice of a terminal too small for the screen: broken between words at every width, a
// word cut only where it is wider than the terminal, and no more rows than the terminal has.
TEST(Renderer, TooSmallNoticeBreaksBetweenWordsAtEveryWidth) {
  const ScreenCharset ascii = ScreenCharset::eightBit({});  // one byte a cell: e for e grave
  const std::string text =
      "Il terminale e troppo piccolo: allargalo ad almeno 80 colonne per 24 righe.";
  const auto noticeLines = [&ascii](int rows, int cols) {
    RendererOptions o;
    o.rows = rows;
    o.cols = cols;
    o.charset = &ascii;
    Renderer r(o);
    ScreenModel s;
    clearScreen(s);
    std::string out;
    r.render(s, out);
    const std::string start = "\x1b[0m\x1b[H\x1b[2J";
    const std::string end = "\x1b[?25l";
    std::vector<std::string> lines;
    if (out.rfind(start, 0) != 0 || out.size() < start.size() + end.size() ||
        out.substr(out.size() - end.size()) != end) {
      ADD_FAILURE() << "not a notice: " << out;
      return lines;
    }
    const std::string body = out.substr(start.size(), out.size() - start.size() - end.size());
    for (std::size_t at = 0;;) {
      const std::size_t next = body.find("\r\n", at);
      lines.push_back(body.substr(at, next - at));
      if (next == std::string::npos) return lines;
      at = next + 2;
    }
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(noticeLines(20, 60), (Lines{"Il terminale e troppo piccolo: allargalo ad almeno 80",
                                        "colonne per 24 righe."}));
  EXPECT_EQ(noticeLines(24, 79), Lines{text});
  EXPECT_EQ(noticeLines(20, 7), (Lines{"Il", "termina", "le e", "troppo", "piccolo", ":", "allarga",
                                       "lo ad", "almeno", "80", "colonne", "per 24", "righe."}));
  EXPECT_EQ(noticeLines(3, 1), (Lines{"I", "l", "t"}));

  const auto without = [](std::string s, char gone) {
    std::erase(s, gone);
    return s;
  };
  constexpr int kLongestWord = 9;  // "terminale", "allargalo"
  for (int cols = 1; cols < 80; ++cols) {
    const Lines lines = noticeLines(100, cols);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      EXPECT_LE(line.size(), static_cast<std::size_t>(cols)) << cols << ": " << line;
      EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << cols;
      if (cols >= kLongestWord && i + 1 < lines.size()) {
        const std::string& next = lines[i + 1];
        EXPECT_GT(line.size() + 1 + next.substr(0, next.find(' ')).size(),
                  static_cast<std::size_t>(cols))
            << cols << ": the next line's first word fits after " << line;
      }
      joined += (i > 0 ? " " : "") + line;
    }
    if (cols >= kLongestWord) {
      EXPECT_EQ(joined, text) << cols;  // every break between two words
    } else {
      EXPECT_EQ(without(joined, ' '), without(text, ' ')) << cols;
    }
  }
}

TEST(Renderer, CharactersOfThePcSetGoOutAsUtf8) {
  ScreenModel s;
  clearScreen(s);
  printText(s, std::string("\x8A\x01", 2));
  Renderer r(depth(ColourDepth::Ansi16));
  std::string out;
  r.render(s, out);
  EXPECT_NE(out.find("\xC3\xA8\xE2\x98\xBA"), std::string::npos);  // è and the smiling face
}

// Only an update that may reach the terminal in more than one piece is wrapped in
// synchronized output; a step of the title's colours, a few hundred bytes, is not.
TEST(Renderer, OnlyUpdatesThatCanTearAreSynchronised) {
  ScreenModel s;
  clearScreen(s);
  Renderer r(depth(ColourDepth::Ansi16));
  std::string out;
  r.render(s, out);
  for (int row = 5; row <= 10; ++row) {
    moveCursor(s, row, 1);
    printText(s, std::string(74, '*'));
  }
  out.clear();
  r.render(s, out);
  EXPECT_GT(out.size(), 256u);
  EXPECT_EQ(out.find("\x1b[?2026"), std::string::npos);

  for (int row = 1; row <= 10; ++row) {
    moveCursor(s, row, 1);
    printText(s, std::string(80, '\xDB'));  // a full block: three bytes of UTF-8
  }
  out.clear();
  r.render(s, out);
  EXPECT_GT(out.size(), 2048u);
  EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
}

}  // namespace
}  // namespace rug

namespace rug {
namespace {

TEST(Renderer, NoColourLeavesTheTerminalsColoursAndMakesTheBrightOnesBold) {
  EXPECT_EQ(colourDepthFor("truecolor", "xterm-256color", "1"), ColourDepth::NoColour);
  EXPECT_EQ(colourDepthFor("truecolor", "xterm-256color", ""), ColourDepth::TrueColour);
  ScreenModel s;
  clearScreen(s);
  setColour(s, 10);
  printText(s, "ab");
  setColour(s, 2);
  printText(s, "cd");
  setColour(s, 3);  // looks as 2 does: no new code
  printText(s, "ef");
  setColour(s, 11);
  printText(s, "gh");
  Renderer r(depth(ColourDepth::NoColour));
  std::string out;
  r.render(s, out);
  // Bold off as a reset: a terminal without colour may not know 22.
  EXPECT_EQ(out, "\x1b[0m\x1b[H\x1b[2J\x1b[1mab\x1b[0mcdef\x1b[1mgh\x1b[?25l");
}

// The hand-back: from the end of each row's text on, and on the rows left empty, the cells
// go back to the terminal's own colours; the text stays.
TEST(Renderer, HandBackErasesWhatFollowsTheTextInTheTerminalsColours) {
  struct Case {
    const char* name;
    int rows;
    int cols;
    std::string want;
  };
  const Case cases[] = {
      {"80x25", 25, 80,
       "\x1b[0m\x1b[H\x1b[K\x1b[2;6H\x1b[K\x1b[3H\x1b[K\x1b[4;74H\x1b[K\x1b[5H\x1b[J\x1b[5H"},
      // A larger terminal: the columns past 80 and the rows past 25 too.
      {"100x30", 30, 100,
       "\x1b[0m\x1b[H\x1b[K\x1b[2;6H\x1b[K\x1b[3H\x1b[K\x1b[4;74H\x1b[K\x1b[5H\x1b[J\x1b[5H"},
  };
  for (const Case& c : cases) {
    ScreenModel s;
    clearScreen(s);
    moveCursor(s, 2, 1);
    printText(s, "ciao!");
    moveCursor(s, 4, 1);
    printText(s, "  due");
    moveCursor(s, 4, 70);
    printText(s, "fine");
    moveCursor(s, 5, 1);
    RendererOptions o = depth(ColourDepth::TrueColour);
    o.rows = c.rows;
    o.cols = c.cols;
    Renderer r(o);
    std::string out;
    r.render(s, out);
    EXPECT_EQ(r.finalDrawing(s), c.want) << c.name;
  }
  // A full row needs nothing after it on an 80-column terminal, but does on a wider one.
  ScreenModel full;
  clearScreen(full);
  printText(full, std::string(80, '#'));
  Renderer narrow(depth(ColourDepth::Ansi16));
  std::string out;
  narrow.render(full, out);
  EXPECT_EQ(narrow.finalDrawing(full), "\x1b[0m\x1b[2H\x1b[J\x1b[1;80H");
  RendererOptions wideOptions = depth(ColourDepth::Ansi16);
  wideOptions.cols = 120;
  Renderer wide(wideOptions);
  wide.render(full, out);
  EXPECT_EQ(wide.finalDrawing(full),
            "\x1b[0m\x1b[1;81H\x1b[K\x1b[2H\x1b[J\x1b[1;80H");
}

TEST(Renderer, HandBackOfAClearedScreenIsAllInTheTerminalsColours) {
  ScreenModel s;
  clearScreen(s);
  printText(s, "addio");
  Renderer r(depth(ColourDepth::Palette256));
  std::string out;
  r.render(s, out);
  clearScreen(s);
  out.clear();
  r.render(s, out);
  EXPECT_EQ(r.finalDrawing(s), "\x1b[0m\x1b[H\x1b[J\x1b[H");
}

}  // namespace
}  // namespace rug
