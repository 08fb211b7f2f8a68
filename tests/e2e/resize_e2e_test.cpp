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

#include <cerrno>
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

  std::string rowText(int row) const { return screen_.rowText(row); }
  Cell cell(int row, int col) const { return screen_.cell(row, col); }
  bool cursorVisible() const { return screen_.cursor().visible; }
  std::string dump() const { return screen_.dump(); }
  const std::string& output() const { return output_; }  // every byte the program wrote

  ExitStatus waitExit(int timeoutMs = kWaitMs);
  void signalProgram(int sig);
  char programState();  // as in /proc: 'T' stopped, 'S' sleeping, 'R' running
  const TermiosState& termiosAtStart() const { return atStart_; }
  TermiosState termiosNow() const { return termiosOf(master_); }

 private:
  bool readOnce(int timeoutMs);
  pid_t programPid();

  bool jobControl_;
  int master_ = -1;
  pid_t child_ = -1;
  pid_t program_ = -1;
  bool reaped_ = false;
  ExitStatus status_;
  TermiosState atStart_;
  EmulatedScreen screen_;
  std::string output_;
};

ResizablePty::ResizablePty(const PtyLaunch& launch)
    : jobControl_(launch.jobControl), screen_(launch.rows, launch.cols) {
  // Everything exec needs, built before fork: the program under the frozen clock.
  LaunchOptions options;
  options.term = launch.term;
  options.colorterm = launch.colorterm;
  options.clock = FakeClock::Frozen;
  Command command = commandFor(options);
  command.seal();

  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const PtyStart start = startOnPty(launch.rows, launch.cols, [&] {
    if (!launch.jobControl) execCommand(command);
    // The session leader, as a shell: the job in a group of its own, in the foreground.
    char byte = 0;
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
      }
      execCommand(command);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(STDIN_FILENO, job);
    while (::write(ready[1], &byte, 1) < 0 && errno == EINTR) {
    }
    int raw = 0;
    while (::waitpid(job, &raw, 0) < 0 && errno == EINTR) {  // stops do not end the wait
    }
    ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
  });
  ::close(ready[0]);
  ::close(ready[1]);
  child_ = start.pid;
  master_ = start.master;
  atStart_ = start.atStart;
  // The emulator's answers to the program's queries go back to it, as from a real terminal.
  screen_.answerTo(master_);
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
  if (master_ >= 0) ::close(master_);
}

bool ResizablePty::readOnce(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[16384];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  return true;
}

void ResizablePty::send(std::string_view bytes) {
  pump(20);
  writeAll(master_, bytes, kWaitMs);
}

void ResizablePty::pump(int ms) {
  const Deadline deadline(ms);
  while (deadline.msLeft() > 0) readOnce(std::min(deadline.msLeft(), 20));
}

bool ResizablePty::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (deadline.msLeft() == 0) return false;
    readOnce(std::min(deadline.msLeft(), 20));
  }
}

void ResizablePty::resize(int rows, int cols) {
  pump(20);
  screen_.resize(rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void ResizablePty::blankScreen() {
  pump(20);
  screen_.feed("\x1b[0m\x1b[H\x1b[2J");
}

ExitStatus ResizablePty::waitExit(int timeoutMs) {
  const Deadline deadline(timeoutMs);
  while (!reaped_) {
    int raw = 0;
    if (::waitpid(child_, &raw, WNOHANG) == child_) {
      reaped_ = true;
      status_ = exitStatusOf(raw);
      break;
    }
    if (deadline.msLeft() == 0) {
      ExitStatus pending;
      pending.timedOut = true;
      return pending;
    }
    readOnce(std::min(deadline.msLeft(), 20));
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
  const Cell banner = t.cell(5, 7);
  EXPECT_EQ(banner.palette, 4);
  EXPECT_TRUE(banner.bold);
  const Cell invitation = t.cell(15, 26);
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
