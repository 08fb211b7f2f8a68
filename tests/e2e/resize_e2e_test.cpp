// The program on a terminal that changes under it: sizes from too small to 80x24 and 80x25,
// a stop and a continue from outside, and the Linux console's TERM with its 8 colours and
// cursor shapes. The terminal here is a pseudo-terminal read by libvterm that can be resized,
// with a parent that runs the program as a job in its own process group, as a shell does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/real_terminal.hpp"

#ifndef RUGANDOR_BINARY
#error "RUGANDOR_BINARY must name the program under test"
#endif

namespace rug::e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;

int msLeft(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

SteadyClock::time_point after(int ms) { return SteadyClock::now() + std::chrono::milliseconds(ms); }

struct PtyLaunch {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  std::string colorterm = "truecolor";  // empty: not set
  // The program runs as a job: its own process group, in the terminal's foreground, under a
  // parent in the same session, so that a stop signal stops it. Without: it runs in the
  // session leader's group, which has no parent in the session (an orphaned group).
  bool jobControl = true;
};

struct PtyCell {
  std::string text;
  Rgb fg;
  int palette = -1;  // the palette entry, for an indexed colour
  bool bold = false;
};

std::string utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TermiosState stateOf(const termios& t) {
  return {t.c_iflag, t.c_oflag, t.c_lflag, t.c_cflag, t.c_cc[VMIN], t.c_cc[VTIME]};
}

class ResizablePty {
 public:
  explicit ResizablePty(const PtyLaunch& launch);
  ~ResizablePty();
  ResizablePty(const ResizablePty&) = delete;
  ResizablePty& operator=(const ResizablePty&) = delete;

  void send(std::string_view bytes);
  void pump(int ms);
  bool waitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs);
  // The terminal takes a new size; the kernel tells the foreground group with SIGWINCH.
  void resize(int rows, int cols);
  // What another program leaves on the terminal meanwhile: a blank screen, cursor home.
  void blankScreen();

  std::string rowText(int row) const;
  PtyCell cell(int row, int col) const;
  bool cursorVisible() const { return events_.cursorVisible; }
  std::string dump() const;
  const std::string& output() const { return output_; }  // every byte the program wrote

  ExitStatus waitExit(int timeoutMs = kWaitMs);
  void signalProgram(int sig);
  char programState();  // as in /proc: 'T' stopped, 'S' sleeping, 'R' running
  const TermiosState& termiosAtStart() const { return atStart_; }
  TermiosState termiosNow() const;

  struct Events {
    int master = -1;
    bool cursorVisible = true;
  };

 private:
  bool readOnce(int timeoutMs);
  pid_t programPid();

  int rows_;
  int cols_;
  bool jobControl_;
  int master_ = -1;
  pid_t child_ = -1;
  pid_t program_ = -1;
  bool reaped_ = false;
  ExitStatus status_;
  TermiosState atStart_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  Events events_;
  std::string output_;
};

int onTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<ResizablePty::Events*>(user)->cursorVisible = value->boolean != 0;
  }
  return 1;
}

// The emulator's answers to the program's queries go back to it, as from a real terminal.
void onOutput(const char* bytes, std::size_t length, void* user) {
  const int master = static_cast<ResizablePty::Events*>(user)->master;
  while (length > 0) {
    const ssize_t n = ::write(master, bytes, length);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, onTermProp,
                                         nullptr, nullptr, nullptr, nullptr};

ResizablePty::ResizablePty(const PtyLaunch& launch)
    : rows_(launch.rows), cols_(launch.cols), jobControl_(launch.jobControl) {
  // Everything exec needs, built before fork.
  std::vector<std::string> args = {"faketime", "-f", "2024-03-07 09:05:03", RUGANDOR_BINARY};
  std::vector<std::string> env = {"TZ=UTC", "FAKETIME_DONT_FAKE_MONOTONIC=1"};
  const char* path = std::getenv("PATH");
  env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  if (!launch.term.empty()) env.push_back("TERM=" + launch.term);
  if (!launch.colorterm.empty()) env.push_back("COLORTERM=" + launch.colorterm);
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int go[2];
  int ready[2];
  if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  child_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) throw std::runtime_error("forkpty failed");
  if (child_ == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // the test may ignore it; the program starts with the default
    char byte = 0;
    while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    if (!launch.jobControl) {
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    // The session leader, as a shell: the job in a group of its own, in the foreground.
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::execvpe(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(STDIN_FILENO, job);
    while (::write(ready[1], &byte, 1) < 0 && errno == EINTR) {
    }
    int raw = 0;
    while (::waitpid(job, &raw, 0) < 0 && errno == EINTR) {  // stops do not end the wait
    }
    ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
  }
  ::close(go[0]);
  ::close(ready[0]);
  ::close(ready[1]);
  termios before{};
  ::tcgetattr(master_, &before);
  atStart_ = stateOf(before);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  events_.master = master_;

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, onOutput, &events_);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kCallbacks, &events_);
  vterm_screen_reset(screen_, 1);

  const char byte = 1;
  while (::write(go[1], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(go[1]);
}

ResizablePty::~ResizablePty() {
  if (child_ > 0 && !reaped_) {
    // The program, the clock wrapper above it, then the session leader: by their ids.
    pid_t wrapper = child_;
    if (jobControl_) {
      std::ifstream children("/proc/" + std::to_string(child_) + "/task/" + std::to_string(child_) +
                             "/children");
      children >> wrapper;
    }
    if (program_ > 0) ::kill(program_, SIGKILL);
    if (wrapper > 0 && wrapper != child_) ::kill(wrapper, SIGKILL);
    ::kill(child_, SIGKILL);
    int raw = 0;
    while (::waitpid(child_, &raw, 0) < 0 && errno == EINTR) {
    }
    removeFaketimeLeftovers(wrapper);
  }
  if (vt_ != nullptr) vterm_free(vt_);
  if (master_ >= 0) ::close(master_);
}

bool ResizablePty::readOnce(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[16384];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  return true;
}

void ResizablePty::send(std::string_view bytes) {
  pump(20);
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      throw std::runtime_error("cannot write to the program");
    }
  }
}

void ResizablePty::pump(int ms) {
  const auto deadline = after(ms);
  while (msLeft(deadline) > 0) readOnce(std::min(msLeft(deadline), 20));
}

bool ResizablePty::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = after(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (msLeft(deadline) == 0) return false;
    readOnce(std::min(msLeft(deadline), 20));
  }
}

void ResizablePty::resize(int rows, int cols) {
  pump(20);
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void ResizablePty::blankScreen() {
  pump(20);
  const std::string_view blank = "\x1b[0m\x1b[H\x1b[2J";
  vterm_input_write(vt_, blank.data(), blank.size());
}

PtyCell ResizablePty::cell(int row, int col) const {
  PtyCell out;
  VTermScreenCell raw{};
  if (row < 1 || col < 1 || row > rows_ || col > cols_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw)) {
    out.text = " ";
    return out;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    if (raw.chars[i] == static_cast<std::uint32_t>(-1)) break;
    out.text += utf8(raw.chars[i]);
  }
  if (out.text.empty()) out.text = " ";
  if (VTERM_COLOR_IS_INDEXED(&raw.fg)) out.palette = raw.fg.indexed.idx;
  vterm_screen_convert_color_to_rgb(screen_, &raw.fg);
  out.fg = {raw.fg.rgb.red, raw.fg.rgb.green, raw.fg.rgb.blue};
  out.bold = raw.attrs.bold != 0;
  return out;
}

std::string ResizablePty::rowText(int row) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) text += cell(row, col).text;
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string ResizablePty::dump() const {
  std::ostringstream out;
  out << "\n" << rows_ << "x" << cols_ << "\n";
  for (int row = 1; row <= rows_; ++row)
    out << (row < 10 ? " " : "") << row << "|" << rowText(row) << "\n";
  return out.str();
}

ExitStatus ResizablePty::waitExit(int timeoutMs) {
  const auto deadline = after(timeoutMs);
  while (!reaped_) {
    int raw = 0;
    if (::waitpid(child_, &raw, WNOHANG) == child_) {
      reaped_ = true;
      if (WIFEXITED(raw)) {
        status_.exited = true;
        status_.code = WEXITSTATUS(raw);
      } else {
        status_.signal = WTERMSIG(raw);
      }
      break;
    }
    if (msLeft(deadline) == 0) {
      ExitStatus pending;
      pending.timedOut = true;
      return pending;
    }
    readOnce(std::min(msLeft(deadline), 20));
  }
  pump(50);
  return status_;
}

pid_t ResizablePty::programPid() {
  // The program is the only process of the tree whose image is the binary under test.
  for (int attempt = 0; attempt < 200 && program_ <= 0; ++attempt) {
    std::vector<pid_t> level = {child_};
    for (int depth = 0; depth < 3 && program_ <= 0 && !level.empty(); ++depth) {
      std::vector<pid_t> next;
      for (pid_t pid : level) {
        char target[4096] = {};
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == RUGANDOR_BINARY) {
          program_ = pid;
          break;
        }
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                               "/children");
        pid_t child = 0;
        while (children >> child) next.push_back(child);
      }
      level = next;
    }
    if (program_ <= 0) ::usleep(10000);
  }
  return program_;
}

void ResizablePty::signalProgram(int sig) {
  const pid_t pid = programPid();
  if (pid > 0) ::kill(pid, sig);
}

char ResizablePty::programState() {
  std::ifstream stat("/proc/" + std::to_string(programPid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

TermiosState ResizablePty::termiosNow() const {
  termios now{};
  ::tcgetattr(master_, &now);
  return stateOf(now);
}

// ---- What the screens hold --------------------------------------------------------------------

const std::vector<std::string> kBanner = {
    "      ***** ***** *****    ***** *   * ***** ***** *   * ***   ***** *****",
    "      *   * *   * *   *    *   * *   * *     *   * **  * *  *  *   * *   *",
    "      *   * *   * *   *    *   * *   * *     *   * **  * *   * *   * *   *",
    "      *   * ***   *****    ***   *   * *  ** ***** * * * *   * *   * ***",
    "      *   * *  *  *   *    *  *  *   * *   * *   * *  ** *  *  *   * *  *",
    "      ***** *   * *   *    *   * ***** ***** *   * *   * ***   ***** *   *",
};
const std::string kInvitation = "                         PREMI UN TASTO PER COMINCIARE";
const std::string kNoticeStart = "Il terminale \xC3\xA8 troppo piccolo:";
const std::string kPayPrompt = "Quanto guadagni all'anno? Euro";
const std::string kSoftKeys =
    "1       2       3       4       5       6       7       8       9       10";

// The live counter of 27200/272/8 at 09:05:03, rows 1 to 15 (the credits by their start).
const std::vector<std::pair<int, std::string>> kLiveRows = {
    {1, "Data: 07/03/2024 - Ora: 09:05:03"},
    {2, "Ora stai guadagnando Euro         0.00 (Euro         0.00000000)"},
    {3, ""},
    {4, "Guadagno al mese:    Euro      2235.62"},
    {5, "Guadagno al giorno:  Euro        74.52"},
    {6, "Guadagno all'ora:    Euro        12.50"},
    {7, "Guadagno al minuto:  Euro         0.21"},
    {8, "Guadagno al secondo: Euro         0.0035"},
    {9, ""},
    {12, ""},
    {13, "Opzioni: 'ESC' Esci dal programma"},
    {14, "         ' M ' Modifica i soli dati temporali"},
    {15, "         ' R ' Modifica tutti i dati"},
};

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool titleWhole(const ResizablePty& t) {
  for (int i = 0; i < 6; ++i) {
    if (t.rowText(5 + i) != kBanner[static_cast<std::size_t>(i)]) return false;
  }
  return t.rowText(1).empty() && t.rowText(15) == kInvitation;
}

bool liveWhole(const ResizablePty& t) {
  for (const auto& [row, text] : kLiveRows) {
    if (t.rowText(row) != text) return false;
  }
  return startsWith(t.rowText(10), "ORA RUGANDOR ") &&
         startsWith(t.rowText(11), "Scritto per chi lavora");
}

// From the title's key to the live counter, each figure typed once its prompt is there.
void enterFigures(ResizablePty& t) {
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), kPayPrompt); })) << t.dump();
  t.send("27200\r");
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(2), "Quanti giorni"); })) << t.dump();
  t.send("272\r");
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(3), "Quante ore"); })) << t.dump();
  t.send("8\r");
  ASSERT_TRUE(t.waitFor([&] { return liveWhole(t); })) << t.dump();
}

void expectCleanEnd(ResizablePty& t) {
  t.send("\x1b");
  const ExitStatus status = t.waitExit();
  EXPECT_TRUE(status.isExitCode(0)) << status;
  EXPECT_EQ(t.termiosNow(), t.termiosAtStart());
}

// ---- Sizes --------------------------------------------------------------------------------------

TEST(TerminalSize, NoticeWhenTooSmallAndTheWholeScreenAtEachUsableSize) {
  ResizablePty t({20, 60});
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), kNoticeStart); }))
      << "the notice on 60x20:" << t.dump();
  t.pump(200);
  for (int row = 3; row <= 20; ++row) EXPECT_EQ(t.rowText(row), "") << "row " << row << t.dump();

  t.resize(25, 80);
  ASSERT_TRUE(t.waitFor([&] { return titleWhole(t); })) << "the title on 80x25:" << t.dump();
  EXPECT_EQ(t.cell(15, 26).fg, rgb(0x55FF55));

  // Each redraw is checked on a screen that something else has blanked.
  t.blankScreen();
  t.resize(24, 80);
  ASSERT_TRUE(t.waitFor([&] { return titleWhole(t); })) << "the title on 80x24:" << t.dump();

  t.send("x");
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), kPayPrompt); })) << t.dump();
  t.send("\x14");  // Ctrl+T: the function-key labels on row 25, which 24 rows leave out
  t.pump(300);
  EXPECT_TRUE(startsWith(t.rowText(1), kPayPrompt)) << "the screen scrolled:" << t.dump();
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
  PtyLaunch launch;
  launch.jobControl = c.jobControl;
  ResizablePty t(launch);
  ASSERT_TRUE(t.waitFor([&] { return t.rowText(15) == kInvitation; })) << t.dump();
  t.send("x");
  enterFigures(t);
  if (HasFatalFailure()) return;
  const TermiosState raw = t.termiosNow();
  ASSERT_NE(raw, t.termiosAtStart()) << "not in raw mode";

  t.blankScreen();
  t.signalProgram(c.stopSignal);
  if (c.stops) {
    ASSERT_TRUE(t.waitFor([&] { return t.programState() == 'T'; }, 3000))
        << "not stopped: state " << t.programState();
    t.pump(300);
    if (c.handsBack) {
      EXPECT_EQ(t.termiosNow(), t.termiosAtStart()) << "the terminal's settings, while stopped";
      EXPECT_TRUE(t.cursorVisible()) << "the cursor, while stopped";
    } else {
      EXPECT_EQ(t.termiosNow(), raw);
    }
    EXPECT_EQ(t.rowText(1), "") << "drawn while stopped:" << t.dump();
    t.signalProgram(SIGCONT);
  }
  ASSERT_TRUE(t.waitFor([&] { return liveWhole(t); })) << "not redrawn whole:" << t.dump();
  EXPECT_NE(t.programState(), 'T');
  EXPECT_EQ(t.termiosNow(), raw) << "raw mode not taken again";
  EXPECT_FALSE(t.cursorVisible());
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
  PtyLaunch launch;
  launch.term = "linux";
  launch.colorterm = "";
  ResizablePty t(launch);
  ASSERT_TRUE(t.waitFor([&] { return titleWhole(t); })) << t.dump();
  // Light blue is blue in bold, light green green in bold (libvterm keeps bold apart from
  // bright, so the palette entry tells which of the 8 colours it is).
  const PtyCell banner = t.cell(5, 7);
  EXPECT_EQ(banner.palette, 4);
  EXPECT_TRUE(banner.bold);
  const PtyCell invitation = t.cell(15, 26);
  EXPECT_EQ(invitation.palette, 2);
  EXPECT_TRUE(invitation.bold);

  t.send("x");
  ASSERT_TRUE(t.waitFor([&] { return startsWith(t.rowText(1), kPayPrompt) && t.cursorVisible(); }))
      << t.dump();
  t.pump(100);
  EXPECT_NE(t.output().find("\x1b[?2c"), std::string::npos) << "the underline cursor";
  t.send("\x1b[2~");  // Insert, as the Linux console sends it: the lower half cursor
  ASSERT_TRUE(t.waitFor([&] { return t.output().find("\x1b[?4c") != std::string::npos; }))
      << "the half-block cursor";
  t.send("\x1b[2~");
  enterFigures(t);
  if (HasFatalFailure()) return;
  const PtyCell month = t.cell(4, 1);  // green
  EXPECT_EQ(month.palette, 2);
  EXPECT_FALSE(month.bold);
  const PtyCell options = t.cell(13, 1);  // light red
  EXPECT_EQ(options.palette, 1);
  EXPECT_TRUE(options.bold);
  const PtyCell date = t.cell(1, 1);  // light green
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
