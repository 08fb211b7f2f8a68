#include "console/terminal/terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "console/program_stop.hpp"

namespace rug {

namespace {

// The signal flags: set by the handlers, read by the program between its steps.
volatile std::sig_atomic_t gInterrupted = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gResumed = 0;

// What a handler needs to hand the terminal back with one write and one tcsetattr.
struct EmergencyRestore {
  volatile std::sig_atomic_t active = 0;
  bool haveTermios = false;
  termios saved{};
  termios raw{};
  char reset[160] = {};
  std::size_t resetLength = 0;
  char setup[32] = {};
  std::size_t setupLength = 0;
};
EmergencyRestore gEmergency;

void writeRaw(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void handBackFromHandler() {
  if (!gEmergency.active) return;
  const int saved = errno;
  writeRaw(gEmergency.reset, gEmergency.resetLength);
  if (gEmergency.haveTermios) ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.saved);
  errno = saved;
}

extern "C" void onInterrupt(int) { gInterrupted = 1; }
extern "C" void onResize(int) { gResized = 1; }

extern "C" void onFatal(int sig) {
  handBackFromHandler();
  gEmergency.active = 0;
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

extern "C" void onSuspend(int) {
  const int saved = errno;
  handBackFromHandler();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(SIGTSTP);
  // Continued: take the terminal again; the loop redraws everything.
  struct sigaction again {};
  again.sa_handler = onSuspend;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  if (gEmergency.active) {
    if (gEmergency.haveTermios) ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.raw);
    writeRaw(gEmergency.setup, gEmergency.setupLength);
  }
  gResumed = 1;
  errno = saved;
}

extern "C" void onContinue(int) {
  // Also after a stop that could not be caught: modes may have been changed meanwhile.
  const int saved = errno;
  if (gEmergency.active && gEmergency.haveTermios) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.raw);
  }
  gResumed = 1;
  errno = saved;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

}  // namespace

PosixTerminal::PosixTerminal(const TerminalSettings& settings)
    : inTty_(::isatty(STDIN_FILENO) == 1), outTty_(::isatty(STDOUT_FILENO) == 1) {
  keyOptions_.linuxConsole = settings.term == "linux";
  keyOptions_.minttyKeys = settings.termProgram == "mintty";
  RendererOptions options;
  options.depth = colourDepthFor(settings.colorterm, settings.term);
  options.linuxConsole = keyOptions_.linuxConsole;
  renderer_ = Renderer(options);
  out_.reserve(8192);

  std::signal(SIGPIPE, SIG_IGN);
  install(SIGINT, onInterrupt, 0);
  if (inTty_) enterRawMode();
  if (outTty_) {
    refreshSize();
    install(SIGWINCH, onResize, 0);
    install(SIGTSTP, onSuspend, 0);
    install(SIGCONT, onContinue, 0);
  }
  buildEmergencyReset();
  gEmergency.active = 1;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) {
    install(sig, onFatal, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  }
  if (inTty_ && outTty_ && !keyOptions_.linuxConsole) {
    // Ask for the keyboard protocol's flags, then for the device attributes that every
    // terminal answers: an answer to the first means the protocol is there.
    writeAll("\x1b[?u\x1b[c");
    queried_ = true;
  }
}

PosixTerminal::~PosixTerminal() {
  if (!restored_) restore(ScreenModel{});
}

void PosixTerminal::enterRawMode() {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | INPCK | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gEmergency.saved = saved;
  gEmergency.raw = raw;
  gEmergency.haveTermios = true;
  // TCSANOW: keys typed before the start stay in the input and are read first.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) rawMode_ = true;
}

void PosixTerminal::buildEmergencyReset() {
  std::string reset;
  if (kittyPushed_) reset += "\x1b[<u";
  if (outTty_) {
    reset += "\x1b[?2026l\x1b[0m";
    reset += keyOptions_.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
    reset += "\x1b[?25h";
  }
  std::string setup;
  if (kittyPushed_) setup += "\x1b[>1u";
  // Blocks the handlers while the strings change, so they never see half of one.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  gEmergency.resetLength = std::min(reset.size(), sizeof gEmergency.reset);
  std::memcpy(gEmergency.reset, reset.data(), gEmergency.resetLength);
  gEmergency.setupLength = std::min(setup.size(), sizeof gEmergency.setup);
  std::memcpy(gEmergency.setup, setup.data(), gEmergency.setupLength);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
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
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      // The reader has gone (a closed pipe, a hung-up terminal): end quietly.
      outputLost_ = true;
      throw ProgramStop{kTerminalLost, {}};
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void PosixTerminal::present(const ScreenModel& model, std::string_view text, int bells,
                            bool passEnd) {
  if (outputLost_) return;
  if (!outTty_) {
    // A byte stream: the printed text, without a copy per pass of a loop that repeats.
    if (passEnd) {
      if (text == lastPass_) return;
      lastPass_.assign(text);
    } else {
      lastPass_.clear();
    }
    if (!text.empty()) writeAll(text);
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
  out_.clear();
  renderer_.render(model, out_);
  for (int i = 0; i < bells; ++i) out_ += '\a';
  if (!out_.empty()) writeAll(out_);
}

PortRead PosixTerminal::read(char* buffer, std::size_t capacity, int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  if (ready <= 0) return {};
  if (p.revents & POLLNVAL) return {0, true};
  const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
  if (n > 0) return {static_cast<std::size_t>(n), false};
  if (n == 0) return {0, true};
  if (errno == EINTR || errno == EAGAIN) return {};
  return {0, true};
}

bool PosixTerminal::takeInterrupt() {
  if (!gInterrupted) return false;
  gInterrupted = 0;
  return true;
}

long long PosixTerminal::monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PosixTerminal::sleepMs(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void PosixTerminal::onReply(std::string_view reply) {
  if (!reply.empty() && reply.back() == 'c') answered_ = true;
  // "CSI ? flags u": the keyboard protocol is there; ask it to tell every key apart.
  if (reply.size() >= 4 && reply.substr(0, 3) == "\x1b[?" && reply.back() == 'u' &&
      !kittyPushed_ && outTty_ && !outputLost_) {
    kittyPushed_ = true;
    keyOptions_.kittyProtocol = true;
    buildEmergencyReset();
    try {
      writeAll("\x1b[>1u");
    } catch (const ProgramStop&) {
      // The output has gone; the next present ends the run.
    }
  }
}

void PosixTerminal::restore(const ScreenModel& model) {
  if (restored_) return;
  restored_ = true;
  gEmergency.active = 0;
  if (outTty_ && !outputLost_) {
    std::string out;
    if (kittyPushed_) out += "\x1b[<u";
    out += "\x1b[?2026l";
    out += renderer_.restoreSequence(model);
    try {
      writeAll(out);
    } catch (const ProgramStop&) {
    }
  }
  if (queried_ && !answered_ && inTty_) {
    // A run shorter than the terminal's answer: take the answer now, so that it does not
    // reach the shell as typed text.
    char buffer[256];
    std::string seen;
    for (int tries = 0; tries < 10 && seen.find('c') == std::string::npos; ++tries) {
      const PortRead got = read(buffer, sizeof buffer, 10);
      if (got.ended) break;
      seen.append(buffer, got.count);
    }
  }
  if (rawMode_) {
    // From here on the terminal's own keys make signals again; the run is over, so the
    // ones that keys typed ahead would send to it no longer concern it.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::signal(SIGTSTP, SIG_IGN);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gEmergency.saved);
  }
  rawMode_ = false;
}

}  // namespace rug
