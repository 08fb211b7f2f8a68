// End-to-end test harness: runs the real rugandor binary in a pseudo-terminal read by
// libvterm (Session, with its options for what a test needs of the terminal), or with
// standard input and output on pipes (runPiped), and holds the plumbing every end-to-end
// test and benchmark shares: deadlines, the fake clocks, the environment, exec, terminal
// settings.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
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
// faketime makes a semaphore and a shared memory object in /dev/shm named after the pid of
// each process it runs in (the wrapper's and the program's), and cannot start where one of
// that name is left by a process of another run that was killed ("sem_open: File exists").
// Where this user may make a mount namespace, each faked clock runs with a /dev/shm of its
// own, empty at the start and gone with it (no setting of faketime turns them off): true
// when it does.
bool clockShmIsPrivate();
// The clock wrapper's command line and environment for `clock`: empty for the real clock.
std::vector<std::string> clockWrapper(FakeClock clock);
std::vector<std::string> clockEnvironment(FakeClock clock);

// Whether the system has the locale `name` (LC_CTYPE), as tests/install-deps.sh makes some.
bool localeInstalled(const char* name);

// The environment every run starts from: the PATH and HOME of the test, TZ=UTC, and the
// sanitizer settings; nothing that names a terminal or its colours.
std::vector<std::string> baseEnvironment();

// Who answers the program's queries: libvterm, as the emulator it is (the device
// attributes and the cursor's shape, not the colours), or a responder that answers as a
// real terminal does (its keyboard protocol, XTGETTCAP, DECRQSS, the OSC 4 colour and the
// device attributes), xterm's in its 8-bit forms too, or nobody at all.
enum class Responder {
  Emulator,
  Xterm,       // an xterm that answers XTGETTCAP: Co and colors 256, no RGB, the cursor's
               // shape, palette entry 255, VT420 attributes
  Kitty,       // kitty 0.26: the keyboard protocol, colors 256 (not Co), RGB and Tc
  Foot,        // foot 1.13: the keyboard protocol, Co and colors 256, RGB=8/8/8
  XtermC1,     // Xterm's answers with 8-bit C1 controls, single bytes (0x9B, 0x90 ... 0x9C)
  XtermUtf8C1, // the same controls as UTF-8 (C2 9B, C2 90 ... C2 9C)
  Xterm379,    // Debian's xterm 379: no XTGETTCAP; the cursor's shape, palette entry 255
               // (ended as the query is), VT420 attributes
  Rxvt,        // rxvt-unicode 9.30: palette entry 255 ended by a lone ESC, VT100 attributes
  Silent,      // nothing, not even the device attributes
};

struct LaunchOptions {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  std::string colorterm = "truecolor";  // empty: not set
  FakeClock clock = FakeClock::None;
  std::string locale = "C.UTF-8";  // LANG; empty: not set
  std::vector<std::pair<std::string, std::string>> extraEnv;  // each replaces one of its name
  std::string program;            // what runs: empty for rugandor (the benchmarks run others)
  std::vector<std::string> args;  // the program's command-line arguments
  bool emulatorUtf8 = true;  // the emulated terminal reads UTF-8, else ISO 8859-1
  bool lightTheme = false;   // the emulated terminal's own colours are black on white

  // Without: the pty is not the program's controlling terminal (a hang-up sends no SIGHUP).
  bool controllingTerminal = true;
  // Standard output goes into a pipe (read with readOutputPipe) instead of the pty.
  bool outputToPipe = false;
  // The program runs as a job: its own process group, in the terminal's foreground, under a
  // parent in the same session, as a shell starts it, so that a stop signal stops it.
  // Without: it runs in the session leader's group, which has no parent in the session.
  bool jobControl = false;
  // With jobControl: the job starts outside the terminal's foreground, as `rugandor &`.
  bool startInBackground = false;
  // The terminal answers the keyboard protocol's query (CSI ? u) as kitty does, so the
  // program pushes its flags.
  bool kittyKeyboard = false;
  // The terminal answers no query at all (the device attributes neither).
  bool silentTerminal = false;
  // Who answers the queries (kittyKeyboard and silentTerminal above are the emulator's).
  Responder responder = Responder::Emulator;
  // The cursor's shape the terminal has when the program starts, as CSI Ps SP q sets it (a
  // shell that set a bar, 6); 0: the emulator's default.
  int cursorStyleAtStart = 0;
  // Typed on the terminal before the program starts: the line discipline holds it cooked
  // (an Enter is a line feed there) until the program takes the terminal.
  std::string typedBeforeStart;
  // Ignored when the program starts, as a shell leaves some signals for background jobs
  // (with jobControl, in the job).
  std::vector<int> ignoredSignals;
  // Above 0: the emulated terminal's answers come in two halves this many milliseconds
  // apart, as a slow link may deliver them.
  int splitAnswersMs = 0;
  // send() keeps reading the program's output while it writes, so that neither side waits
  // on a full pty, and the emulator's answers go back in single writes.
  bool readWhileWriting = false;
  // The session notes the moment of the exec (execTime, stamped by the child right before
  // it), waiting for the exec to happen before it returns; without jobControl only.
  bool noteExec = false;
};

// argv and envp for exec, built before fork so that the child only calls exec. seal() takes
// pointers into the strings: call it once the Command stays where it is.
struct Command {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string file;  // what exec runs: args[0] as found in the PATH of env

  void seal();
};
// The program (under the clock wrapper, for a fake clock) with baseEnvironment() and the
// options' terminal.
Command commandFor(const LaunchOptions& options);
// Execs a sealed command in a child, looked up in the PATH of its environment, with
// SIGPIPE as a program starts with it; ends the child with status 127 when exec fails.
[[noreturn]] void execCommand(Command& command);
// The file exec runs for `program`: itself when it holds a '/', else the first executable
// of that name in the PATH of `env`.
std::string resolveProgram(const std::string& program, const std::vector<std::string>& env);

// The program on a pseudo-terminal whose output drives an emulated screen. The
// emulator's answers to queries go back to the program, as from a real terminal.
class Session {
 public:
  explicit Session(const LaunchOptions& options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Types `bytes`. With readWhileWriting, stops early once the program has gone and says
  // whether all of it was given; otherwise throws when it cannot be written.
  bool send(std::string_view bytes);
  // Writes `bytes` as fast as the program takes them, reading meanwhile, for at most
  // `timeoutMs`; stops early once the program has gone. Returns how many bytes it gave.
  std::size_t feed(std::string_view bytes, int timeoutMs);
  // Reads and emulates whatever the program writes for `ms` milliseconds.
  void pump(int ms);
  // Reads until the condition holds (checked after every read) or the time is up.
  bool waitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs);
  bool waitForRow(int row, std::string_view text, int timeoutMs = kWaitMs);
  // Called after every piece of output the screen has taken in.
  void onOutput(std::function<void()> seen) { onOutput_ = std::move(seen); }

  std::string rowText(int row) const { return screen_.rowText(row); }  // 1-based, trimmed
  bool anyRowHas(std::string_view text) const;
  Cell cell(int row, int col) const { return screen_.cell(row, col); }  // 1-based
  CursorState cursor() const { return screen_.cursor(); }
  int bells() const { return screen_.bells(); }
  std::string dump() const { return screen_.dump(); }  // for failure messages
  const std::string& output() const { return output_; }  // every byte read from the pty

  // The terminal takes a new size; the kernel tells the foreground group with SIGWINCH.
  void resize(int rows, int cols);
  // What another program leaves on the terminal meanwhile: a blank screen, cursor home.
  void blankScreen();
  // The master side closed under the program: the terminal is gone.
  void closeMaster();
  // The terminal's output stopped or resumed, as XOFF and XON do (tcflow on the slave).
  void stopOutput(bool stop);

  // With outputToPipe: up to `count` bytes from the pipe, waiting at most `timeoutMs`.
  std::string readOutputPipe(std::size_t count, int timeoutMs);
  void closeOutputPipe();

  // Waits for the end of the process, reading its output meanwhile unless `reading` is
  // false (a terminal that nobody reads).
  ExitStatus waitExit(int timeoutMs = kWaitMs, bool reading = true);
  bool running();
  // Whether the process has ended, without reaping it: its figures in /proc stay readable.
  bool hasEnded() const;
  const ExitStatus& status() const { return status_; }
  pid_t pid() const { return pid_; }  // the process started on the pty
  // With noteExec: when exec replaced the child (of the clock wrapper, under a fake clock).
  std::chrono::steady_clock::time_point execTime() const { return execTime_; }
  // When the last piece of output was read, before the emulator took it.
  std::chrono::steady_clock::time_point readTime() const { return readTime_; }
  pid_t programPid();                 // the program itself, under any wrapper or parent
  // Sends a signal to the program itself (not to the clock wrapper or the parent).
  void signalProgram(int sig);
  char programState();  // as in /proc: 'T' stopped, 'S' sleeping, 'R' running

  // With jobControl, the parent as a shell: waits until it has seen the job stop (and taken
  // the terminal back), giving the settings it found then; gives the terminal back and
  // continues the job (`fg`); sends a signal and then SIGCONT to the job (`kill %1`); sends
  // a stop signal to the job's group, as the terminal's stop key does.
  bool waitStopped(TermiosState* seen = nullptr, int timeoutMs = kWaitMs);
  void foreground();
  void killJob(int sig);
  void stopJob(int sig = SIGTSTP);

  // Keyboard-protocol flags pushed and not popped, as far as the output shows.
  int keyboardFlagsPushed() const;

  // The pty's settings as found before the program started, and as they are now.
  const TermiosState& termiosAtStart() const { return atStart_; }
  TermiosState slaveTermios() const;

 private:
  bool readOnce(int timeoutMs);
  // The responder's answers to the queries in the output from responderAt_ on.
  void respond();
  bool outputOver() const;  // the terminal is gone and so is the process
  void drain();
  void kill();

  FakeClock clock_;
  bool jobControl_;

  int master_ = -1;
  int pipe_ = -1;
  pid_t pid_ = -1;
  pid_t program_ = -1;
  bool readWhileWriting_ = false;
  bool kittyKeyboard_ = false;
  Responder responder_ = Responder::Emulator;
  std::size_t responderAt_ = 0;  // how far the output has been looked at for queries
  int control_ = -1;  // to the job-control parent
  int report_ = -1;   // from it
  bool reaped_ = false;
  bool eof_ = false;
  ExitStatus status_;
  TermiosState atStart_;
  bool latin1_ = false;  // the terminal reads ISO 8859-1: each byte is the character it names
  std::chrono::steady_clock::time_point execTime_{};
  std::chrono::steady_clock::time_point readTime_{};
  EmulatedScreen screen_;
  std::string output_;
  std::function<void()> onOutput_;
};

// User and system time of a process in clock ticks, -1 once it is gone.
long long cpuTicks(pid_t pid);

// faketime keeps a semaphore and a shared memory object named after its pid and removes them
// when it ends, but not when a signal kills it; a later faketime that gets the same pid then
// cannot start ("sem_open: File exists"). Removes them once that process is gone, where the
// clock had no /dev/shm of its own (see clockWrapper).
void removeFaketimeLeftovers(pid_t wrapper);
// The process whose image is the binary under test: `root` itself or one below it, at most
// three levels down (under the clock wrapper); 0 where there is none yet.
pid_t programIn(pid_t root);

struct PipeRun {
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
  ExitStatus status;
};
// Runs a command to its end (killed after `timeoutMs`) in a session of its own, with
// `input` as its standard input and its output and errors on pipes.
PipeRun runOnPipes(Command& command, std::string_view input, int timeoutMs);
// Runs the program with `input` as standard input and standard output on a pipe.
PipeRun runPiped(std::string_view input, const LaunchOptions& options = {},
                 int timeoutMs = 10000);

}  // namespace rug::e2e
