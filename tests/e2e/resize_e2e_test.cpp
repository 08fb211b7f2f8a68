// The program on a terminal that changes under it: sizes from too small to 80x24 and 80x25,
// a stop and a continue from outside, and the Linux console's TERM with its 8 colours and
// cursor shapes. The terminal here is a pseudo-terminal read by libvterm that can be resized,
// with a parent that runs the program as a job in its own process group, as a shell does.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

// The program as a job under the frozen clock, on a terminal of `rows` x `cols`.
LaunchOptions asJob(int rows = 25, int cols = 80) {
  LaunchOptions options;
  options.rows = rows;
  options.cols = cols;
  options.clock = FakeClock::Frozen;
  options.jobControl = true;
  return options;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool titleWhole(const Session& t) {
  for (std::size_t i = 0; i < kBannerRows.size(); ++i) {
    if (t.rowText(kBannerTop + static_cast<int>(i)) != trimmed(kBannerRows[i])) return false;
  }
  return t.rowText(1).empty() && t.rowText(15) == kInvitation;
}

bool liveWhole(const Session& t) {
  for (const auto& [row, text] : kSummaryRows) {
    if (t.rowText(row) != text) return false;
  }
  return startsWith(t.rowText(10), kCreditsStart) &&
         startsWith(t.rowText(11), kSecondCreditStart);
}

// From the title's key to the live counter, each figure typed once its prompt is there.
void enterFigures(Session& t) {
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), trimmed(kPayPrompt)); })) << t.dump();
  t.send("27200\r");
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(2), trimmed(kDaysPrompt)); })) << t.dump();
  t.send("272\r");
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(3), trimmed(kHoursPrompt)); })) << t.dump();
  t.send("8\r");
  ASSERT_TRUE(t.waitFor([&] { return liveWhole(t); })) << t.dump();
}

void expectCleanEnd(Session& t) {
  t.send("\x1b");
  const ExitStatus status = t.waitExit();
  EXPECT_TRUE(status.isExitCode(0)) << status;
  EXPECT_EQ(t.slaveTermios(), t.termiosAtStart());
}

// ---- Sizes --------------------------------------------------------------------------------------

// Started with SIGWINCH ignored (`trap '' WINCH` in the shell): the program follows a
// resize all the same, since an ignored SIGWINCH is the default and says nothing.
TEST(TerminalSize, FollowedWithSigwinchIgnoredAtTheStart) {
  LaunchOptions options = asJob();
  options.ignoredSignals = {SIGWINCH};
  Session t(options);
  ASSERT_TRUE(t.waitFor([&] { return titleWhole(t); })) << t.dump();
  t.resize(20, 60);
  EXPECT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), kNoticeStart); })) << t.dump();
  t.resize(25, 80);
  EXPECT_TRUE(t.waitFor([&] { return titleWhole(t); })) << t.dump();
}

TEST(TerminalSize, NoticeWhenTooSmallAndTheWholeScreenAtEachUsableSize) {
  Session t(asJob(20, 60));
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), kNoticeStart); }))
      << "the notice on 60x20:" << t.dump();
  t.pump(200);
  // Broken between words, at each width the terminal takes while it is too small.
  EXPECT_EQ(t.rowText(1), "Il terminale \xC3\xA8 troppo piccolo: allargalo ad almeno 80") << t.dump();
  EXPECT_EQ(t.rowText(2), "colonne per 24 righe.") << t.dump();
  for (int row = 3; row <= 20; ++row) EXPECT_EQ(t.rowText(row), "") << "row " << row << t.dump();
  t.resize(24, 30);  // lines of exactly 30 columns
  const std::vector<std::string> narrow = {"Il terminale \xC3\xA8 troppo piccolo:",
                                           "allargalo ad almeno 80 colonne", "per 24 righe."};
  ASSERT_TRUE(t.waitFor([&] {
    for (int row = 1; row <= 24; ++row) {
      if (t.rowText(row) != (row <= 3 ? narrow[static_cast<std::size_t>(row - 1)] : "")) return false;
    }
    return true;
  })) << "the notice on 30x24:" << t.dump();

  t.resize(25, 80);
  ASSERT_TRUE(t.waitFor([&] { return titleWhole(t); })) << "the title on 80x25:" << t.dump();
  EXPECT_EQ(t.cell(15, 26).fg, rgb(0x55FF55));

  // Each redraw is checked on a screen that something else has blanked.
  t.blankScreen();
  t.resize(24, 80);
  ASSERT_TRUE(t.waitFor([&] { return titleWhole(t); })) << "the title on 80x24:" << t.dump();

  t.send("x");
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), trimmed(kPayPrompt)); })) << t.dump();
  t.send("\x14");  // Ctrl+T: the function-key labels on row 25, which 24 rows leave out
  t.pump(300);
  EXPECT_TRUE(startsWith(t.rowText(1), trimmed(kPayPrompt))) << "the screen scrolled:" << t.dump();
  EXPECT_EQ(t.rowText(24), "") << t.dump();
  enterFigures(t);
  if (HasFatalFailure()) return;
  EXPECT_EQ(t.rowText(24), "") << t.dump();

  t.blankScreen();
  t.resize(25, 80);
  ASSERT_TRUE(t.waitFor([&] { return liveWhole(t) && t.rowText(25) == kSoftKeys; }))
      << "the live counter on 80x25:" << t.dump();

  t.resize(20, 60);
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), kNoticeStart); })) << t.dump();
  t.resize(25, 80);
  ASSERT_TRUE(t.waitFor([&] { return liveWhole(t) && t.rowText(25) == kSoftKeys; }))
      << "back from too small:" << t.dump();
  expectCleanEnd(t);
}

// ---- A stop and a continue from outside
// -----------------------------------------------------------

struct StopCase {
  const char* name;
  bool jobControl;
  int stopSignal;
  bool stops;      // the process is stopped afterwards
  bool handsBack;  // while stopped, the terminal is as it was before the program
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

const StopCase kStops[] = {
    // kill -TSTP, as Ctrl+Z in a shell: the terminal handed back, then taken again.
    {"TstpAsAJob", true, SIGTSTP, true, true},
    // A stop that cannot be caught: nothing handed back, but the screen is redrawn whole.
    {"StopAsAJob", true, SIGSTOP, true, false},
    // The kernel discards a stop signal for a group with no parent in its session: the
    // program hands the terminal back, finds itself not stopped and takes it again at once.
    {"TstpInAnOrphanedGroup", false, SIGTSTP, false, false},
};

class StopAndContinue : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAndContinue, TheLiveCounterComesBackWhole) {
  const StopCase& c = GetParam();
  LaunchOptions launch = asJob();
  launch.jobControl = c.jobControl;
  Session t(launch);
  ASSERT_TRUE(t.waitFor([&] { return t.rowText(15) == kInvitation; })) << t.dump();
  t.send("x");
  enterFigures(t);
  if (HasFatalFailure()) return;
  const TermiosState raw = t.slaveTermios();
  ASSERT_NE(raw, t.termiosAtStart()) << "not in raw mode";

  t.blankScreen();
  t.signalProgram(c.stopSignal);
  if (c.stops) {
    ASSERT_TRUE(t.waitFor([&] { return t.programState() == 'T'; }, 3000))
        << "not stopped: state " << t.programState();
    t.pump(300);
    if (c.handsBack) {
      EXPECT_EQ(t.slaveTermios(), t.termiosAtStart()) << "the terminal's settings, while stopped";
      EXPECT_TRUE(t.cursor().visible) << "the cursor, while stopped";
    } else {
      EXPECT_EQ(t.slaveTermios(), raw);
    }
    EXPECT_EQ(t.rowText(1), "") << "drawn while stopped:" << t.dump();
    t.signalProgram(SIGCONT);
  }
  ASSERT_TRUE(t.waitFor([&] { return liveWhole(t); })) << "not redrawn whole:" << t.dump();
  EXPECT_NE(t.programState(), 'T');
  EXPECT_EQ(t.slaveTermios(), raw) << "raw mode not taken again";
  EXPECT_FALSE(t.cursor().visible);
  expectCleanEnd(t);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAndContinue, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- The Linux console
// -----------------------------------------------------------------------------

// Every SGR parameter list the program wrote.
std::vector<std::string> sgrSequences(const std::string& output) {
  static const std::regex kSgr("\x1b\\[([0-9;:]*)m");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kSgr);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

TEST(LinuxConsole, EightColoursWithBoldForBrightAndItsOwnCursorShapes) {
  LaunchOptions launch = asJob();
  launch.term = "linux";
  launch.colorterm = "";
  Session t(launch);
  ASSERT_TRUE(t.waitFor([&] { return titleWhole(t); })) << t.dump();
  // Light blue is blue in bold, light green green in bold (libvterm keeps bold apart from
  // bright, so the palette entry tells which of the 8 colours it is).
  const Cell banner = t.cell(5, 7);
  EXPECT_EQ(banner.palette, 4);
  EXPECT_TRUE(banner.bold);
  const Cell invitation = t.cell(15, 26);
  EXPECT_EQ(invitation.palette, 2);
  EXPECT_TRUE(invitation.bold);

  t.send("x");
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), trimmed(kPayPrompt)) && t.cursor().visible; }))
      << t.dump();
  t.pump(100);
  EXPECT_NE(t.output().find("\x1b[?2c"), std::string::npos) << "the underline cursor";
  t.send("\x1b[2~");  // Insert, as the Linux console sends it: the lower half cursor
  ASSERT_TRUE(t.waitFor([&] { return t.output().find("\x1b[?4c") != std::string::npos; }))
      << "the half-block cursor";
  t.send("\x1b[2~");
  enterFigures(t);
  if (HasFatalFailure()) return;
  const Cell month = t.cell(4, 1);  // green
  EXPECT_EQ(month.palette, 2);
  EXPECT_FALSE(month.bold);
  const Cell options = t.cell(13, 1);  // light red
  EXPECT_EQ(options.palette, 1);
  EXPECT_TRUE(options.bold);
  const Cell date = t.cell(1, 1);  // light green
  EXPECT_EQ(date.palette, 2);
  EXPECT_TRUE(date.bold);

  expectCleanEnd(t);
  const std::string& out = t.output();
  EXPECT_NE(out.rfind("\x1b[?0c"), std::string::npos) << "the cursor shape not handed back";
  // The console knows no DECSCUSR: it would print the sequence's last letter.
  EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9]* q")))
      << "a cursor shape sequence the console does not know";
  for (const std::string& sgr : sgrSequences(out)) {
    std::stringstream parts(sgr);
    std::string part;
    while (std::getline(parts, part, ';')) {
      const int p = part.empty() ? 0 : std::stoi(part);
      EXPECT_TRUE(p == 0 || p == 1 || p == 22 || (p >= 30 && p <= 37) || p == 39 ||
                  (p >= 40 && p <= 47) || p == 49)
          << "SGR " << sgr << ": beyond the console's 8 colours";
    }
  }
}

}  // namespace
}  // namespace rug::e2e
