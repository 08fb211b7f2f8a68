// The platform differences of the terminal layer: the waits for a descriptor (ppoll or
// pselect, whichever the build chose), the count of queued input and the optional deadly
// signals, checked on pipes.
#include "console/terminal/posix/posix_compat.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>  // FIONREAD, where the system has it
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <vector>

namespace rug {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

TEST(PosixCompat, WaitsForInputTheEndOfInputAndRoomForOutput) {
  Pipe pipe;
  ASSERT_GE(pipe.read, 0);
  const timespec none = millisecondsSpan(0);
  EXPECT_EQ(waitReadable(pipe.read, &none), Readiness::Nothing);
  EXPECT_EQ(waitWritable(pipe.write, &none), Readiness::Ready);

  // An empty input is waited for to the end of the limit.
  const timespec limit = millisecondsSpan(30);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waitReadable(pipe.read, &limit), Readiness::Nothing);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

  ASSERT_EQ(::write(pipe.write, "abc", 3), 3);
  EXPECT_EQ(waitReadable(pipe.read, nullptr), Readiness::Ready);
  int queued = -1;
#ifdef FIONREAD
  EXPECT_TRUE(queuedInput(pipe.read, queued));
  EXPECT_EQ(queued, 3);
#else
  EXPECT_FALSE(queuedInput(pipe.read, queued));
  EXPECT_EQ(queued, 0);
#endif

  // With the writer gone the input is ready: a read finds its end.
  char bytes[4];
  ASSERT_EQ(::read(pipe.read, bytes, sizeof bytes), 3);
  ::close(pipe.write);
  pipe.write = -1;
  EXPECT_EQ(waitReadable(pipe.read, &limit), Readiness::Ready);
  EXPECT_EQ(::read(pipe.read, bytes, sizeof bytes), 0);
}

TEST(PosixCompat, AClosedDescriptorCannotBeWaitedFor) {
  int fd = -1;
  {
    Pipe pipe;
    fd = pipe.read;
  }
  const timespec limit = millisecondsSpan(10);
  EXPECT_EQ(waitReadable(fd, &limit), Readiness::Invalid);
  EXPECT_EQ(waitWritable(fd, &limit), Readiness::Invalid);
}

TEST(PosixCompat, OptionalDeadlySignalsAreNamedOnceAndNoneThatTheProgramHandles) {
  const std::vector<int> signals = optionalDeadlySignals();
  std::vector<int> sorted = signals;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (const int handled : {SIGINT, SIGTSTP, SIGCONT, SIGPIPE, SIGCHLD, SIGTTIN, SIGTTOU,
                            SIGTERM, SIGSEGV, SIGKILL, SIGSTOP}) {
    EXPECT_EQ(std::count(signals.begin(), signals.end(), handled), 0) << handled;
  }
  const auto has = [&signals](int sig) {
    return std::find(signals.begin(), signals.end(), sig) != signals.end();
  };
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  EXPECT_TRUE(has(SIGRTMIN));
  EXPECT_TRUE(has(SIGRTMAX));
#endif
#ifdef SIGXCPU
  EXPECT_TRUE(has(SIGXCPU));
#endif
  for (const int sig : signals) EXPECT_GT(sig, 0);
}

volatile std::sig_atomic_t gCaught = 0;
extern "C" void onCaught(int) { gCaught = 1; }

// Each of them ends a process at its default action on this system: a handler that hands
// the terminal back and raises the signal again then ends the program (on macOS and the
// BSDs SIGIO is ignored by default and may not be in the list). A signal that cannot be
// delivered here at all, not even to a handler (the highest real-time ones under a
// user-mode emulator, which keeps them for itself), says nothing of its default action.
TEST(PosixCompat, OptionalDeadlySignalsEndAProcessHere) {
  constexpr int kUndeliverable = 77;
  for (const int sig : optionalDeadlySignals()) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, sig);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      ::signal(sig, onCaught);
      ::raise(sig);
      if (gCaught == 0) ::_exit(kUndeliverable);
      ::signal(sig, SIG_DFL);
      ::raise(sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kUndeliverable) continue;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig;
  }
}

}  // namespace
}  // namespace rug
