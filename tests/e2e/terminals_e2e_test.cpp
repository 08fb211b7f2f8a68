// The program on every terminal it is likely to meet: libvterm, tmux, and xterm and kitty on a
// private X server. On each, under a frozen clock: the title's first colour, the summary of
// 27200/272/8 and a clean end on ESC; under a running clock: the terminal's own pause and
// break keys. The colours are checked as each terminal shows them for its TERM and COLORTERM.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/real_terminal.hpp"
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

struct TerminalCase {
  const char* name;
  bool needsX;
  std::unique_ptr<TerminalUnderTest> (*start)(const XDisplay* display, std::string& whyNot);
  std::string setting;  // what the program finds: size, TERM, COLORTERM
  ColourRendering colours;
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

const TerminalCase kTerminals[] = {
    {"libvterm", false, [](const XDisplay*, std::string& whyNot) { return startLibvterm(whyNot); },
     "25x80 TERM=xterm-256color COLORTERM=truecolor", rendering(kExact, 1.0, 0)},
    // 256 colours: the nearest palette entries 34, 37, 63, 83, 87, 203.
    {"tmux", false, [](const XDisplay*, std::string& whyNot) { return startTmux(whyNot); },
     "25x80 TERM=tmux-256color COLORTERM=",
     rendering({{2, 0x00AF00},
                {3, 0x00AFAF},
                {9, 0x5F5FFF},
                {10, 0x5FFF5F},
                {11, 0x5FFFFF},
                {12, 0xFF5F5F}},
               1.0, 0)},
    // 16 ANSI colours in xterm's palette: green 32, cyan 36, and the bright 94, 92, 96, 91;
    // its bitmap font draws them exactly.
    {"xterm", true,
     [](const XDisplay* display, std::string& whyNot) { return startXterm(*display, whyNot); },
     "25x80 TERM=xterm COLORTERM=",
     rendering({{2, 0x00CD00},
                {3, 0x00CDCD},
                {9, 0x5C5CFF},
                {10, 0x00FF00},
                {11, 0x00FFFF},
                {12, 0xFF0000}},
               1.0, 0)},
    // 24-bit colours, drawn with an antialiased font: glyph pixels are the colour scaled by
    // their coverage.
    {"kitty", true,
     [](const XDisplay* display, std::string& whyNot) { return startKitty(*display, whyNot); },
     "25x80 TERM=xterm-kitty COLORTERM=truecolor", rendering(kExact, 0.5, 24)},
};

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

  {
    SCOPED_TRACE("frozen clock: title, summary, ESC");
    // The pause key typed ahead holds the title on its first pass, in colour 9.
    terminal->launch(FakeClock::Frozen, true);
    std::string problems = waitForRows(*terminal, c.colours, kTitle);
    ASSERT_EQ(problems, "") << "the title on its first pass";
    terminal->type("a");  // ends the pause, and is not seen as a key
    sleepMs(150);
    terminal->type("x");  // the title's key
    enterFigures(*terminal, c.colours);
    if (HasFatalFailure()) return;
    problems = waitForRows(*terminal, c.colours, kSummary);
    ASSERT_EQ(problems, "") << "the summary with the live counter";
    terminal->type("\x1b");
    expectCleanEnd(terminal->waitEnd(5000));
    if (HasFatalFailure()) return;
  }
  {
    SCOPED_TRACE("running clock: pause, resume, break");
    terminal->launch(FakeClock::Running, false);
    std::string problems = waitForRows(*terminal, c.colours, {kTitle.back()});
    ASSERT_EQ(problems, "") << "the title";
    terminal->type("x");
    enterFigures(*terminal, c.colours);
    if (HasFatalFailure()) return;
    problems = waitForRows(*terminal, c.colours, kLive);
    ASSERT_EQ(problems, "") << "the live counter";

    ASSERT_TRUE(rowOneChanges(*terminal, rowFingerprint(terminal->look(), 1), 3000))
        << "the clock on row 1 does not move";
    terminal->pressPause();
    sleepMs(400);  // the pass under way ends; then nothing changes
    const std::string held = rowFingerprint(terminal->look(), 1);
    EXPECT_FALSE(rowOneChanges(*terminal, held, 1700)) << "the pause key did not hold row 1";
    terminal->type("a");
    EXPECT_TRUE(rowOneChanges(*terminal, held, 3000)) << "a key did not end the pause";

    terminal->pressBreak();
    problems = waitForRows(*terminal, c.colours, kBreakRows, 5000);
    ASSERT_EQ(problems, "") << "the break key did not stop the program";
    // Keys typed during the short pause before the final wait are dropped: try again.
    RunRecord record;
    for (int attempt = 0; attempt < 3 && !record.finished; ++attempt) {
      sleepMs(500);
      terminal->type("a");
      record = terminal->waitEnd(1500);
    }
    expectCleanEnd(record);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, EveryTerminal, ::testing::ValuesIn(kTerminals),
                         [](const ::testing::TestParamInfo<TerminalCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace rug::e2e
