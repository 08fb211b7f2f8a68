#include "console/terminal/posix/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "core/program_stop.hpp"
#include "console/terminal/frame_present.hpp"
#include "console/terminal/pass_text.hpp"
#include "console/terminal/posix/posix_compat.hpp"
#include "console/terminal/posix/terminfo_file.hpp"
#include "console/terminal/query_round.hpp"

namespace rug {

namespace {

// The signal flags: set by the handlers, read by the program between its steps.
volatile std::sig_atomic_t gInterrupted = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gResumed = 0;

// What a handler needs to hand the terminal back with one write and one tcsetattr, copied
// from the mode list each time a mode is added to it.
struct EmergencyRestore {
  volatile std::sig_atomic_t active = 0;
  volatile std::sig_atomic_t sequencesUndone = 0;  // the reset string went out already
  volatile std::sig_atomic_t termiosUndone = 0;    // termios is as found already
  volatile std::sig_atomic_t retakePending = 0;    // continued in the background
  int ttyFd = STDIN_FILENO;                        // the terminal the job runs on
  bool haveTermios = false;
  termios rawInputUndo{};  // the termios found at the start: what undoes RawInput
  termios rawInputSet{};   // raw mode, taken again after a stop
  char reset[160] = {};
  std::size_t resetLength = 0;
  char setup[128] = {};
  std::size_t setupLength = 0;
  // The cells after each row's text, erased in the terminal's own colours; kept up to date
  // by each update that changes where a row's text ends.
  char erase[512] = {};
  std::size_t eraseLength = 0;
  // The start-up query went out and its answer has not come yet; after the moment below no
  // answer is to be expected any more (the terminal answers none).
  volatile std::sig_atomic_t answerDue = 0;
  long long answerDueUntilMs = 0;
};
EmergencyRestore gEmergency;

// How long after the start-up query its answer may still come: a run that ends sooner
// waits for the rest of this time, and only then, for the answer that is still on its way.
constexpr long long kAnswerWaitMs = 250;
// The shortest answer of a terminal to the start-up queries ("CSI ? 0 u", "CSI ? 1 c").
constexpr int kShortestAnswer = 5;
// The longest answer given back to the input when it turns out to be none (a key).
constexpr std::size_t kLongestTaken = 256;

// Async-signal-safe: the handlers read it too.
long long steadyNowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Tells the answers to the start-up queries, fed byte by byte, from other input: the
// keyboard protocol's flags "CSI ? n u", the strings "DCS ... ST" of the colours and the
// cursor's shape, the palette's colour "OSC ... ST" (or BEL), and then the device attributes
// "CSI ? n ; n c"; with CSI, DCS, OSC and ST as ESC [, ESC P, ESC ] and ESC \\, as the 8-bit
// controls 0x9B, 0x90, 0x9D and 0x9C, or those as UTF-8.
struct AnswerScan {
  enum class Step { Start, Esc, C1, Csi, Params, String, StringEsc, StringC1 };
  Step step = Step::Start;
  bool osc = false;   // the string is an OSC
  bool done = false;  // the device attributes are complete
  // The bytes of the answer begun, to give back if it turns out to be none.
  char taken[kLongestTaken] = {};
  std::size_t takenCount = 0;

  // False for a byte that is no part of an answer.
  bool take(char b) {
    if (step == Step::StringEsc && osc && b != '\\') {
      // rxvt-unicode ends the colour's answer with its ESC alone: the answer is over, and
      // this byte starts what comes next.
      step = Step::Start;
      takenCount = 0;
    }
    if (takenCount < sizeof taken) taken[takenCount++] = b;
    const bool part = fits(b);
    if (part && step == Step::Start) takenCount = 0;  // an answer is over
    return part;
  }

 private:
  bool fits(char b) {
    switch (step) {
      case Step::Start:
        if (b == '\x1b' || b == '\xC2') {
          step = b == '\x1b' ? Step::Esc : Step::C1;
          return true;
        }
        return introduces(b);
      case Step::Esc:
        if (b != '[' && b != 'P' && b != ']') return false;
        step = b == '[' ? Step::Csi : Step::String;
        osc = b == ']';
        return true;
      case Step::C1:
        return introduces(b);
      case Step::Csi:
        if (b != '?') return false;
        step = Step::Params;
        return true;
      case Step::Params:
        if ((b >= '0' && b <= '9') || b == ';') return true;
        if (b == 'u') step = Step::Start;
        if (b == 'c') done = true;
        return b == 'u' || b == 'c';
      case Step::String:
        if (b == '\x1b') step = Step::StringEsc;
        if (b == '\xC2') step = Step::StringC1;
        if (b == '\x9C' || (osc && b == '\a')) step = Step::Start;
        return true;
      case Step::StringEsc:
        if (b != '\\') return false;
        step = Step::Start;
        return true;
      case Step::StringC1:
        step = b == '\x9C' ? Step::Start : Step::String;
        return true;
    }
    return false;
  }

  // The 8-bit CSI, DCS or OSC, alone or after C2.
  bool introduces(char b) {
    if (b != '\x9B' && b != '\x90' && b != '\x9D') return false;
    step = b == '\x9B' ? Step::Csi : Step::String;
    osc = b == '\x9D';
    return true;
  }
};

// Bytes that were read and belong to the next reader: back into the terminal's input, as
// if typed, followed by what is still waiting there, so that the order holds.
// Async-signal-safe.
void giveBack(const char* first, std::size_t count) {
  char rest[kLongestTaken];
  std::size_t restCount = 0;
  int queued = 0;
  if (queuedInput(STDIN_FILENO, queued) && queued > 0) {
    const ssize_t n = ::read(STDIN_FILENO, rest,
                             std::min(sizeof rest, static_cast<std::size_t>(queued)));
    if (n > 0) restCount = static_cast<std::size_t>(n);
  }
  (void)giveBackInput(STDIN_FILENO, first, count);
  (void)giveBackInput(STDIN_FILENO, rest, restCount);
}

// Takes the start-up answer that may still be on its way when the run ends, so that it does
// not reach the shell as typed text. A terminal answers in one piece, so nothing is read
// until the input holds at least the shortest answer, and then only as long as what comes
// is an answer: the bytes that show they are none (keys typed after the end, when a
// terminal that never answers gets them within the first quarter second) are given back to
// the input for the shell. Async-signal-safe.
void takeLateAnswer() {
  if (!gEmergency.answerDue) return;
  gEmergency.answerDue = 0;
  AnswerScan scan;
  while (!scan.done && steadyNowMs() < gEmergency.answerDueUntilMs) {
    int queued = 0;
    if (!queuedInput(STDIN_FILENO, queued)) return;  // without a count nothing is taken
    if (queued < (scan.step == AnswerScan::Step::Start ? kShortestAnswer : 1)) {
      timespec pause = millisecondsSpan(1);
      ::nanosleep(&pause, nullptr);
      continue;
    }
    char b = 0;
    if (::read(STDIN_FILENO, &b, 1) != 1) return;
    if (!scan.take(b)) {
      giveBack(scan.taken, scan.takenCount);
      return;
    }
  }
}

// Signals whose default action ends the process; those the program uses (SIGINT for the
// break, SIGTSTP, SIGTTIN, SIGTTOU and SIGCONT for stops, SIGWINCH for resizes) and SIGPIPE
// (ignored: a lost output is a write error) are not among them. Those that only some systems
// have are added at start.
constexpr int kDeadlySignals[] = {
    SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,
    SIGABRT, SIGILL,  SIGUSR1, SIGUSR2, SIGALRM,
};

// Writes without ever waiting: a terminal that reads nothing (a frozen window, XOFF) must
// not hold a handler. What does not fit is dropped; true when all of it went out.
bool writeNoWait(const char* data, std::size_t length) {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  while (length > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
  return length == 0;
}

// Writes all of `data`, waiting as long as it takes. Async-signal-safe.
void writeWaiting(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      (void)waitWritable(STDOUT_FILENO, nullptr);
      continue;
    }
    if (n <= 0) return;  // the terminal has gone
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Output stopped (XOFF, tcflow): nothing goes out until it is resumed, which may be never,
// and the ending process must not wait for it. A child of its own session, where no stop or
// hang-up of the job reaches it, waits instead and writes the hand-back once the output
// goes on; the process ends meanwhile. Async-signal-safe.
void writeHandBackLater() {
  if (::fork() != 0) return;  // the parent (or no child: the hand-back is lost)
  ::setsid();
  writeWaiting(gEmergency.erase, gEmergency.eraseLength);
  writeWaiting(gEmergency.reset, gEmergency.resetLength);
  ::_exit(0);
}

// The erase and the reset of a hand-back from a handler. When they do not fit, the terminal
// has stopped reading: the frames it holds are worth nothing now, so they are dropped
// (with what went out of the reset) and the whole reset is written again, which then fits,
// unless the output is stopped altogether.
void writeHandBack() {
  const auto send = [] {
    return writeNoWait(gEmergency.erase, gEmergency.eraseLength) &&
           writeNoWait(gEmergency.reset, gEmergency.resetLength);
  };
  if (send()) return;
  ::tcflush(STDOUT_FILENO, TCOFLUSH);
  if (!send()) writeHandBackLater();
}

// Runs `change` with every signal held back: no other handler cuts into a hand-back half
// done, and with SIGTTOU blocked a process in the background (a stopped job being killed)
// may change the terminal's modes without being stopped again.
template <typename Change>
void withSignalsHeld(Change change) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  change();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The terminal is the process group's to use: it is in the terminal's foreground, or the
// terminal has no foreground to tell (not the controlling terminal). Out of the foreground
// (stopped from outside, then killed) the terminal is the shell's, modes and screen.
bool ownsTerminal() {
  const pid_t owner = ::tcgetpgrp(gEmergency.ttyFd);
  return owner < 0 || owner == ::getpgrp();
}

// `ending`: the process ends, so an answer still due is taken first, in raw mode, where
// the terminal does not echo it.
void handBackFromHandler(bool ending) {
  if (!gEmergency.active || !ownsTerminal()) return;
  const int saved = errno;
  withSignalsHeld([ending] {
    if (ending && gEmergency.haveTermios && !gEmergency.termiosUndone) takeLateAnswer();
    if (gEmergency.haveTermios && !gEmergency.termiosUndone) {
      ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.rawInputUndo);
      gEmergency.termiosUndone = 1;
    }
    if (!gEmergency.sequencesUndone) {
      writeHandBack();
      gEmergency.sequencesUndone = 1;
    }
  });
  errno = saved;
}

// After a stop: raw mode and the modes that a redraw does not bring back. A handler does it
// only in the foreground: continued in the background (`bg`, or a shell's `kill` of the
// stopped job, which sends SIGCONT after the signal) changing modes would stop the process
// again, so the program's next update does it instead (and stops until `fg` there).
void retake(bool fromHandler) {
  if (!gEmergency.active) return;
  if (fromHandler && !ownsTerminal()) {
    gEmergency.retakePending = 1;
    return;
  }
  gEmergency.retakePending = 0;
  if (gEmergency.haveTermios) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.rawInputSet);
    gEmergency.termiosUndone = 0;
  }
  if (gEmergency.sequencesUndone) {
    (void)writeNoWait(gEmergency.setup, gEmergency.setupLength);
    gEmergency.sequencesUndone = 0;
  }
}

extern "C" void onInterrupt(int) { gInterrupted = 1; }
extern "C" void onResize(int) { gResized = 1; }

extern "C" void onFatal(int sig) {
  handBackFromHandler(true);
  gEmergency.active = 0;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  // Still here: the system ignores this signal by default after all. End as a shell
  // reports an end by a signal.
  ::_exit(128 + sig);
}

// SIGTSTP, and SIGTTIN and SIGTTOU from outside: hand back, then stop by that signal.
extern "C" void onSuspend(int sig) {
  const int saved = errno;
  handBackFromHandler(false);
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  // Continued: take the terminal again; the loop redraws everything.
  struct sigaction again {};
  again.sa_handler = onSuspend;
  sigemptyset(&again.sa_mask);
  sigaction(sig, &again, nullptr);
  retake(true);
  gResumed = 1;
  errno = saved;
}

extern "C" void onContinue(int) {
  // Also after a stop that could not be caught: the shell set its own modes meanwhile.
  const int saved = errno;
  gEmergency.termiosUndone = 1;
  retake(true);
  gResumed = 1;
  errno = saved;
}

bool ignoredAtStart(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Installs `handler` unless the signal was ignored when the program started (as a shell
// does for background jobs): an ignored signal stays ignored, but where `always` (SIGWINCH,
// which is ignored by default anyway, so that a parent's ignore says nothing). One call a
// signal: the old action comes back from the same call, and an ignored one is put back at
// once. Call it with every signal held (withSignalsHeld), so that none meets the handler in
// between.
void install(int sig, void (*handler)(int), int flags, bool always = false) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  struct sigaction old {};
  if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN && !always) {
    sigaction(sig, &old, nullptr);
  }
}

// Out of the terminal's foreground with SIGTTOU ignored, where no stop comes to hold the
// program (a write or a change of modes would go through, under the shell's prompt): it
// waits, touching nothing, until it is in the foreground again.
void awaitForeground() {
  while (!ownsTerminal()) {
    timespec pause = millisecondsSpan(50);
    ::nanosleep(&pause, nullptr);
  }
}

// Started in the background: stop as a background job does until the shell brings the
// program to the foreground, so that the modes read are the terminal's own and not those
// of the shell's line editor. In an orphaned group the stop is discarded: then go on. With
// SIGTTOU ignored no stop comes: wait instead.
void waitForForeground() {
  if (ignoredAtStart(SIGTTOU)) {
    awaitForeground();
    return;
  }
  for (int tries = 0; tries < 100; ++tries) {
    const pid_t owner = ::tcgetpgrp(STDIN_FILENO);
    if (owner < 0 || owner == ::getpgrp()) return;
    ::kill(0, SIGTTOU);
  }
}

// A terminal that cannot place the cursor gets the plain text of a byte stream: TERM
// "dumb", or no TERM at all.
bool placesCursor(std::string_view term) { return !term.empty() && term != "dumb"; }

}  // namespace

PosixTerminal::PosixTerminal(const TerminalSettings& settings)
    : inTty_(::isatty(STDIN_FILENO) == 1),
      outTty_(::isatty(STDOUT_FILENO) == 1),
      input_(DecoderOptions{.linuxConsole = settings.term == "linux",
                            .kittyProtocol = false,
                            .minttyKeys = settings.termProgram == "mintty",
                            .charset = nullptr},
             /*bytesAreKeys=*/!inTty_),
      modes_(settings.term == "linux"),
      charset_(settings.charset),
      term_(settings.term) {
  gEmergency.ttyFd = inTty_ ? STDIN_FILENO : STDOUT_FILENO;
  stopsIgnored_ = ignoredAtStart(SIGTTOU);
  // Without cursor addressing the terminal is written to as a byte stream is, and sent no
  // sequence or query; the keys are still read from it in raw mode.
  plain_ = outTty_ && !placesCursor(settings.term);
  DecoderOptions keys = input_.options();
  keys.charset = &charset_;
  input_.setOptions(keys);
  // The depth the user's settings choose stays; else the description's, until the
  // terminal answers with its own.
  const std::optional<ColourDepth> chosen = depthFromSettings(settings.colorterm, settings.noColor);
  depthChosen_ = chosen.has_value();
  const std::optional<TerminfoFacts> facts =
      outTty_ && !plain_ ? terminfoFactsOf(settings.term) : std::nullopt;
  const std::optional<int> described =
      facts ? std::optional<int>(facts->colours) : std::nullopt;
  RendererOptions options;
  options.depth = chosen ? *chosen
                         : colourDepthFor(settings.colorterm, settings.term, settings.noColor,
                                          described);
  options.charset = &charset_;
  options.modes = &modes_;
  renderer_ = Renderer(options);
  out_.reserve(8192);

  // The handlers first, so that no signal can find a mode set without its undo.
  std::signal(SIGPIPE, SIG_IGN);
  updateEmergency();
  gEmergency.active = 1;
  const bool onTerminal = inTty_ || outTty_;
  const bool drawn = outTty_ && !plain_;
  withSignalsHeld([onTerminal, drawn] {
    const int fatalFlags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    for (int sig : kDeadlySignals) install(sig, onFatal, fatalFlags);
    for (int sig : optionalDeadlySignals()) install(sig, onFatal, fatalFlags);
    install(SIGINT, onInterrupt, 0);
    if (onTerminal) {
      for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) install(sig, onSuspend, 0);
      install(SIGCONT, onContinue, 0);
    }
    if (drawn) install(SIGWINCH, onResize, 0, true);
  });
  if (drawn) refreshSize();
  if (inTty_) enterRawMode();
  if (inTty_ && outTty_ && !plain_ && !input_.options().linuxConsole) {
    // The keys as the description tells them (the keypad in transmit mode: st's Insert and
    // Delete), and Alt as ESC (xterm's own default sets the eighth bit instead).
    std::string start;
    if (facts && !facts->keypadOn.empty() && !facts->keypadOff.empty()) {
      modes_.useOwn(TerminalMode::KeypadTransmit, facts->keypadOn, facts->keypadOff);
      modes_.set(TerminalMode::KeypadTransmit, start);
    }
    modes_.set(TerminalMode::AltSendsEscape, start);
    updateEmergency();
    // Then the one round of queries, which the device attributes that every terminal
    // answers close. The answer is due from before the query goes out: a signal that comes
    // as soon as the query is seen must still wait for it.
    gEmergency.answerDueUntilMs = steadyNowMs() + kAnswerWaitMs;
    gEmergency.answerDue = 1;
    start += kQueryRound;
    writeAll(start);
  }
}

PosixTerminal::~PosixTerminal() {
  if (!restored_) restore(ScreenModel{});
}

void PosixTerminal::enterRawMode() {
  waitForForeground();
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  // Raw mode turns the terminal's signal keys off; its suspend key, where it has one, is
  // then the console's to act on.
  if ((saved.c_lflag & ISIG) != 0 && saved.c_cc[VSUSP] != _POSIX_VDISABLE) {
    suspendKey_ = saved.c_cc[VSUSP];
  }
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | INPCK | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Bytes already queued went through the cooked settings: with ICRNL an Enter typed
  // before the start is a line feed there. In canonical mode the count reaches the last
  // line end, which is where such line feeds are.
  int queued = 0;
  if ((saved.c_iflag & ICRNL) != 0 && queuedInput(STDIN_FILENO, queued) &&
      queued > 0) {
    cookedLeft_ = static_cast<std::size_t>(queued);
  }
  gEmergency.rawInputUndo = saved;
  gEmergency.rawInputSet = raw;
  modes_.record(TerminalMode::RawInput);
  updateEmergency();
  // TCSANOW: keys typed before the start stay in the input and are read first.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) cookedLeft_ = 0;
}

void PosixTerminal::updateEmergency() {
  const std::string reset = modes_.undoSequence();
  const std::string setup = modes_.setSequence();
  const bool haveTermios = modes_.has(TerminalMode::RawInput);
  // The handlers wait while the strings change, so they never see half of one.
  withSignalsHeld([&] {
    gEmergency.haveTermios = haveTermios;
    gEmergency.resetLength = std::min(reset.size(), sizeof gEmergency.reset);
    std::memcpy(gEmergency.reset, reset.data(), gEmergency.resetLength);
    gEmergency.setupLength = std::min(setup.size(), sizeof gEmergency.setup);
    std::memcpy(gEmergency.setup, setup.data(), gEmergency.setupLength);
  });
}

void PosixTerminal::refreshSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    renderer_.setSize(size.ws_row, size.ws_col);
  }
}

void PosixTerminal::writeAll(std::string_view bytes) {
  if (outputLost_) return;
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  while (length > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        const timespec limit = millisecondsSpan(100);
        waitWritable(STDOUT_FILENO, &limit);
        continue;
      }
      // The reader has gone (a closed pipe, a hung-up terminal): end quietly.
      outputLost_ = true;
      throw ProgramStop{StopKind::TerminalLost, 0, {}};
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void PosixTerminal::present(const ScreenModel& model, std::string_view text, int bells,
                            bool passEnd) {
  if (stopsIgnored_ && (inTty_ || outTty_)) awaitForeground();
  if (gEmergency.retakePending) retake(false);
  if (outputLost_) return;
  if (plain_) {
    std::string bytes;
    if (gResumed) {
      gResumed = 0;
      bytes = dumb_.redraw();
    }
    bytes += dumb_.present(text, bells, passEnd, monotonicMs());
    if (!bytes.empty()) writeAll(bytes);
    return;
  }
  if (!outTty_) {
    // A byte stream: the printed text, without a copy per pass of a loop that repeats.
    if (passAddsText(lastPass_, text, passEnd)) writeAll(text);
    return;
  }
  if (gResized) {
    gResized = 0;
    refreshSize();
  }
  if (gResumed) {
    gResumed = 0;
    refreshSize();
    renderer_.invalidate();
  }
  // Modes and row ends change only with what the renderer sends.
  const auto rendered = [this](bool modesAdded) {
    if (modesAdded) updateEmergency();
    if (renderer_.takeEndsChanged()) {
      const std::string erase = renderer_.backgroundErase();
      withSignalsHeld([&erase] {
        gEmergency.eraseLength = erase.size() <= sizeof gEmergency.erase ? erase.size() : 0;
        std::memcpy(gEmergency.erase, erase.data(), gEmergency.eraseLength);
      });
    }
  };
  presentFrame(renderer_, model, modes_, bells, out_, rendered,
               [this](const std::string& bytes) { writeAll(bytes); });
}

void PosixTerminal::echoEntry(std::string_view line, std::size_t cursor) {
  if (!plain_ || outputLost_) return;
  const std::string bytes = dumb_.echoEntry(line, cursor);
  if (!bytes.empty()) writeAll(bytes);
}

bool PosixTerminal::readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) {
  std::vector<std::string> replies;
  const bool ended = input_.readKeys(*this, out, room, timeout, &replies);
  for (const std::string& reply : replies) onReply(reply);
  return ended;
}

PortRead PosixTerminal::readBytes(char* buffer, std::size_t capacity, WaitNs timeout) {
  if (stopsIgnored_ && inTty_) awaitForeground();
  // To the nanosecond: a wait for the clock's next step ends on the step, not after it.
  const timespec limit{static_cast<time_t>(timeout / 1'000'000'000),
                       static_cast<long>(timeout % 1'000'000'000)};
  const Readiness ready = waitReadable(STDIN_FILENO, timeout < 0 ? nullptr : &limit);
  if (ready == Readiness::Nothing) return {};
  if (ready == Readiness::Invalid) return {0, true};
  const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
  if (n > 0) {
    const auto count = static_cast<std::size_t>(n);
    const std::size_t cooked = std::min(count, cookedLeft_);
    std::replace(buffer, buffer + cooked, '\n', '\r');  // typed before raw mode: an Enter
    cookedLeft_ -= cooked;
    return {count, false};
  }
  if (n == 0) return {0, true};
  if (errno == EINTR || errno == EAGAIN) return {};
  return {0, true};
}

bool PosixTerminal::takeInterrupt() {
  if (!gInterrupted) return false;
  gInterrupted = 0;
  return true;
}

void PosixTerminal::suspend() {
  // As the terminal's own key does: SIGTSTP to the whole group (a pipeline stops as one).
  ::kill(0, SIGTSTP);
}

long long PosixTerminal::monotonicMs() { return steadyNowMs(); }

void PosixTerminal::sleepMs(int ms) {
  timespec left = millisecondsSpan(ms);
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void PosixTerminal::onReply(std::string_view reply) {
  switch (takeAnswer(reply, answers_)) {
    case Answered::Closed:
      gEmergency.answerDue = 0;
      break;
    case Answered::Colours:
      // The terminal's own count, in the place of its description's.
      if (const std::optional<ColourDepth> depth = answeredDepth(answers_, term_);
          depth && !depthChosen_) {
        renderer_.setDepth(*depth);
      }
      break;
    case Answered::CursorStyle:
      // Every end gives this shape back, not the terminal's default.
      modes_.useOwn(TerminalMode::CursorShape, {}, cursorStyleRestore(answers_));
      updateEmergency();
      break;
    case Answered::KeyboardProtocol:
      // The keyboard protocol is there; ask it to tell every key apart.
      if (!modes_.has(TerminalMode::KeyboardFlags) && outTty_ && !outputLost_) {
        DecoderOptions options = input_.options();
        options.kittyProtocol = true;
        input_.setOptions(options);
        std::string push;
        modes_.set(TerminalMode::KeyboardFlags, push);
        updateEmergency();
        try {
          writeAll(push);
        } catch (const ProgramStop&) {
          // The output has gone; the next present ends the run.
        }
      }
      break;
    case Answered::Nothing:
      break;
  }
}

void PosixTerminal::restore(const ScreenModel& model) {
  if (restored_) return;
  restored_ = true;
  if (!ownsTerminal()) {
    // In the background at the end: the terminal, its modes and its screen are the shell's.
    gEmergency.active = 0;
    return;
  }
  // The sequences go out in one write; raw input, the oldest mode, is undone after them.
  const auto writeSequences = [this](std::string& bytes) {
    if (outTty_ && !outputLost_) {
      try {
        writeAll(bytes);
      } catch (const ProgramStop&) {
      }
    }
    bytes.clear();
    gEmergency.sequencesUndone = 1;
  };
  std::string bytes = plain_ ? dumb_.finish() : renderer_.finalDrawing(model);
  modes_.undo(bytes, [&writeSequences](TerminalMode, std::string& newer) {
    writeSequences(newer);
    takeLateAnswer();  // still in raw mode, where the terminal does not echo it
    // From here on the terminal's own keys make signals again; the run is over, so the
    // ones that keys typed ahead would send to it no longer concern it.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGTSTP, SIG_IGN);
    withSignalsHeld([] { ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.rawInputUndo); });
  });
  writeSequences(bytes);
  gEmergency.termiosUndone = 1;
  gEmergency.active = 0;
}

}  // namespace rug
