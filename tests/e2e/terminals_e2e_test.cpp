// The program on every terminal it is likely to meet: libvterm, tmux, and xterm and kitty on a
// private X server, and libvterm in the settings users have (no cursor addressing, NO_COLOR,
// a Latin-1 locale, a light theme). On each, under a frozen clock: the title's first colour,
// the summary of 27200/272/8 and a clean end on ESC; under a running clock: the terminal's own
// pause and break keys. The colours are checked as each terminal shows them for its TERM and
// COLORTERM; at each end, what the program leaves in the terminal's own background.
#include <gtest/gtest.h>

#include <locale.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/real_terminal.hpp"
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

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

const TerminalCase kTerminals[] = {
    {"libvterm", false, [](const XDisplay*, std::string& whyNot) { return startLibvterm(whyNot); },
     "25x80 TERM=xterm-256color COLORTERM=truecolor", rendering(kExact, 1.0, 0), Scenario::Screens,
     "", std::nullopt, false},
    // 256 colours: the nearest palette entries 34, 37, 63, 83, 87, 203.
    {"tmux", false, [](const XDisplay*, std::string& whyNot) { return startTmux(whyNot); },
     "25x80 TERM=tmux-256color COLORTERM=",
     rendering({{2, 0x00AF00},
                {3, 0x00AFAF},
                {9, 0x5F5FFF},
                {10, 0x5FFF5F},
                {11, 0x5FFFFF},
                {12, 0xFF5F5F}},
               1.0, 0),
     Scenario::Screens, "", std::nullopt, false},
    // 16 ANSI colours in xterm's palette (a description of 16 colours): green 32, cyan 36,
    // and the bright 94, 92, 96, 91; its bitmap font draws them exactly.
    {"xterm", true,
     [](const XDisplay* display, std::string& whyNot) { return startXterm(*display, whyNot); },
     "25x80 TERM=xterm-16color COLORTERM=",
     rendering({{2, 0x00CD00},
                {3, 0x00CDCD},
                {9, 0x5C5CFF},
                {10, 0x00FF00},
                {11, 0x00FFFF},
                {12, 0xFF0000}},
               1.0, 0),
     Scenario::Screens, "", std::nullopt, false},
    // 24-bit colours, drawn with an antialiased font: glyph pixels are the colour scaled by
    // their coverage.
    {"kitty", true,
     [](const XDisplay* display, std::string& whyNot) { return startKitty(*display, whyNot); },
     "25x80 TERM=xterm-kitty COLORTERM=truecolor", rendering(kExact, 0.5, 24),
     Scenario::Screens, "", std::nullopt, false},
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
    terminal->launch(FakeClock::Frozen, true);
    std::string problems = waitForRows(*terminal, c.colours, kTitle);
    ASSERT_EQ(problems, "") << "the title on its first pass";
    terminal->type("a");  // ends the pause, and is not seen as a key
    sleepMs(150);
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
    enterFigures(*terminal, c.colours);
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
    terminal->pressPause();
    sleepMs(400);  // the pass under way ends; then nothing changes
    const std::string held = rowFingerprint(terminal->look(), 1);
    EXPECT_FALSE(rowOneChanges(*terminal, held, 1700)) << "the pause key did not hold row 1";
    terminal->type("a");
    EXPECT_TRUE(rowOneChanges(*terminal, held, 3000)) << "a key did not end the pause";

    terminal->pressBreak();
    const std::string problems = waitForRows(*terminal, c.colours, kBreakRows, 5000);
    ASSERT_EQ(problems, "") << "the break key did not stop the program";
    // Keys typed during the short pause before the final wait are dropped: try again.
    RunRecord record;
    for (int attempt = 0; attempt < 3 && !record.finished; ++attempt) {
      sleepMs(500);
      terminal->type("a");
      record = terminal->waitEnd(1500);
    }
    expectCleanEnd(record);
    if (c.ownBackground) {
      EXPECT_EQ(handBackMismatch(terminal->look(), *c.ownBackground, c.colourless), "")
          << "after the break:" << describe(terminal->look());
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
