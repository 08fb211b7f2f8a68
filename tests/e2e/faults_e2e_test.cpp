// Runs cut short: a fatal signal in every state of a run, the terminal closed under the
// program, a redirected input that ends, and an output pipe whose reader goes away. Every
// end must hand the pty back with its settings as found and the cursor shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road_steps.hpp"

namespace rug::e2e {
namespace {


// ---------------------------------------------------------------------------------------
// The program on a pty that this file drives itself, for what the shared session cannot
// do: close the master under the program, start it without a controlling terminal, or
// send its standard output into a pipe.

struct OwnLaunch {
  bool controllingTerminal = true;  // the pty is the program's controlling terminal
  bool outputToPipe = false;        // standard output is a pipe, input the pty
};

class OwnPty {
 public:
  explicit OwnPty(const OwnLaunch& launch) : screen_(25, 80) {
    Command command = commandFor(LaunchOptions{});
    command.seal();

    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    int out[2] = {-1, -1};
    if (launch.outputToPipe && ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    atStart_ = termiosOf(master_);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::setsid();
      if (launch.controllingTerminal) ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, STDIN_FILENO);
      ::dup2(launch.outputToPipe ? out[1] : slave, STDOUT_FILENO);
      ::dup2(slave, STDERR_FILENO);
      ::close(slave);
      ::close(master_);
      execCommand(command);
    }
    ::close(slave);
    if (launch.outputToPipe) {
      ::close(out[1]);
      pipe_ = out[0];
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    screen_.answerTo(master_, 0);
  }

  ~OwnPty() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      int raw = 0;
      ::waitpid(pid_, &raw, 0);
    }
    if (pipe_ >= 0) ::close(pipe_);
    if (master_ >= 0) ::close(master_);
  }
  OwnPty(const OwnPty&) = delete;
  OwnPty& operator=(const OwnPty&) = delete;

  pid_t pid() const { return pid_; }
  int pipeEnd() const { return pipe_; }
  const TermiosState& termiosAtStart() const { return atStart_; }
  TermiosState slaveTermios() const { return termiosOf(master_); }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pumpOnce(10);
      } else {
        throw std::runtime_error("cannot write to the program");
      }
    }
  }

  bool waitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
    const Deadline deadline(timeoutMs);
    while (!condition()) {
      if (deadline.passed()) return false;
      pumpOnce(10);
    }
    return true;
  }

  void pump(int ms) {
    const Deadline deadline(ms);
    while (!deadline.passed()) pumpOnce(10);
  }

  std::string rowText(int row) const { return screen_.rowText(row); }
  CursorState cursor() const { return screen_.cursor(); }

  // Reads the rest of the pipe's first bytes, up to `count`.
  std::string readPipe(std::size_t count, int timeoutMs) {
    std::string got;
    const Deadline deadline(timeoutMs);
    ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) | O_NONBLOCK);
    while (got.size() < count && !deadline.passed()) {
      char buffer[4096];
      const ssize_t n = ::read(pipe_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      } else {
        pumpOnce(10);
      }
    }
    return got;
  }
  void closePipe() {
    ::close(pipe_);
    pipe_ = -1;
  }

  void closeMaster() {
    screen_.answerTo(-1);
    ::close(master_);
    master_ = -1;
  }

  // The end of the process, reaped; `cpuMs` is the processor time it used from `sinceCpu`
  // (ticks as /proc gave them) until it ended, read while it was still a zombie.
  struct End {
    ExitStatus status;
    long long wallMs = 0;
    long long cpuMs = 0;
  };
  End waitEnd(long long sinceTicks, int timeoutMs) {
    End end;
    const Deadline deadline(timeoutMs);
    long long ticks = sinceTicks;
    for (;;) {
      siginfo_t info{};
      const bool ended =
          ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_;
      const long long now = cpuTicks(pid_);
      if (now >= 0) ticks = now;
      if (ended || deadline.passed()) break;
      if (master_ >= 0) {
        pumpOnce(5);
      } else {
        ::usleep(5000);
      }
    }
    end.wallMs = deadline.msGone();
    end.cpuMs = (ticks - sinceTicks) * 1000 / ::sysconf(_SC_CLK_TCK);
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      reaped_ = true;
      end.status = exitStatusOf(raw);
    } else {
      end.status.timedOut = true;
    }
    return end;
  }

  // User and system time of a process in clock ticks, -1 once it is gone.
  static long long cpuTicks(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
    if (fd < 0) return -1;
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const std::string stat(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    // After the command name: state is field 3, utime field 14, stime field 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
      if (index == 14) utime = std::stoll(field);
      if (index == 15) stime = std::stoll(field);
    }
    return utime + stime;
  }

 private:
  void pumpOnce(int timeoutMs) {
    if (master_ < 0) return;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[16384];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (n <= 0 && errno != EAGAIN && errno != EINTR) ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
  }

  int master_ = -1;
  int pipe_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  TermiosState atStart_;
  EmulatedScreen screen_;
};

// ---------------------------------------------------------------------------------------
// The states a run can be in when it is cut short, reached the same way on either pty.

const RunState kStates[] = {RunState::Title, RunState::Entry, RunState::Live,
                            RunState::FinalWait};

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
// A fatal signal in each state: the program hands the terminal back and then ends by that
// very signal, as a shell would report it.

struct SignalCase {
  RunState state;
  int sig;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << nameOf(c.state) << " " << sigabbrev_np(c.sig);
}

class FatalSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(FatalSignal, HandsThePtyBackAndEndsByTheSignal) {
  const SignalCase c = GetParam();
  Session s;
  ASSERT_TRUE(reach(s, c.state)) << s.dump();
  ASSERT_NE(s.slaveTermios(), s.termiosAtStart()) << "the program never took the pty";
  // Only the entry shows the cursor; elsewhere the end has to bring it back.
  ASSERT_EQ(s.cursor().visible, c.state == RunState::Entry) << s.dump();
  s.signalProgram(c.sig);
  const ExitStatus status = s.waitExit();
  EXPECT_FALSE(status.exited) << status;
  EXPECT_EQ(status.signal, c.sig) << status;
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
  EXPECT_TRUE(s.cursor().visible) << s.dump();
}

std::vector<SignalCase> signalCases() {
  std::vector<SignalCase> cases;
  for (RunState state : kStates) {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) cases.push_back({state, sig});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(States, FatalSignal, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& test) {
                           return nameOf(test.param.state) + "_" + sigabbrev_np(test.param.sig);
                         });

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
  OwnPty p({.controllingTerminal = c.controlling, .outputToPipe = false});
  ASSERT_TRUE(reach(p, c.state)) << "did not reach " << nameOf(c.state);
  const long long ticks = OwnPty::cpuTicks(p.pid());
  ASSERT_GE(ticks, 0);
  p.closeMaster();
  const OwnPty::End end = p.waitEnd(ticks, 1000);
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

const std::string kPastEnd = "Input past end of file";

INSTANTIATE_TEST_SUITE_P(
    States, InputEnds,
    ::testing::Values(
        InputEndCase{"AtTheTitle", "", {"PREMI UN TASTO PER COMINCIARE"}, {kPayPrompt, kPastEnd}},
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
  OwnPty p({.controllingTerminal = true, .outputToPipe = true});
  ASSERT_EQ(p.readPipe(100, kWaitMs).size(), 100U);
  ASSERT_NE(p.slaveTermios(), p.termiosAtStart()) << "the program never took the pty";
  p.closePipe();
  p.send("x");  // leaves the title: the first prompt goes to the closed pipe
  const OwnPty::End end = p.waitEnd(0, kWaitMs);
  EXPECT_TRUE(end.status.isExitCode(0)) << end.status;
  EXPECT_EQ(p.slaveTermios(), p.termiosAtStart());
}

TEST(OutputPipeCloses, DuringTheLiveCounterTheRunEnds) {
  OwnPty p({.controllingTerminal = true, .outputToPipe = true});
  std::string seen;
  const Deadline deadline(kWaitMs);
  const auto readUntil = [&](const std::string& text) {
    while (seen.find(text) == std::string::npos && !deadline.passed()) {
      seen += p.readPipe(1, 50);
    }
  };
  // Keys typed before the program has taken the pty would pass the line discipline.
  readUntil("PREMI UN TASTO PER COMINCIARE");
  p.send("x27200\r272\r8\r");
  readUntil(kLiveLine + " ");
  ASSERT_NE(seen.find(kLiveLine + " "), std::string::npos) << seen;
  p.closePipe();
  const OwnPty::End end = p.waitEnd(0, kWaitMs);
  EXPECT_TRUE(end.status.isExitCode(0)) << end.status;
  EXPECT_EQ(p.slaveTermios(), p.termiosAtStart());
}

}  // namespace
}  // namespace rug::e2e
