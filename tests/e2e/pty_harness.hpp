// End-to-end test harness: runs the real rugandor binary in a pseudo-terminal read by
// libvterm (Session), or with standard input and output on pipes (runPiped), and holds the
// plumbing every end-to-end test shares: deadlines, exec commands, ptys, terminal settings.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/emulated_screen.hpp"

namespace rug::e2e {

// Generous default for every wait: the tests wait for conditions, never for fixed times.
inline constexpr int kWaitMs = 5000;

// The end of a wait some milliseconds ahead: what is left of it, and how long it has run.
class Deadline {
 public:
  explicit Deadline(int ms)
      : start_(Clock::now()), end_(start_ + std::chrono::milliseconds(ms)) {}
  int msLeft() const;  // 0 once it has passed
  bool passed() const { return msLeft() == 0; }
  int msGone() const;  // since it was set

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_;
  Clock::time_point end_;
};

void sleepMs(int ms);

struct ExitStatus {
  bool exited = false;    // ended through exit
  int code = -1;          // its exit status
  int signal = 0;         // the signal that ended it, if one did
  bool timedOut = false;  // still running when the wait gave up
  bool isExitCode(int expected) const { return exited && code == expected; }
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// The parts of a terminal's settings that a program in raw mode changes.
struct TermiosState {
  tcflag_t iflag = 0;
  tcflag_t oflag = 0;
  tcflag_t lflag = 0;
  tcflag_t cflag = 0;
  cc_t vmin = 0;
  cc_t vtime = 0;
  friend bool operator==(const TermiosState&, const TermiosState&) = default;
};
std::ostream& operator<<(std::ostream& out, const TermiosState& state);
TermiosState termiosState(const termios& settings);
// The settings of the terminal behind `fd` (a pty master gives its slave's); throws when
// there are none.
TermiosState termiosOf(int fd);

// What waitpid reported, as an ExitStatus.
ExitStatus exitStatusOf(int raw);

// Writes all of `bytes` to a descriptor that may be non-blocking, waiting up to `timeoutMs`
// while it is full; throws when it cannot.
void writeAll(int fd, std::string_view bytes, int timeoutMs);

enum class FakeClock {
  None,     // the real clock
  Frozen,   // wall clock stopped at 2024-03-07 09:05:03, monotonic clock real
  Running,  // starts at 2024-03-07 23:59:58 and runs on
};

struct LaunchOptions {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  std::string colorterm = "truecolor";  // empty: not set
  FakeClock clock = FakeClock::None;
  std::vector<std::pair<std::string, std::string>> extraEnv;
};

// argv and envp for exec, built before fork so that the child only calls exec. seal() takes
// pointers into the strings: call it once the Command stays where it is.
struct Command {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;

  void seal();
};
// The program (under the clock wrapper, for a fake clock) with the environment of a run: the
// PATH and HOME of the test, TZ=UTC, the sanitizer settings, and the options' terminal.
Command commandFor(const LaunchOptions& options);
// Execs a sealed command in a child, with SIGPIPE as a program starts with it; ends the
// child with status 127 when exec fails.
[[noreturn]] void execCommand(Command& command);

// A child on the slave of a new pseudo-terminal of `rows` x `cols` (as forkpty makes it).
// The child runs `inChild`, which must not return, only once the parent has taken the pty's
// settings as they were before; the master comes back non-blocking and close-on-exec.
struct PtyStart {
  pid_t pid = -1;
  int master = -1;
  TermiosState atStart;
};
PtyStart startOnPty(int rows, int cols, const std::function<void()>& inChild);

// The program on a pseudo-terminal whose output drives an emulated screen. The
// emulator's answers to queries go back to the program, as from a real terminal.
class Session {
 public:
  explicit Session(const LaunchOptions& options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void send(std::string_view bytes);
  // Reads and emulates whatever the program writes for about `ms` milliseconds.
  void pump(int ms);
  // Reads until the condition holds (checked after every read) or the time is up.
  bool waitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs);
  bool waitForRow(int row, std::string_view text, int timeoutMs = kWaitMs);

  std::string rowText(int row) const { return screen_.rowText(row); }  // 1-based, trimmed
  Cell cell(int row, int col) const { return screen_.cell(row, col); }  // 1-based
  CursorState cursor() const { return screen_.cursor(); }
  int bells() const { return screen_.bells(); }
  std::string dump() const { return screen_.dump(); }  // for failure messages

  // Waits for the end of the process, reading its output meanwhile.
  ExitStatus waitExit(int timeoutMs = kWaitMs);
  bool running();
  // Sends a signal to the program itself (not to the clock wrapper around it).
  void signalProgram(int sig);

  // The pty's settings as found before the program started, and as they are now.
  const TermiosState& termiosAtStart() const { return atStart_; }
  TermiosState slaveTermios() const;

 private:
  bool readOnce(int timeoutMs);
  void drain();
  pid_t programPid() const;

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool eof_ = false;
  ExitStatus status_;
  TermiosState atStart_;
  EmulatedScreen screen_;
};

// faketime keeps a semaphore and a shared memory object named after its pid and removes them
// when it ends, but not when a signal kills it; a later faketime that gets the same pid then
// cannot start ("sem_open: File exists"). Removes them once that process is gone.
void removeFaketimeLeftovers(pid_t wrapper);

struct PipeRun {
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
  ExitStatus status;
};
// Runs the program with `input` as standard input and standard output on a pipe.
PipeRun runPiped(std::string_view input, const LaunchOptions& options = {},
                 int timeoutMs = 10000);

// Steps of the usual road shared by the tests; each waits for what it needs on screen and
// returns false when that does not come.
bool passTitle(Session& session);  // a key on the title screen; the first prompt is there
// Answers each prompt once it waits for typing: the pay on row 1, the days on row 2 and
// the hours on row 3.
bool answerPay(Session& session, std::string_view pay);
bool answerTimes(Session& session, std::string_view days, std::string_view hours);
// Waits until the summary is complete and the live counter has drawn its amount.
bool waitLive(Session& session);
// All three figures from the first prompt, then the live counter.
bool enterFigures(Session& session, std::string_view pay, std::string_view days,
                  std::string_view hours);

}  // namespace rug::e2e
