// The program as a job under a parent with job control, as a shell runs it: a stop (by
// SIGTSTP, or SIGTTIN or SIGTTOU from outside) and `fg` in every state, a stopped job killed, a start in the background, and a stop with the
// output redirected. A stop hands the terminal back before the process stops; `fg` takes
// it again and draws the whole screen from what the program shows. A pause survives both a
// stop and a resize.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

LaunchOptions asJob() {
  LaunchOptions options;
  options.jobControl = true;
  options.kittyKeyboard = true;
  return options;
}

// What stays put on the screen in `state`: every row, but the live counter's date and
// amount, which move on.
std::vector<std::string> steadyRows(const Session& s, RunState state) {
  std::vector<std::string> rows;
  for (int row = state == RunState::Live ? 3 : 1; row <= 25; ++row) rows.push_back(s.rowText(row));
  return rows;
}

// A stop in one state, by a signal to the job's group (SIGTSTP, or SIGTTIN or SIGTTOU
// from outside), or by the terminal's suspend key, Ctrl+Z, typed where it is no key: as
// the keyboard protocol sends it, or as its plain control byte.
struct StopCase {
  RunState state;
  int sig;              // 0: the key
  const char* key = "";
};

std::string nameOf(const StopCase& c) {
  return nameOf(c.state) + "_" +
         (c.sig != 0 ? sigabbrev_np(c.sig) : c.key[0] == '\x1a' ? "CtrlZByte" : "CtrlZ");
}

void PrintTo(const StopCase& c, std::ostream* out) { *out << nameOf(c); }

std::vector<StopCase> stopCases() {
  std::vector<StopCase> cases;
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    for (RunState state : {RunState::Title, RunState::Entry, RunState::Live,
                           RunState::FinalWait, RunState::Paused}) {
      cases.push_back({state, sig});
    }
  }
  for (RunState state : {RunState::Title, RunState::Live, RunState::FinalWait, RunState::Paused}) {
    cases.push_back({state, 0, "\x1b[122;5u"});
  }
  cases.push_back({RunState::Live, 0, "\x1a"});
  return cases;
}

class StopAndForeground : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAndForeground, HandsBackWhileStoppedAndComesBackWhole) {
  const RunState state = GetParam().state;
  Session s(asJob());
  ASSERT_TRUE(reach(s, state)) << s.dump();
  ASSERT_TRUE(s.waitFor([&] { return s.keyboardFlagsPushed() == 1; }));
  const TermiosState raw = s.slaveTermios();
  const std::vector<std::string> shown = steadyRows(s, state);
  const bool cursorShown = s.cursor().visible;

  if (GetParam().sig != 0) {
    s.stopJob(GetParam().sig);
  } else {
    s.send(GetParam().key);
  }
  TermiosState atStop;
  ASSERT_TRUE(s.waitStopped(&atStop)) << "the job did not stop";
  EXPECT_EQ(atStop, s.termiosAtStart()) << "the settings when the job stopped";
  s.waitFor([&] { return s.cursor().visible && s.keyboardFlagsPushed() == 0; });
  EXPECT_TRUE(s.cursor().visible);
  EXPECT_EQ(s.keyboardFlagsPushed(), 0);

  s.blankScreen();  // what the shell leaves on the terminal meanwhile
  s.foreground();
  ASSERT_TRUE(s.waitFor([&] { return steadyRows(s, state) == shown; }))
      << "not drawn again whole:" << s.dump();
  EXPECT_EQ(s.slaveTermios(), raw) << "raw mode not taken again";
  EXPECT_EQ(s.keyboardFlagsPushed(), 1);
  EXPECT_EQ(s.cursor().visible, cursorShown);
  if (state == RunState::Paused) {
    EXPECT_TRUE(waitsForAKey(s)) << "the pause did not go on";
    s.send("x");  // resumes
    EXPECT_TRUE(s.waitFor([&] { return !waitsForAKeyNow(s); })) << "a key did not resume";
  }

  s.signalProgram(SIGTERM);
  const ExitStatus status = s.waitExit();
  EXPECT_TRUE(status.isExitCode(128 + SIGTERM)) << status;
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
  EXPECT_EQ(s.keyboardFlagsPushed(), 0);
}

INSTANTIATE_TEST_SUITE_P(States, StopAndForeground, ::testing::ValuesIn(stopCases()),
                         [](const ::testing::TestParamInfo<StopCase>& test) {
                           return nameOf(test.param);
                         });

// In an entry Ctrl+Z is a character like any other, code 26, shown as its PC glyph; the
// program does not stop.
TEST(SuspendKey, InAnEntryIsTheCharacter26) {
  Session s(asJob());
  ASSERT_TRUE(reach(s, RunState::Entry)) << s.dump();
  for (const char* key : {"\x1b[122;5u", "\x1a"}) {
    s.send(key);
    EXPECT_FALSE(s.waitStopped(nullptr, 300)) << "stopped by " << ::testing::PrintToString(key);
  }
  EXPECT_TRUE(s.waitFor([&] {
    return s.rowText(2).rfind(kDaysPrompt + "27\u2192\u2192", 0) == 0;
  })) << s.dump();
}

// A resize to too small and back while paused: the notice, then the whole screen again,
// and the pause goes on until a key.
TEST(Pause, SurvivesAResizeAndBack) {
  Session s(asJob());
  ASSERT_TRUE(reach(s, RunState::Paused)) << s.dump();
  const std::vector<std::string> shown = steadyRows(s, RunState::Paused);
  s.resize(20, 60);
  ASSERT_TRUE(s.waitFor([&] { return s.rowText(1).rfind(kNoticeStart, 0) == 0; })) << s.dump();
  s.resize(25, 80);
  ASSERT_TRUE(s.waitFor([&] { return steadyRows(s, RunState::Paused) == shown; }))
      << "not drawn again whole:" << s.dump();
  EXPECT_TRUE(waitsForAKey(s)) << "the pause did not go on";
  s.send("x");
  EXPECT_TRUE(s.waitFor([&] { return !waitsForAKeyNow(s); })) << "a key did not resume";
}

// `kill %1` on the stopped job: the signal, then SIGCONT, while the job is in the
// background. The program ends at once by that signal, without stopping again, and writes
// nothing more: the terminal is the shell's. Stopped by SIGTSTP it handed the terminal back
// as it stopped; by SIGSTOP it could not, and the shell's modes stay.
struct KillCase {
  int stopSig;
  int killSig;
};

void PrintTo(const KillCase& c, std::ostream* out) {
  *out << sigabbrev_np(c.stopSig) << " then " << sigabbrev_np(c.killSig);
}

class KillStoppedJob : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillStoppedJob, EndsAtOnceByTheSignalWritingNothing) {
  const KillCase c = GetParam();
  Session s(asJob());
  ASSERT_TRUE(reach(s, RunState::Live)) << s.dump();
  ASSERT_TRUE(s.waitFor([&] { return s.keyboardFlagsPushed() == 1; }));
  s.stopJob(c.stopSig);
  ASSERT_TRUE(s.waitStopped()) << "the job did not stop";
  const std::string beforeKill = s.output();
  s.killJob(c.killSig);
  const ExitStatus status = s.waitExit(1000);
  EXPECT_TRUE(status.isExitCode(128 + c.killSig)) << status << ", program state "
                                                 << s.programState();
  EXPECT_EQ(s.output().substr(std::min(beforeKill.size(), s.output().size())), "")
      << "written over the shell's screen";
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
  if (c.stopSig != SIGSTOP) {
    EXPECT_EQ(s.keyboardFlagsPushed(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, KillStoppedJob,
                         ::testing::Values(KillCase{SIGTSTP, SIGTERM}, KillCase{SIGTSTP, SIGHUP},
                                           KillCase{SIGSTOP, SIGTERM}, KillCase{SIGSTOP, SIGHUP},
                                           KillCase{SIGTTOU, SIGTERM}),
                         [](const ::testing::TestParamInfo<KillCase>& test) {
                           return std::string(sigabbrev_np(test.param.stopSig)) + "_" +
                                  sigabbrev_np(test.param.killSig);
                         });

// TERM=dumb, whose screen cannot be drawn again: after a stop and `fg` the line the
// program was on comes again below the shell's lines, the entry with what was typed in
// it, and the entry goes on from there.
TEST(DumbTerminal, WritesItsLineAgainAfterForeground) {
  LaunchOptions options = asJob();
  options.term = "dumb";
  Session s(options);
  const auto sent = [&s](const std::string& text) {
    return s.waitFor([&] { return s.output().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(sent(kInvitationWords)) << s.dump();
  s.send("x");
  ASSERT_TRUE(sent(kPayPrompt)) << s.dump();
  s.send("27200\r");
  ASSERT_TRUE(sent(kDaysPrompt)) << s.dump();
  s.send("27");
  ASSERT_TRUE(s.waitFor([&] { return s.output().ends_with("27"); })) << s.dump();
  s.stopJob();
  ASSERT_TRUE(s.waitStopped()) << "the job did not stop";
  s.blankScreen();
  s.foreground();
  EXPECT_TRUE(s.waitForRow(1, kDaysPrompt + "27")) << s.dump();
  s.send("2\r");
  EXPECT_TRUE(s.waitFor([&] { return s.anyRowHas(trimmed(kHoursPrompt)); })) << s.dump();
}

// `fg`, then the road to the live counter and Esc: the run ends well and hands back.
void fromForegroundToTheEnd(Session& s) {
  s.foreground();
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(enterFigures(s, "27200", "272", "8")) << s.dump();
  s.send("\x1b[27u");  // Esc
  const ExitStatus status = s.waitExit();
  EXPECT_TRUE(status.isExitCode(0)) << status;
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
}

// `rugandor &`: the program waits, stopped, until `fg`, and only then takes the terminal;
// its settings at the end are the terminal's own, not what it found in the background.
TEST(StartInBackground, StopsUntilForegroundThenRunsAndHandsBack) {
  LaunchOptions options = asJob();
  options.startInBackground = true;
  Session s(options);
  TermiosState atStop;
  ASSERT_TRUE(s.waitStopped(&atStop)) << "the job did not stop in the background";
  EXPECT_EQ(atStop, s.termiosAtStart());
  EXPECT_FALSE(s.anyRowHas(kInvitationWords)) << "drew from the background:" << s.dump();
  fromForegroundToTheEnd(s);
}

// `trap '' TTOU; rugandor &`: no stop holds the program in the background, so it waits by
// itself, touching nothing (no modes, no output, no query whose answer the shell would
// get), until `fg`; then it runs and hands back as usual.
TEST(StartInBackground, WithSigttouIgnoredTouchesNothingUntilForeground) {
  LaunchOptions options = asJob();
  options.startInBackground = true;
  options.ignoredSignals = {SIGTTOU};
  Session s(options);
  s.pump(500);
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
  EXPECT_TRUE(s.output().empty()) << ::testing::PrintToString(s.output());
  fromForegroundToTheEnd(s);
}

// `rugandor > file`: the output redirected, the input the terminal. A stop hands the
// terminal back (echo and signal keys again), `fg` takes raw mode again.
TEST(RedirectedOutput, StopAndForegroundHandTheTerminalBackAndTakeItAgain) {
  LaunchOptions options = asJob();
  options.outputToPipe = true;
  Session s(options);
  ASSERT_FALSE(s.readOutputPipe(100, kWaitMs).empty()) << "nothing written";
  ASSERT_TRUE(s.waitFor([&] { return s.slaveTermios() != s.termiosAtStart(); }))
      << "the program never took the terminal";
  const TermiosState raw = s.slaveTermios();
  s.stopJob(SIGTSTP);
  TermiosState atStop;
  ASSERT_TRUE(s.waitStopped(&atStop)) << "the job did not stop";
  EXPECT_EQ(atStop, s.termiosAtStart());
  s.foreground();
  EXPECT_TRUE(s.waitFor([&] {
    (void)s.readOutputPipe(4096, 0);
    return s.slaveTermios() == raw;
  })) << "raw mode not taken again";
  s.signalProgram(SIGTERM);
  const ExitStatus status = s.waitExit();
  EXPECT_TRUE(status.isExitCode(128 + SIGTERM)) << status;
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
}

}  // namespace
}  // namespace rug::e2e
