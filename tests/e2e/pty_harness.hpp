// End-to-end test harness: runs the real rugandor binary in a pseudo-terminal read by
// libvterm (Session), or with standard input and output on pipes (runPiped).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace rug::e2e {

// Generous default for every wait: the tests wait for conditions, never for fixed times.
inline constexpr int kWaitMs = 5000;

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb rgb(std::uint32_t hex);  // rgb(0x55FF55)
std::ostream& operator<<(std::ostream& out, const Rgb& colour);

struct Cell {
  std::string text;  // the character as UTF-8; a blank for an empty cell
  Rgb fg;
  Rgb bg;
};

struct CursorState {
  int row = 1;  // 1-based
  int col = 1;  // 1-based
  bool visible = true;
};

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

  std::string rowText(int row) const;  // 1-based, trailing blanks trimmed
  Cell cell(int row, int col) const;   // 1-based
  CursorState cursor() const;
  int bells() const { return events_.bells; }
  std::string dump() const;  // the whole screen with row numbers, for failure messages

  // Waits for the end of the process, reading its output meanwhile.
  ExitStatus waitExit(int timeoutMs = kWaitMs);
  bool running();
  // Sends a signal to the program itself (not to the clock wrapper around it).
  void signalProgram(int sig);

  // The pty's settings as found before the program started, and as they are now.
  const TermiosState& termiosAtStart() const { return atStart_; }
  TermiosState slaveTermios() const;

  // What the emulator reports through its callbacks.
  struct Events {
    int master = -1;
    int bells = 0;
    bool cursorVisible = true;
  };

 private:
  bool readOnce(int timeoutMs);
  void drain();
  pid_t programPid() const;

  int rows_;
  int cols_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool eof_ = false;
  ExitStatus status_;
  TermiosState atStart_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  Events events_;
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
