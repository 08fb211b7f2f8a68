// The terminal asked, not guessed: the start-up round answered as xterm (with XTGETTCAP and
// without), kitty, foot and rxvt-unicode answer it (and by nobody), and what follows from
// each answer: the colour depth over the TERM's description, the cursor's shape given back
// at every end, the answers in every form (8-bit, ended by a lone ESC) that are never typed; and the keys as each terminal sends them with its TERM: st's
// keypad in transmit mode, rxvt's Alt before a whole sequence, Alt as ESC on xterm.
#include <gtest/gtest.h>


#include <cctype>
#include <csignal>
#include <ostream>
#include <string>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

const char* nameOf(Responder r) {
  switch (r) {
    case Responder::Emulator: return "libvterm";
    case Responder::Xterm: return "xterm";
    case Responder::Kitty: return "kitty";
    case Responder::Foot: return "foot";
    case Responder::XtermC1: return "xterm, 8-bit controls";
    case Responder::XtermUtf8C1: return "xterm, 8-bit controls in UTF-8";
    case Responder::Xterm379: return "xterm 379";
    case Responder::Rxvt: return "rxvt-unicode";
    case Responder::Silent: return "nobody";
  }
  return "?";
}

// The first cell of the banner, in colour 9 (light blue, 5555FF).
Cell bannerCell(const Session& s) {
  const std::string& row = kBannerRows[0];
  const auto col = static_cast<int>(row.find_first_not_of(' ')) + 1;
  return s.cell(kBannerTop, col);
}

// TERM=xterm, whose description says 8 colours, and no COLORTERM: the terminal's answer
// decides, and only where none comes the description does (the bright ANSI blue). The
// user's NO_COLOR and COLORTERM decide over any answer.
struct DepthCase {
  Responder responder;
  std::string noColor;
  int palette;  // the banner's palette entry; -1 for a direct colour
  bool bold;
  std::string colorterm = "";  // COLORTERM; empty: not set
};

void PrintTo(const DepthCase& c, std::ostream* out) {
  *out << nameOf(c.responder) << (c.noColor.empty() ? "" : ", NO_COLOR")
       << (c.colorterm.empty() ? "" : ", COLORTERM=" + c.colorterm);
}

class ColourDepthFromTheAnswer : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ColourDepthFromTheAnswer, BannerInTheAnsweredDepth) {
  const DepthCase& c = GetParam();
  LaunchOptions options;
  options.term = "xterm";
  options.colorterm = c.colorterm;
  options.responder = c.responder;
  if (!c.noColor.empty()) options.extraEnv = {{"NO_COLOR", c.noColor}};
  Session s(options);
  ASSERT_TRUE(s.waitForRow(15, kInvitation)) << s.dump();
  s.pump(100);  // an answer that changes the depth redraws the screen
  const Cell cell = bannerCell(s);
  EXPECT_EQ(cell.palette, c.palette) << s.dump();
  if (c.palette < 0 && c.noColor.empty()) {  // 24-bit: the exact colour
    EXPECT_EQ(cell.fg, rgb(0x5555FF));
  }
  EXPECT_EQ(cell.bold, c.bold);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ColourDepthFromTheAnswer,
    ::testing::Values(DepthCase{Responder::Xterm, "", 63, false},     // Co 256: the palette
                      DepthCase{Responder::Xterm379, "", 63, false},  // entry 255: the palette
                      DepthCase{Responder::Rxvt, "", 63, false},      // the same, lone ESC
                      DepthCase{Responder::Kitty, "", -1, false},     // RGB: 24-bit
                      DepthCase{Responder::Foot, "", -1, false},      // RGB=8/8/8
                      DepthCase{Responder::Silent, "", 12, false},    // the description's 8
                      DepthCase{Responder::Emulator, "", 12, false},
                      // NO_COLOR and COLORTERM are the user's choice: no answer overrides them.
                      DepthCase{Responder::Kitty, "1", -1, true},
                      DepthCase{Responder::Xterm379, "1", -1, true},
                      DepthCase{Responder::Xterm379, "", -1, false, "truecolor"}),
    [](const ::testing::TestParamInfo<DepthCase>& test) {
      std::string name = nameOf(test.param.responder);
      if (!test.param.noColor.empty()) name += "NoColor";
      if (!test.param.colorterm.empty()) name += "Colorterm";
      std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
      return name;
    });

// The shell left a steady bar (CSI 6 SP q); the entry shows its underline; every end gives
// the bar back where the terminal told it, the terminal's default where it told nothing.
enum class End { Normal, Fatal, Suspend };

struct ShapeCase {
  Responder responder;
  End end;
  int shape;  // libvterm's: 1 block, 2 underline, 3 bar
  bool blink;
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
  static const char* kEnds[] = {"normal end", "SIGTERM", "suspend"};
  *out << nameOf(c.responder) << ", " << kEnds[static_cast<int>(c.end)];
}

class CursorShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CursorShape, GivenBackAsTheTerminalHadIt) {
  const ShapeCase& c = GetParam();
  LaunchOptions options;
  options.responder = c.responder;
  options.cursorStyleAtStart = 6;
  options.jobControl = c.end == End::Suspend;
  Session s(options);
  ASSERT_TRUE(reach(s, RunState::Entry)) << s.dump();
  ASSERT_EQ(s.cursor().shape, 2) << "the entry shows its underline";
  switch (c.end) {
    case End::Normal:
      s.send("2\r8\r");
      ASSERT_TRUE(waitLive(s)) << s.dump();
      s.send("\x1b");
      EXPECT_TRUE(s.waitExit().isExitCode(0));
      break;
    case End::Fatal:
      s.signalProgram(SIGTERM);
      EXPECT_EQ(s.waitExit().signal, SIGTERM);
      break;
    case End::Suspend:
      s.stopJob();
      ASSERT_TRUE(s.waitStopped()) << s.dump();
      break;
  }
  EXPECT_EQ(s.cursor().shape, c.shape) << s.dump();
  EXPECT_EQ(s.cursor().blink, c.blink);
  EXPECT_TRUE(s.cursor().visible);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CursorShape,
    ::testing::Values(ShapeCase{Responder::Xterm, End::Normal, 3, false},
                      ShapeCase{Responder::Xterm, End::Fatal, 3, false},
                      ShapeCase{Responder::Xterm, End::Suspend, 3, false},
                      ShapeCase{Responder::Foot, End::Normal, 3, false},
                      // No answer: CSI 0 SP q, the terminal's default (libvterm's
                      // blinking block).
                      ShapeCase{Responder::Silent, End::Normal, 1, true},
                      ShapeCase{Responder::Silent, End::Fatal, 1, true}));

// Answers in 8-bit form, and rxvt-unicode's colour ended by its ESC alone, reach the program
// before the first key: none of them is typed, so the pay entry starts empty.
struct C1Case {
  Responder responder;
  const char* locale;
};

void PrintTo(const C1Case& c, std::ostream* out) { *out << nameOf(c.responder) << ", " << c.locale; }

class AnswersInEveryForm : public ::testing::TestWithParam<C1Case> {};

TEST_P(AnswersInEveryForm, AreNeverTyped) {
  const C1Case& c = GetParam();
  if (!localeInstalled(c.locale)) {
    GTEST_SKIP() << c.locale << " is not installed (tests/install-deps.sh)";
  }
  LaunchOptions options;
  options.responder = c.responder;
  options.locale = c.locale;
  options.emulatorUtf8 = std::string_view(c.locale) == "C.UTF-8";
  Session s(options);
  ASSERT_TRUE(s.waitForRow(15, kInvitation)) << s.dump();
  s.pump(300);  // the answers are in
  ASSERT_TRUE(passTitle(s)) << s.dump();
  s.pump(100);
  EXPECT_TRUE(promptWaits(s, 1, kPayPrompt)) << s.dump();
  s.send("27200\r");
  EXPECT_TRUE(waitPrompt(s, 2, kDaysPrompt)) << s.dump();
  EXPECT_EQ(s.rowText(1), kPayPrompt + "27200") << s.dump();
}

INSTANTIATE_TEST_SUITE_P(Forms, AnswersInEveryForm,
                         ::testing::Values(C1Case{Responder::XtermC1, "it_IT.iso88591"},
                                           C1Case{Responder::XtermC1, "C.UTF-8"},
                                           C1Case{Responder::XtermUtf8C1, "C.UTF-8"},
                                           C1Case{Responder::XtermUtf8C1, "it_IT.iso88591"},
                                           C1Case{Responder::Rxvt, "C.UTF-8"}));

// The keypad in transmit mode where the description has smkx (st's Insert and Delete are
// CSI 2~ and 3~ only then, its cursor keys SS3), and back to normal at the end; Alt as ESC,
// the user's setting saved first and restored at the end.
TEST(TerminalKeys, StKeypadInTransmitModeAndItsKeys) {
  LaunchOptions options;
  options.term = "st-256color";
  options.responder = Responder::Xterm;
  Session s(options);
  ASSERT_TRUE(s.waitForRow(15, kInvitation)) << s.dump();
  const std::string& out = s.output();
  const std::size_t keypad = out.find("\x1b[?1h\x1b=");
  const std::size_t alt = out.find("\x1b[?1036s\x1b[?1036h");
  EXPECT_LT(keypad, out.find("\x1b[2J")) << "smkx before the first drawing";
  EXPECT_LT(alt, out.find("\x1b[2J"));
  ASSERT_TRUE(passTitle(s)) << s.dump();
  // 1234, Left twice (SS3 D in transmit mode), Delete, Insert, 9, Ctrl+End: 129.
  s.send("1234\x1bOD\x1bOD\x1b[3~\x1b[2~9\x1b[1;5F");
  ASSERT_TRUE(waitPrompt(s, 1, kPayPrompt, "129")) << s.dump();
  s.send("\r");
  ASSERT_TRUE(waitPrompt(s, 2, kDaysPrompt)) << s.dump();
  EXPECT_EQ(s.rowText(1), kPayPrompt + "129");
  s.signalProgram(SIGTERM);
  s.waitExit();
  const std::string& all = s.output();
  EXPECT_NE(all.find("\x1b[?1l\x1b>", keypad), std::string::npos) << "rmkx at the end";
  EXPECT_NE(all.find("\x1b[?1036r", alt), std::string::npos) << "Alt's setting restored";
}

// rxvt-unicode sends Alt+Left as ESC ESC [ D: Alt with Left, which the entry ignores, not
// Esc, which would empty it.
TEST(TerminalKeys, RxvtAltWithACursorKeyIsNoEsc) {
  LaunchOptions options;
  options.term = "rxvt-unicode-256color";
  Session s(options);
  ASSERT_TRUE(reach(s, RunState::Title)) << s.dump();
  ASSERT_TRUE(passTitle(s)) << s.dump();
  s.send("12\x1b\x1b[D" "3");
  EXPECT_TRUE(waitPrompt(s, 1, kPayPrompt, "123")) << s.dump();
}

// Latin-1's e acute and degree sign typed in one read between two digits: two characters
// of the entry, which refuses it, not a 12 with the two dropped.
TEST(TerminalKeys, EightBitCharactersThatLookLikeUtf8AreTheLocalesOwn) {
  if (!localeInstalled("it_IT.iso88591")) GTEST_SKIP() << "it_IT.iso88591 is not installed";
  LaunchOptions options;
  options.locale.clear();
  options.extraEnv = {{"LC_ALL", "it_IT.iso88591"}};
  options.emulatorUtf8 = false;
  Session s(options);
  ASSERT_TRUE(reach(s, RunState::Title)) << s.dump();
  ASSERT_TRUE(passTitle(s)) << s.dump();
  s.send("1\xE9\xB0" "2\r");
  EXPECT_TRUE(s.waitFor([&] { return s.anyRowHas("Redo from start"); })) << s.dump();
  EXPECT_EQ(s.rowText(1), kPayPrompt + "1\xC3\xA9\xC2\xB0" "2") << s.dump();
}

}  // namespace
}  // namespace rug::e2e
