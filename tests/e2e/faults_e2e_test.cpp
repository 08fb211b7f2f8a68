// Runs cut short: a fatal signal in every state of a run, the terminal closed under the
// program, a redirected input that ends, and an output pipe whose reader goes away. Every
// end must hand the pty back with its settings as found and the cursor shown.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;


// The end of a run cut short, reaped; `cpuMs` is the processor time it used from
// `sinceTicks` (ticks as /proc gave them) until it ended, read while it was still a zombie.
struct End {
  ExitStatus status;
  long long wallMs = 0;
  long long cpuMs = 0;
};

End waitEnd(Session& p, long long sinceTicks, int timeoutMs) {
  End end;
  const Deadline deadline(timeoutMs);
  long long ticks = sinceTicks;
  for (;;) {
    const bool ended = p.hasEnded();
    const long long now = cpuTicks(p.pid());
    if (now >= 0) ticks = now;
    if (ended || deadline.passed()) break;
    p.pump(5);
  }
  end.wallMs = deadline.msGone();
  end.cpuMs = (ticks - sinceTicks) * 1000 / ::sysconf(_SC_CLK_TCK);
  end.status = p.waitExit(0);
  return end;
}

LaunchOptions ownTerminal(bool controlling, bool outputToPipe) {
  LaunchOptions options;
  options.controllingTerminal = controlling;
  options.outputToPipe = outputToPipe;
  options.readWhileWriting = true;
  return options;
}

// ---------------------------------------------------------------------------------------
// The states a run can be in when it is cut short.

const RunState kStates[] = {RunState::Title, RunState::Entry, RunState::Live,
                            RunState::FinalWait, RunState::Paused};

// Core files of the deliberately fatal signals are of no use here.
class NoCoreFiles : public ::testing::Environment {
 public:
  void SetUp() override {
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
};
const auto* const kNoCoreFiles = ::testing::AddGlobalTestEnvironment(new NoCoreFiles);

// ---------------------------------------------------------------------------------------
// A deadly signal in each state: every signal whose default action ends the process, but
// those the program uses itself. The program hands the terminal back (settings as found,
// cursor shown, keyboard-protocol flags popped) and then ends by that very signal, as a
// shell would report it.

struct SignalCase {
  RunState state;
  int sig;
};

std::string signalName(int sig) {
  if (sig == SIGRTMIN) return "RTMIN";
  if (sig == SIGRTMIN + 1) return "RTMIN1";
  if (sig == SIGRTMAX) return "RTMAX";
  const char* name = sigabbrev_np(sig);
  return name != nullptr ? name : std::to_string(sig);
}

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << nameOf(c.state) << " " << signalName(c.sig);
}

class FatalSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(FatalSignal, HandsThePtyBackAndEndsByTheSignal) {
  const SignalCase c = GetParam();
  LaunchOptions options;
  options.kittyKeyboard = true;
  Session s(options);
  ASSERT_TRUE(reach(s, c.state)) << s.dump();
  ASSERT_NE(s.slaveTermios(), s.termiosAtStart()) << "the program never took the pty";
  ASSERT_TRUE(s.waitFor([&] { return s.keyboardFlagsPushed() == 1; }))
      << "the keyboard-protocol flags were never pushed";
  // Only the entry shows the cursor; elsewhere the end has to bring it back.
  ASSERT_EQ(s.cursor().visible, c.state == RunState::Entry) << s.dump();
  s.signalProgram(c.sig);
  const ExitStatus status = s.waitExit();
  EXPECT_FALSE(status.exited) << status;
  EXPECT_EQ(status.signal, c.sig) << status;
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
  EXPECT_TRUE(s.cursor().visible) << s.dump();
  EXPECT_EQ(s.keyboardFlagsPushed(), 0);
}

std::vector<SignalCase> signalCases() {
  std::vector<SignalCase> cases;
  for (RunState state : kStates) {
    for (int sig : {SIGTERM, SIGHUP,  SIGQUIT,   SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,
                    SIGILL,  SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                    SIGXFSZ, SIGSYS,  SIGTRAP,   SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN,
                    SIGRTMIN + 1, SIGRTMAX}) {
      cases.push_back({state, sig});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(States, FatalSignal, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& test) {
                           return nameOf(test.param.state) + "_" + signalName(test.param.sig);
                         });

// A signal ignored when the program started stays ignored: the run goes on.
TEST(IgnoredSignal, StaysIgnored) {
  LaunchOptions options;
  options.ignoredSignals = {SIGUSR1, SIGHUP};
  Session s(options);
  ASSERT_TRUE(reach(s, RunState::Live)) << s.dump();
  s.signalProgram(SIGUSR1);
  s.signalProgram(SIGHUP);
  s.pump(200);
  ASSERT_TRUE(s.running()) << s.status();
  s.send("\x1b[27u");  // Esc
  EXPECT_TRUE(s.waitExit().isExitCode(0));
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
}

// SIGPIPE from outside is no end in any state: a write to a closed pipe is a lost output,
// which the program finds by the write's own error.
class SigpipeFromOutside : public ::testing::TestWithParam<RunState> {};

TEST_P(SigpipeFromOutside, IsIgnored) {
  Session s;
  ASSERT_TRUE(reach(s, GetParam())) << s.dump();
  s.signalProgram(SIGPIPE);
  s.pump(100);
  ASSERT_TRUE(s.running()) << s.status();
  s.signalProgram(SIGTERM);
  EXPECT_EQ(s.waitExit().signal, SIGTERM);
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
}

INSTANTIATE_TEST_SUITE_P(States, SigpipeFromOutside, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<RunState>& test) {
                           return nameOf(test.param);
                         });

// A terminal that reads nothing (a frozen window): the program's output fills the pty
// while the live counter runs. SIGTERM must still end it at once, with the settings
// handed back; the frames the terminal has not taken are dropped, so that the reset fits
// and arrives once the terminal reads again.

// The system call a process is blocked in, as /proc shows it: its number ("1" is write).
std::string blockedIn(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  in >> number;
  return number;
}

TEST(StalledTerminal, SigtermEndsTheRunWithinASecondAndTheResetArrives) {
  LaunchOptions options;
  options.kittyKeyboard = true;
  Session s(options);
  ASSERT_TRUE(reach(s, RunState::Live)) << s.dump();
  ASSERT_TRUE(s.waitFor([&] { return s.keyboardFlagsPushed() == 1; }));
  // Nothing is read from here on. Each SIGCONT has the whole screen drawn again, until the
  // pty is full and the program waits in a write.
  for (int i = 0; i < 200 && blockedIn(s.pid()) != "1"; ++i) {
    s.signalProgram(SIGCONT);
    sleepMs(10);
  }
  ASSERT_EQ(blockedIn(s.pid()), "1") << "the pty never filled";
  const Deadline deadline(0);
  s.signalProgram(SIGTERM);
  const ExitStatus status = s.waitExit(1000, false);
  ASSERT_FALSE(status.timedOut) << "still running a second after SIGTERM, with nothing read";
  RecordProperty("endMs", deadline.msGone());
  EXPECT_EQ(status.signal, SIGTERM) << status;
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
  // The terminal reads again: what reaches it ends with the hand-back.
  s.waitFor([&] { return s.cursor().visible && s.keyboardFlagsPushed() == 0; });
  EXPECT_TRUE(s.cursor().visible) << s.dump();
  EXPECT_EQ(s.keyboardFlagsPushed(), 0);
}

// Output stopped as XOFF stops it, then SIGTERM: the program ends at once, its modes
// handed back, and the reset it could not write arrives once the output goes on.
TEST(StoppedOutput, SigtermEndsTheRunAndTheResetArrivesAfterXon) {
  LaunchOptions options;
  options.kittyKeyboard = true;
  Session s(options);
  ASSERT_TRUE(reach(s, RunState::Live)) << s.dump();
  ASSERT_TRUE(s.waitFor([&] { return s.keyboardFlagsPushed() == 1; }));
  s.stopOutput(true);
  s.pump(100);
  s.signalProgram(SIGTERM);
  const ExitStatus status = s.waitExit(1000);
  ASSERT_FALSE(status.timedOut) << "still running a second after SIGTERM, output stopped";
  EXPECT_EQ(status.signal, SIGTERM) << status;
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
  s.stopOutput(false);
  EXPECT_TRUE(s.waitFor([&] { return s.cursor().visible && s.keyboardFlagsPushed() == 0; }))
      << s.dump();
}

// ---------------------------------------------------------------------------------------
// The pty master closed under the program. As its controlling terminal the pty hangs up
// (SIGHUP); without one the program only finds its input gone (EIO), a lost terminal that
// ends the run quietly. Either way it must end at once, not spin on the dead descriptor.

struct CloseCase {
  RunState state;
  bool controlling;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << nameOf(c.state) << (c.controlling ? ", controlling terminal" : ", not controlling");
}

class MasterClosed : public ::testing::TestWithParam<CloseCase> {};

TEST_P(MasterClosed, EndsWithinASecondWithoutSpinning) {
  const CloseCase c = GetParam();
  Session p(ownTerminal(c.controlling, false));
  ASSERT_TRUE(reach(p, c.state)) << "did not reach " << nameOf(c.state);
  const long long ticks = cpuTicks(p.pid());
  ASSERT_GE(ticks, 0);
  p.closeMaster();
  const End end = waitEnd(p, ticks, 1000);
  ASSERT_FALSE(end.status.timedOut) << "still running a second after the pty was closed, "
                                    << end.cpuMs << " ms of processor time meanwhile";
  if (c.controlling) {
    EXPECT_EQ(end.status.signal, SIGHUP) << end.status;
  } else {
    EXPECT_TRUE(end.status.isExitCode(0)) << end.status;
  }
  EXPECT_LE(end.cpuMs, 100) << "after " << end.wallMs << " ms";
}

std::vector<CloseCase> closeCases() {
  std::vector<CloseCase> cases;
  for (RunState state : kStates) {
    cases.push_back({state, true});
    cases.push_back({state, false});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(States, MasterClosed, ::testing::ValuesIn(closeCases()),
                         [](const ::testing::TestParamInfo<CloseCase>& test) {
                           return nameOf(test.param.state) +
                                  (test.param.controlling ? "_HangUp" : "_NotControlling");
                         });

// ---------------------------------------------------------------------------------------
// A redirected standard input that ends: in the title and in the live counter that is the
// normal end; inside an entry it is reported as a run-time error. Status 0 every time.

struct InputEndCase {
  std::string name;
  std::string input;
  std::vector<std::string> shown;  // texts the output must carry
  std::vector<std::string> absent;  // texts it must not
};

void PrintTo(const InputEndCase& c, std::ostream* out) { *out << c.name; }

class InputEnds : public ::testing::TestWithParam<InputEndCase> {};

TEST_P(InputEnds, EndsWithStatusZero) {
  const InputEndCase& c = GetParam();
  const PipeRun run = runPiped(c.input);
  EXPECT_TRUE(run.status.isExitCode(0)) << run.status;
  for (const std::string& text : c.shown) {
    EXPECT_NE(run.output.find(text), std::string::npos) << text << " not in\n" << run.output;
  }
  for (const std::string& text : c.absent) {
    EXPECT_EQ(run.output.find(text), std::string::npos) << text << " in\n" << run.output;
  }
  EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    States, InputEnds,
    ::testing::Values(
        InputEndCase{"AtTheTitle", "", {kInvitationWords}, {kPayPrompt, kPastEnd}},
        InputEndCase{"InsideAnEntry",
                     "x",
                     {kPayPrompt + "\r\n" + kPastEnd +
                      " in line No line number in module RUGANDOR at address "},
                     {kHitAnyKey}},
        InputEndCase{"InTheLiveCounter",
                     "x27200\n272\n8\n",
                     {kLiveLine + "         "},  // the live line, with its amount
                     {kPastEnd, kHitAnyKey}}),
    [](const ::testing::TestParamInfo<InputEndCase>& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------
// Keys from the pty, standard output into a pipe whose reader stops after a few bytes (as
// in `rugandor | head -c 100`): the program ends at its next write, quietly, and the pty
// gets its settings back.

TEST(OutputPipeCloses, AfterTheFirstHundredBytesTheNextWriteEndsTheRun) {
  Session p(ownTerminal(true, true));
  ASSERT_EQ(p.readOutputPipe(100, kWaitMs).size(), 100U);
  ASSERT_NE(p.slaveTermios(), p.termiosAtStart()) << "the program never took the pty";
  p.closeOutputPipe();
  p.send("x");  // leaves the title: the first prompt goes to the closed pipe
  const End end = waitEnd(p, 0, kWaitMs);
  EXPECT_TRUE(end.status.isExitCode(0)) << end.status;
  EXPECT_EQ(p.slaveTermios(), p.termiosAtStart());
}

TEST(OutputPipeCloses, DuringTheLiveCounterTheRunEnds) {
  Session p(ownTerminal(true, true));
  std::string seen;
  const Deadline deadline(kWaitMs);
  const auto readUntil = [&](const std::string& text) {
    while (seen.find(text) == std::string::npos && !deadline.passed()) {
      seen += p.readOutputPipe(1, 50);
    }
  };
  // Keys typed before the program has taken the pty would pass the line discipline.
  readUntil(kInvitationWords);
  p.send("x27200\r272\r8\r");
  readUntil(kLiveLine + " ");
  ASSERT_NE(seen.find(kLiveLine + " "), std::string::npos) << seen;
  p.closeOutputPipe();
  const End end = waitEnd(p, 0, kWaitMs);
  EXPECT_TRUE(end.status.isExitCode(0)) << end.status;
  EXPECT_EQ(p.slaveTermios(), p.termiosAtStart());
}

}  // namespace
}  // namespace rug::e2e
