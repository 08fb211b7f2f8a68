// The program on every terminal it is likely to meet: libvterm, tmux, and the terminal
// emulators of an X desktop on a private X server (xterm, kitty, alacritty, rxvt-unicode, st,
// mlterm, a VTE terminal, PuTTY, konsole, and GNU screen and tmux inside xterm), and libvterm
// in the settings users have (no cursor addressing, NO_COLOR, a Latin-1 locale, a light
// theme). On each, under a frozen clock: the title's first colour, the summary of 27200/272/8
// typed with the editing keys and Alt, and a clean end on ESC; under a running clock: the
// terminal's own pause and break keys (or SIGINT where no key breaks); then the hand-back: the
// terminal's settings, its cursor shape and the bytes its keys send are the same after the
// program as before it. The colours are checked as each terminal shows them for its TERM and
// COLORTERM; at each end, what the program leaves in the terminal's own background.
#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/real_terminal.hpp"
#include "tests/e2e/temp_dir.hpp"
#include "tests/e2e/transcript.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

struct ExpectedRow {
  int row;
  std::vector<Span> spans;
  bool restBlank = true;
};

// The banner in colour 9, then the invitation in colour 10.
std::vector<ExpectedRow> titleRows() {
  std::vector<ExpectedRow> rows;
  for (std::size_t i = 0; i < kBannerRows.size(); ++i) {
    rows.push_back({kBannerTop + static_cast<int>(i), {{1, kBannerRows[i], 9}}});
  }
  rows.push_back({11, {}});
  rows.push_back({14, {}});
  rows.push_back({15, {{1, kInvitation, 10}}});
  return rows;
}
const std::vector<ExpectedRow> kTitle = titleRows();

// The summary of 27200 a year, 272 days, 8 hours, with the live counter on it at 09:05:03:
// light green for the date and the live line, green for the precise field and the figures,
// light red for the options.
int summaryColour(int row, int col) {
  if (row <= 2) return row == 2 && col >= 40 ? 2 : 10;
  return row >= 13 ? 12 : 2;
}
std::vector<ExpectedRow> summaryRows() {
  std::vector<ExpectedRow> rows;
  for (const auto& [row, text] : kSummaryRows) {
    if (row == 12) continue;
    ExpectedRow expected{row, {}};
    if (row == 2) {
      expected.spans = {{1, text.substr(0, 38), summaryColour(2, 1)},
                        {40, text.substr(39), summaryColour(2, 40)}};
    } else if (!text.empty()) {
      expected.spans = {{1, text, summaryColour(row, 1)}};
    }
    rows.push_back(expected);
  }
  return rows;
}
const std::vector<ExpectedRow> kSummary = summaryRows();

const std::vector<ExpectedRow> kPayRows = {{1, {{1, trimmed(kPayPrompt), 10}}, false}};
const std::vector<ExpectedRow> kDaysRows = {
    {2, {{1, trimmed(kDaysPrompt), 10}, {kHintColumn, kDaysHint, 2}}, false}};
const std::vector<ExpectedRow> kHoursRows = {
    {3, {{1, trimmed(kHoursPrompt), 10}, {kHintColumn, kHoursHint, 2}}, false}};
// The live counter under a running clock: the date changes, so only its fixed parts.
const std::vector<ExpectedRow> kLive = {
    {1, {{1, "Data: ", 10}, {17, " - Ora: ", 10}}, false},
    {15, {{1, kOptionRows[2], 12}}},
};
// The break stop at the live counter's cursor, and the final key wait on the row below.
const std::vector<ExpectedRow> kBreakRows = {
    {3, {{1, kBreak, -1}}, false},
    {4, {{1, kHitAnyKey, -1}}, false},
};

// Bytes with the control characters spelled out, for messages.
std::string visible(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == 0x1B) {
      out += "\\e";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// How many pixels (3 bytes each) of two pictures of the same cell differ.
std::size_t differentPixels(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size()) / 3;
  std::size_t count = 0;
  for (std::size_t p = 0; p + 2 < a.size(); p += 3) {
    if (a.compare(p, 3, b, p, 3) != 0) ++count;
  }
  return count;
}

std::string probeKeyNames() {
  std::string names;
  for (const Key key : kProbeKeys) {
    names += std::string(names.empty() ? "" : ",") + spelling(key).name;
  }
  return names;
}

std::string mismatches(const Sight& sight, const ColourRendering& colours,
                       const std::vector<ExpectedRow>& rows) {
  std::string all;
  for (const ExpectedRow& expected : rows) {
    const std::string problem =
        rowMismatch(sight, colours, expected.row, expected.spans, expected.restBlank);
    if (!problem.empty()) all += "\n  " + problem;
  }
  return all;
}

// The rows with their text in any colour.
std::vector<ExpectedRow> anyColour(std::vector<ExpectedRow> rows) {
  for (ExpectedRow& row : rows) {
    for (Span& span : row.spans) span.colour = -1;
  }
  return rows;
}

// Looks until the rows are as expected; on failure returns what still differs.
std::string waitForRows(TerminalUnderTest& terminal, const ColourRendering& colours,
                        const std::vector<ExpectedRow>& rows, int timeoutMs = 8000) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    const Sight sight = terminal.look();
    const std::string problems = mismatches(sight, colours, rows);
    if (problems.empty()) return {};
    if (deadline.passed()) {
      return problems + "\n screen:" + describe(sight);
    }
    sleepMs(50);
  }
}

// Waits until row 1 differs from `before`.
bool rowOneChanges(TerminalUnderTest& terminal, const std::string& before, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  while (!deadline.passed()) {
    if (rowFingerprint(terminal.look(), 1) != before) return true;
    sleepMs(100);
  }
  return false;
}

// The figures, each typed once its prompt stands on screen.
void enterFigures(TerminalUnderTest& terminal, const ColourRendering& colours) {
  std::string problems = waitForRows(terminal, colours, kPayRows);
  ASSERT_EQ(problems, "") << "the first prompt";
  terminal.type("27200\r");
  problems = waitForRows(terminal, colours, kDaysRows);
  ASSERT_EQ(problems, "") << "the days prompt";
  terminal.type("272\r");
  problems = waitForRows(terminal, colours, kHoursRows);
  ASSERT_EQ(problems, "") << "the hours prompt";
  terminal.type("8\r");
}

// The same figures typed with the editing keys, each of which must do its part: a key that
// does nothing or something else leaves another figure. With `alt`, Alt+A and Alt+Left on
// the way, which must change nothing; with `ctrlKeys`, Ctrl+End and Ctrl+Left.
void enterFiguresEditing(TerminalUnderTest& terminal, const ColourRendering& colours, bool alt,
                         bool ctrlKeys) {
  std::string problems = waitForRows(terminal, colours, kPayRows);
  ASSERT_EQ(problems, "") << "the first prompt";
  terminal.type("92019");
  terminal.press(Key::Home);
  terminal.press(Key::Insert);  // inserts from here
  terminal.type("2");           // 292019
  terminal.press(Key::Delete);  // 22019
  terminal.type("7");           // 272019
  terminal.press(Key::End);     // overwrites again
  if (alt) {
    terminal.press(Key::AltA);
    terminal.press(Key::AltLeft);
  }
  terminal.press(Key::Left);
  terminal.press(Key::Left);
  terminal.press(Key::Left);
  terminal.press(Key::Right);   // on the 1
  terminal.press(Key::Delete);  // 27209
  terminal.type("0");           // 27200
  // The figure after the prompt and a blank, then the cursor, then nothing.
  const int figure = static_cast<int>(trimmed(kPayPrompt).size()) + 2;
  const std::vector<Span> spans = {
      {1, trimmed(kPayPrompt), 10}, {figure, "27200", -1}, {figure + 6, std::string(80, ' '), -1}};
  const std::vector<ExpectedRow> typed = {{1, spans, false}};
  problems = waitForRows(terminal, colours, typed, 5000);
  ASSERT_EQ(problems, "") << "the yearly pay after the editing keys";
  terminal.type("\r");
  problems = waitForRows(terminal, colours, kDaysRows);
  ASSERT_EQ(problems, "") << "the days prompt";
  if (ctrlKeys) {
    terminal.type("27299");
    terminal.press(Key::Left);
    terminal.press(Key::Left);
    terminal.press(Key::CtrlEnd);  // 272
  } else {
    terminal.type("272");
  }
  terminal.type("\r");
  problems = waitForRows(terminal, colours, kHoursRows);
  ASSERT_EQ(problems, "") << "the hours prompt";
  if (ctrlKeys) {
    terminal.type("98");
    terminal.press(Key::CtrlLeft);
    terminal.press(Key::Delete);  // 8
  } else {
    terminal.type("8");
  }
  terminal.type("\r");
}

// Answers a stop's last key wait and waits for the end. Keys typed during the short pause
// before that wait are dropped, so a key that came too early is typed again.
RunRecord answerTheLastWait(TerminalUnderTest& terminal) {
  RunRecord record;
  for (int attempt = 0; attempt < 3 && !record.finished; ++attempt) {
    sleepMs(500);
    terminal.type("a");
    record = terminal.waitEnd(1500);
  }
  return record;
}

void expectCleanEnd(const RunRecord& record) {
  ASSERT_TRUE(record.finished) << "the program did not end";
  EXPECT_EQ(record.status, 0);
  EXPECT_FALSE(record.ttyBefore.empty());
  EXPECT_EQ(record.ttyAfter, record.ttyBefore) << "the terminal's settings were not handed back";
}

// What an end leaves: the cells after the last character of each row, and the empty rows, in
// the terminal's own background; with `textToo` the text on black (on its own background when
// colourless).
std::string handBackMismatch(const Sight& sight, Rgb own, bool colourless, bool textToo = true) {
  if (!sight.text) return "the terminal tells no cells";
  const Rgb textBackground = colourless ? own : rgb(0x000000);
  std::string problems;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    int last = 0;
    for (int col = 1; col <= 80; ++col) {
      if (sight.text->cell(row, col).text != " ") last = col;
    }
    for (int col = 1; col <= 80; ++col) {
      const TextCell& cell = sight.text->cell(row, col);
      const bool text = col <= last && cell.text != " ";
      if (text && !textToo) continue;
      const Rgb want = text ? textBackground : col > last ? own : cell.bg.value_or(own);
      if (!cell.bg || !(*cell.bg == want)) {
        if (count++ < 6) {
          std::ostringstream note;
          note << " row " << row << " col " << col << ": background "
               << (cell.bg ? *cell.bg : Rgb{}) << ", expected " << want << ";";
          problems += note.str();
        }
      }
    }
  }
  return problems;
}

// Reads until the program has written `text`; false when it does not come.
bool waitReceived(TerminalUnderTest& terminal, std::string_view text, int timeoutMs = 8000) {
  const Deadline deadline(timeoutMs);
  while (!deadline.passed()) {
    terminal.look();
    const std::optional<std::string> seen = terminal.received();
    if (seen && seen->find(text) != std::string::npos) return true;
    sleepMs(20);
  }
  return false;
}

// A terminal that cannot place the cursor gets, byte for byte, the text that a redirected run
// writes (the pty turns each line feed into CR LF), and the bell of ESC, while its keys are
// read in raw mode. A loop's last line waits for its line end until the next text.
void plainTextRun(TerminalUnderTest& terminal) {
  terminal.launch(FakeClock::Frozen, false);
  ASSERT_TRUE(waitReceived(terminal, "PREMI UN TASTO PER COMINCIARE")) << "the title";
  terminal.type("x");
  ASSERT_TRUE(waitReceived(terminal, "Quanto guadagni all'anno? Euro ")) << "the first prompt";
  terminal.type("27200\r");
  ASSERT_TRUE(waitReceived(terminal, "Quanti giorni lavori all'anno? ")) << "the days prompt";
  terminal.type("272\r");
  ASSERT_TRUE(waitReceived(terminal, "Quante ore lavori al giorno? ")) << "the hours prompt";
  terminal.type("8\r");
  ASSERT_TRUE(waitReceived(terminal, "(Euro         0.00000000)")) << "the live counter";
  terminal.type("\x1b");
  expectCleanEnd(terminal.waitEnd(5000));
  std::string seen = terminal.received().value_or("");
  EXPECT_EQ(seen.find('\x1b'), std::string::npos) << "an escape sequence was sent";
  EXPECT_EQ(std::erase(seen, '\a'), 1U) << "the bell of ESC";
  for (std::size_t at = seen.find("\r\r\n"); at != std::string::npos; at = seen.find("\r\r\n", at)) {
    seen.erase(at, 1);
  }
  // The transcript, and maybe the live counter's first pass once more: in a pipe the ESC is
  // there before the second pass, here it may come after it, whose text differs from the
  // first pass's (which ends the summary's text).
  const std::string transcript = readTranscript("road.txt");
  const std::string live =
      "Data: 07/03/2024 - Ora: 09:05:03\r\n"
      "Ora stai guadagnando Euro         0.00\r\n"
      "(Euro         0.00000000)\r\n";
  EXPECT_TRUE(seen == transcript || seen == transcript + live) << seen;
}

ColourRendering rendering(std::vector<std::pair<int, std::uint32_t>> shown, double minCoverage,
                          int tolerance) {
  ColourRendering r;
  for (const auto& [colour, hex] : shown) r.shown[colour] = rgb(hex);
  r.minCoverage = minCoverage;
  r.pixelTolerance = tolerance;
  return r;
}

// The colours that the program uses, as 24-bit colours.
const std::vector<std::pair<int, std::uint32_t>> kExact = {
    {2, 0x00AA00}, {3, 0x00AAAA}, {9, 0x5555FF}, {10, 0x55FF55}, {11, 0x55FFFF}, {12, 0xFF5555}};

enum class Scenario {
  Screens,    // the screens in place, as above
  PlainText,  // a terminal that cannot place the cursor: the text of a redirected run
};

struct TerminalCase {
  const char* name;
  bool needsX;
  std::unique_ptr<TerminalUnderTest> (*start)(const XDisplay* display, std::string& whyNot);
  std::string setting;  // what the program finds: size, TERM, COLORTERM
  ColourRendering colours;
  Scenario scenario = Scenario::Screens;
  // Typed at the first prompt as one letter, which must show as e grave; then erased.
  std::string accent;
  // The terminal's own background: at each end, every cell after the text of its row and
  // every empty row must be back in it, and the text must stand on black, or with
  // `colourless` on the terminal's own background too.
  std::optional<Rgb> ownBackground;
  bool colourless = false;
  // Alt with a key reaches the program as Alt: false where the terminal sends it as a
  // character (GNU screen inside an xterm whose Alt sets the eighth bit types "á").
  bool alt = true;
  // The pause key typed before the program starts holds the title on its first pass: false
  // where the key pauses only once the program has made Alt send ESC (mlterm), so that the
  // title is taken in whatever colour it shows.
  bool pauseAhead = true;
  // Ctrl+End and Ctrl+Left reach the program: false where the first sends nothing and the
  // second arrives as Left (PuTTY).
  bool ctrlKeys = true;
  // The cursor's picture after the program is compared with the one before: false where the
  // terminal cannot tell its shape and its CSI 0 SP q does not bring its default back
  // (konsole keeps a bar it has once drawn).
  bool cursorPicture = true;
  // Keys that pause and break reach the program: false where none does (tmux inside an
  // xterm whose Alt sets the eighth bit), and a SIGINT from outside breaks.
  bool pauseAndBreakKeys = true;
};

std::unique_ptr<TerminalUnderTest> libvtermWith(std::string& whyNot, LibvtermSetup setup) {
  return startLibvterm(whyNot, setup);
}

std::unique_ptr<TerminalUnderTest> libvtermLatin1(std::string& whyNot) {
  // The locale is made by tests/install-deps.sh.
  const locale_t latin1 = ::newlocale(LC_CTYPE_MASK, "it_IT.ISO-8859-1", locale_t{});
  if (latin1 == locale_t{}) {
    whyNot = "the locale it_IT.ISO-8859-1 is not installed (tests/install-deps.sh makes it)";
    return nullptr;
  }
  ::freelocale(latin1);
  LibvtermSetup setup;
  setup.locale = "it_IT.ISO-8859-1";
  setup.utf8 = false;
  return startLibvterm(whyNot, setup);
}

template <Emulator which>
std::unique_ptr<TerminalUnderTest> emulator(const XDisplay* display, std::string& whyNot) {
  return startEmulator(which, *display, whyNot);
}

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

// The nearest entries of the 256-colour palette: 34, 37, 63, 83, 87, 203.
const std::vector<std::pair<int, std::uint32_t>> kPalette256 = {
    {2, 0x00AF00}, {3, 0x00AFAF}, {9, 0x5F5FFF}, {10, 0x5FFF5F}, {11, 0x5FFFFF}, {12, 0xFF5F5F}};
// The 16 ANSI colours in xterm's own palette: green 32, cyan 36, and the bright 94, 92, 96, 91.
const std::vector<std::pair<int, std::uint32_t>> kXtermAnsi = {
    {2, 0x00CD00}, {3, 0x00CDCD}, {9, 0x5C5CFF}, {10, 0x00FF00}, {11, 0x00FFFF}, {12, 0xFF0000}};

const TerminalCase kTerminals[] = {
    {"libvterm", false, [](const XDisplay*, std::string& whyNot) { return startLibvterm(whyNot); },
     "25x80 TERM=xterm-256color COLORTERM=truecolor", rendering(kExact, 1.0, 0), Scenario::Screens,
     "", std::nullopt, false},
    {"tmux", false, [](const XDisplay*, std::string& whyNot) { return startTmux(whyNot); },
     "25x80 TERM=tmux-256color COLORTERM=", rendering(kPalette256, 1.0, 0), Scenario::Screens, "",
     std::nullopt, false},
    // TERM=xterm, whose description says 8 colours; xterm answers no XTGETTCAP, but its
    // palette's entry 255: 256 colours, which its bitmap font draws exactly.
    {"xterm", true, emulator<Emulator::Xterm>, "25x80 TERM=xterm COLORTERM=",
     rendering(kPalette256, 1.0, 0), Scenario::Screens, "", std::nullopt, false},
    // 24-bit colours, drawn with an antialiased font: glyph pixels are the colour scaled by
    // their coverage.
    {"kitty", true, emulator<Emulator::Kitty>, "25x80 TERM=xterm-kitty COLORTERM=truecolor",
     rendering(kExact, 0.5, 24), Scenario::Screens, "", std::nullopt, false},
    {"alacritty", true, emulator<Emulator::Alacritty>, "25x80 TERM=alacritty COLORTERM=truecolor",
     rendering(kExact, 0.5, 24), Scenario::Screens, "", std::nullopt, false},
    // 256 colours in a bitmap font.
    {"rxvt_unicode", true, emulator<Emulator::Rxvt>,
     "25x80 TERM=rxvt-unicode-256color COLORTERM=rxvt-xpm", rendering(kPalette256, 1.0, 0),
     Scenario::Screens, "", std::nullopt, false},
    {"st", true, emulator<Emulator::St>, "25x80 TERM=st-256color COLORTERM=",
     rendering(kPalette256, 0.5, 24), Scenario::Screens, "", std::nullopt, false},
    // TERM=mlterm says 8 colours; mlterm answers for its 256.
    {"mlterm", true, emulator<Emulator::Mlterm>, "25x80 TERM=mlterm COLORTERM=",
     rendering(kPalette256, 0.5, 24), Scenario::Screens, "", std::nullopt, false, true, false},
    {"vte", true, emulator<Emulator::Vte>, "25x80 TERM=xterm-256color COLORTERM=truecolor",
     rendering(kExact, 0.5, 24), Scenario::Screens, "", std::nullopt, false},
    // TERM=xterm again, and PuTTY too answers the palette's entry 255 only. Its Ctrl+End
    // sends nothing, and under the keypad transmit mode its Ctrl+Left is CSI D (Left SS3 D).
    {"pterm", true, emulator<Emulator::Putty>, "25x80 TERM=xterm COLORTERM=",
     rendering(kPalette256, 1.0, 0), Scenario::Screens, "", std::nullopt, false, true, true, false},
    {"konsole", true, emulator<Emulator::Konsole>, "25x80 TERM=xterm-256color COLORTERM=truecolor",
     rendering(kExact, 0.5, 24), Scenario::Screens, "", std::nullopt, false, true, true, true,
     false},
    // tmux passes its 256 colours on to the xterm around it, which has them.
    {"tmux_in_xterm", true, emulator<Emulator::TmuxInXterm>, "25x80 TERM=tmux-256color COLORTERM=",
     rendering(kPalette256, 1.0, 0), Scenario::Screens, "", std::nullopt, false, false, false, true,
     true, false},
    // TERM=screen says 8 colours and screen answers no question: the 16 ANSI colours, which
    // reach the xterm around it as they are.
    {"screen", true, emulator<Emulator::Screen>, "25x80 TERM=screen COLORTERM=",
     rendering(kXtermAnsi, 1.0, 0), Scenario::Screens, "", std::nullopt, false, false},
    // No cursor addressing: the plain text of a redirected run, not a single sequence.
    {"libvterm_dumb", false,
     [](const XDisplay*, std::string& whyNot) {
       LibvtermSetup setup;
       setup.term = "dumb";
       return libvtermWith(whyNot, setup);
     },
     "25x80 TERM=dumb COLORTERM=truecolor", rendering(kExact, 1.0, 0), Scenario::PlainText, "",
     std::nullopt, false},
    // NO_COLOR on a light theme: every text in the terminal's own colours, black on white.
    {"libvterm_no_color", false,
     [](const XDisplay*, std::string& whyNot) {
       LibvtermSetup setup;
       setup.extraEnv = {{"NO_COLOR", "1"}};
       setup.lightTheme = true;
       return libvtermWith(whyNot, setup);
     },
     "25x80 TERM=xterm-256color COLORTERM=truecolor",
     rendering({{2, 0x000000}, {3, 0x000000}, {9, 0x000000}, {10, 0x000000}, {11, 0x000000},
                {12, 0x000000}},
               1.0, 0),
     Scenario::Screens, "", rgb(0xFFFFFF), true},
    // A Latin-1 terminal and locale: e grave typed as its one byte comes back as that byte.
    {"libvterm_latin1", false,
     [](const XDisplay*, std::string& whyNot) { return libvtermLatin1(whyNot); },
     "25x80 TERM=xterm-256color COLORTERM=truecolor", rendering(kExact, 1.0, 0),
     Scenario::Screens, "\xE8", std::nullopt, false},
    // Black on white: the program's black stays behind its text, and only there.
    {"libvterm_light", false,
     [](const XDisplay*, std::string& whyNot) {
       LibvtermSetup setup;
       setup.lightTheme = true;
       return libvtermWith(whyNot, setup);
     },
     "25x80 TERM=xterm-256color COLORTERM=truecolor", rendering(kExact, 1.0, 0),
     Scenario::Screens, "\xC3\xA8", rgb(0xFFFFFF), false},
};

// A run under the running clock, from the title to the live counter.
void runToTheLiveCounter(TerminalUnderTest& terminal, const ColourRendering& colours) {
  terminal.launch(FakeClock::Running, false);
  std::string problems = waitForRows(terminal, colours, {kTitle.back()});
  ASSERT_EQ(problems, "") << "the title";
  terminal.type("x");
  enterFigures(terminal, colours);
  if (::testing::Test::HasFatalFailure()) return;
  problems = waitForRows(terminal, colours, kLive);
  ASSERT_EQ(problems, "") << "the live counter";
}

class EveryTerminal : public ::testing::TestWithParam<TerminalCase> {
 protected:
  // One X server for the whole run, started when the first terminal needs it.
  static const XDisplay* display(std::string& whyNot) {
    if (!displayTried_) {
      displayTried_ = true;
      logs_ = std::make_unique<TempDir>();
      display_ = XDisplay::start(logs_->path(), displayWhyNot_);
    }
    whyNot = displayWhyNot_;
    return display_.get();
  }
  static void TearDownTestSuite() {
    display_.reset();
    logs_.reset();
  }

 private:
  static inline bool displayTried_ = false;
  static inline std::string displayWhyNot_;
  static inline std::unique_ptr<TempDir> logs_;
  static inline std::unique_ptr<XDisplay> display_;
};

TEST_P(EveryTerminal, ShowsTheScreensTakesItsKeysAndHandsTheTerminalBack) {
  const TerminalCase& c = GetParam();
  std::string whyNot;
  const XDisplay* x = nullptr;
  if (c.needsX) {
    x = display(whyNot);
    if (x == nullptr) GTEST_SKIP() << c.name << " needs an X server: " << whyNot;
  }
  const std::unique_ptr<TerminalUnderTest> terminal = c.start(x, whyNot);
  if (!terminal) GTEST_SKIP() << c.name << " cannot start here: " << whyNot;
  ASSERT_EQ(terminal->settingSeen(), c.setting) << "the colours expected below assume it";
  if (c.scenario == Scenario::PlainText) {
    plainTextRun(*terminal);
    return;
  }

  {
    SCOPED_TRACE("frozen clock: title, summary, ESC");
    // The pause key typed ahead holds the title on its first pass, in colour 9.
    terminal->launch(FakeClock::Frozen, c.pauseAhead);
    std::string problems =
        waitForRows(*terminal, c.colours, c.pauseAhead ? kTitle : anyColour(kTitle));
    ASSERT_EQ(problems, "") << "the title on its first pass";
    if (c.pauseAhead) {
      terminal->type("a");  // ends the pause, and is not seen as a key
      sleepMs(150);
    }
    terminal->type("x");  // the title's key
    if (!c.accent.empty()) {
      const std::string prompt = "Quanto guadagni all'anno? Euro";
      problems = waitForRows(*terminal, c.colours, kPayRows);
      ASSERT_EQ(problems, "") << "the first prompt";
      terminal->type(c.accent);
      const auto rowOne = [&] {
        const Sight sight = terminal->look();
        return sight.text ? sight.text->rowText(1) : std::string();
      };
      const Deadline shown(5000);
      while (rowOne() != prompt + " \xC3\xA8" && !shown.passed()) sleepMs(20);
      ASSERT_EQ(rowOne(), prompt + " \xC3\xA8") << "the accented letter typed";
      terminal->type("\x7f");  // Backspace takes it away again
      const Deadline erased(5000);
      while (rowOne() != prompt && !erased.passed()) sleepMs(20);
    }
    enterFiguresEditing(*terminal, c.colours, c.alt, c.ctrlKeys);
    if (HasFatalFailure()) return;
    problems = waitForRows(*terminal, c.colours, kSummary);
    ASSERT_EQ(problems, "") << "the summary with the live counter";
    terminal->type("\x1b");
    expectCleanEnd(terminal->waitEnd(5000));
    if (HasFatalFailure()) return;
    if (c.ownBackground) {
      EXPECT_EQ(handBackMismatch(terminal->look(), *c.ownBackground, c.colourless), "")
          << "after ESC:" << describe(terminal->look());
    }
  }
  {
    SCOPED_TRACE("running clock: pause, resume, break");
    runToTheLiveCounter(*terminal, c.colours);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(rowOneChanges(*terminal, rowFingerprint(terminal->look(), 1), 3000))
        << "the clock on row 1 does not move";
    if (c.pauseAndBreakKeys) {
      terminal->pressPause();
      sleepMs(400);  // the pass under way ends; then nothing changes
      const std::string held = rowFingerprint(terminal->look(), 1);
      EXPECT_FALSE(rowOneChanges(*terminal, held, 1700)) << "the pause key did not hold row 1";
      terminal->type("a");
      EXPECT_TRUE(rowOneChanges(*terminal, held, 3000)) << "a key did not end the pause";
      terminal->pressBreak();
    } else {
      ASSERT_TRUE(terminal->signalProgram(SIGINT));
    }
    const std::string problems = waitForRows(*terminal, c.colours, kBreakRows, 5000);
    ASSERT_EQ(problems, "") << "the break key did not stop the program";
    expectCleanEnd(answerTheLastWait(*terminal));
    if (c.ownBackground) {
      EXPECT_EQ(handBackMismatch(terminal->look(), *c.ownBackground, c.colourless), "")
          << "after the break:" << describe(terminal->look());
    }
  }
  {
    SCOPED_TRACE("the hand-back: settings, cursor shape and keyboard modes as before");
    // A terminal that tells the shape it shows gets back the user's steady bar; one that
    // does not, its own default shape.
    Probe before = terminal->probe(CursorFirst::SteadyBar);
    if (before.done && before.shapeAnswer.find("$r") == std::string::npos) {
      before = terminal->probe(CursorFirst::TerminalsDefault);
    }
    if (before.done) {
      // What the terminal sends and answers, kept in the test's report.
      RecordProperty("keys", probeKeyNames() + " send " + visible(before.keys));
      RecordProperty("answers", visible(before.shapeAnswer));
      // The entry in insert mode, which changes the cursor's shape, broken off with Ctrl+C.
      terminal->launch(FakeClock::Frozen, false);
      std::string problems = waitForRows(*terminal, c.colours, {kTitle.back()});
      ASSERT_EQ(problems, "") << "the title";
      terminal->type("x");
      problems = waitForRows(*terminal, c.colours, kPayRows);
      ASSERT_EQ(problems, "") << "the first prompt";
      terminal->type("1");
      terminal->press(Key::Insert);
      sleepMs(300);
      terminal->press(Key::CtrlC);
      expectCleanEnd(answerTheLastWait(*terminal));
      const Probe after = terminal->probe(CursorFirst::AsItIs);
      ASSERT_TRUE(after.done) << "the probe after the program";
      EXPECT_EQ(visible(after.keys), visible(before.keys))
          << "the keys send other bytes after the program (keys: " << probeKeyNames() << ")";
      EXPECT_EQ(visible(after.shapeAnswer), visible(before.shapeAnswer))
          << "the cursor shape is not the one before the program";
      if (c.cursorPicture) {
        EXPECT_EQ(differentPixels(after.cursorPixels, before.cursorPixels), 0U)
            << "the cursor looks different after the program (pixels of its cell that differ)";
      }
    }
  }
  if (c.ownBackground) {
    SCOPED_TRACE("running clock: SIGTERM from outside in the live counter");
    runToTheLiveCounter(*terminal, c.colours);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(terminal->signalProgram(SIGTERM));
    const RunRecord record = terminal->waitEnd(5000);
    ASSERT_TRUE(record.finished) << "SIGTERM did not end the program";
    EXPECT_EQ(record.ttyAfter, record.ttyBefore) << "the terminal's settings were not handed back";
    // The clock wrapper reports the signal below the screen, in the terminal's own colours.
    EXPECT_EQ(handBackMismatch(terminal->look(), *c.ownBackground, c.colourless, false), "")
        << "after SIGTERM:" << describe(terminal->look());
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, EveryTerminal, ::testing::ValuesIn(kTerminals),
                         [](const ::testing::TestParamInfo<TerminalCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace rug::e2e
