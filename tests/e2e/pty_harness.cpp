#include "tests/e2e/pty_harness.hpp"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef RUGANDOR_BINARY
#error "RUGANDOR_BINARY must name the program under test"
#endif

namespace rug::e2e {

int Deadline::msLeft() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int Deadline::msGone() const {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool clockShmIsPrivate() {
  static const bool works =
      std::system("unshare -rm sh -c 'mount -t tmpfs tmpfs /dev/shm' >/dev/null 2>&1") == 0;
  return works;
}

std::vector<std::string> clockWrapper(FakeClock clock) {
  if (clock == FakeClock::None) return {};
  std::vector<std::string> wrapper;
  if (clockShmIsPrivate()) {
    // Each step execs the next: the wrapper keeps the pid of the process started.
    wrapper = {"unshare", "-rm", "sh", "-c", "mount -t tmpfs tmpfs /dev/shm && exec \"$@\"",
               "private-shm"};
  }
  wrapper.emplace_back("faketime");
  wrapper.emplace_back("-f");
  wrapper.emplace_back(clock == FakeClock::Frozen ? "2024-03-07 09:05:03" : "@2024-03-07 23:59:58");
  return wrapper;
}

std::vector<std::string> clockEnvironment(FakeClock clock) {
  // Only the frozen clock may keep the real monotonic clock: with a running fake clock,
  // absolute monotonic sleeps would fail.
  if (clock == FakeClock::Frozen) return {"FAKETIME_DONT_FAKE_MONOTONIC=1"};
  return {};
}

bool localeInstalled(const char* name) {
  const locale_t installed = ::newlocale(LC_CTYPE_MASK, name, locale_t{});
  if (installed == locale_t{}) return false;
  ::freelocale(installed);
  return true;
}

std::vector<std::string> baseEnvironment() {
  std::vector<std::string> env;
  const char* path = std::getenv("PATH");
  env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"));
  if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
  env.emplace_back("TZ=UTC");  // one zone for every machine: no summer-time steps
  // A sanitizer build reads its settings from the environment; the clock wrapper's
  // preload comes before the sanitizer's runtime, which it must be told to accept.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

std::string resolveProgram(const std::string& program, const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return program;
  std::string path;
  for (const std::string& entry : env) {
    if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
  }
  if (path.empty()) path = "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path.find(':', start);
    const std::string dir = path.substr(start, colon == std::string::npos ? colon : colon - start);
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) return program;
    start = colon + 1;
  }
}

void Command::seal() {
  file = args.empty() ? std::string() : resolveProgram(args[0], env);
  argv.clear();
  envp.clear();
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
}

Command commandFor(const LaunchOptions& options) {
  Command command;
  command.args = clockWrapper(options.clock);
  command.args.push_back(options.program.empty() ? RUGANDOR_BINARY : options.program);
  command.args.insert(command.args.end(), options.args.begin(), options.args.end());
  command.env = baseEnvironment();
  if (!options.term.empty()) command.env.push_back("TERM=" + options.term);
  if (!options.colorterm.empty()) command.env.push_back("COLORTERM=" + options.colorterm);
  if (!options.locale.empty()) command.env.push_back("LANG=" + options.locale);
  for (std::string& entry : clockEnvironment(options.clock)) command.env.push_back(std::move(entry));
  // An extra setting takes the place of one of the same name (HOME, say).
  for (const auto& [name, value] : options.extraEnv) {
    const std::string prefix = name + "=";
    std::erase_if(command.env, [&prefix](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    command.env.push_back(prefix + value);
  }
  return command;
}

void execCommand(Command& command) {
  // The test may ignore SIGPIPE (see runPiped); programs start with the default.
  ::signal(SIGPIPE, SIG_DFL);
  ::execve(command.file.c_str(), command.argv.data(), command.envp.data());
  std::perror("exec");
  ::_exit(127);
}

ExitStatus exitStatusOf(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

TermiosState termiosState(const termios& t) {
  return {t.c_iflag, t.c_oflag, t.c_lflag, t.c_cflag, t.c_cc[VMIN], t.c_cc[VTIME]};
}

TermiosState termiosOf(int fd) {
  termios now{};
  if (::tcgetattr(fd, &now) != 0) {
    throw std::runtime_error("tcgetattr failed: " + std::string(std::strerror(errno)));
  }
  return termiosState(now);
}

void writeAll(int fd, std::string_view bytes, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && !deadline.passed()) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, std::min(deadline.msLeft(), 50));
      continue;
    }
    throw std::runtime_error("cannot write to the program: " + std::string(std::strerror(errno)));
  }
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.timedOut) return out << "still running";
  if (status.exited) return out << "exit " << status.code;
  return out << "signal " << status.signal;
}

std::ostream& operator<<(std::ostream& out, const TermiosState& state) {
  return out << std::hex << "iflag " << state.iflag << " oflag " << state.oflag << " lflag "
             << state.lflag << " cflag " << state.cflag << std::dec << " VMIN "
             << static_cast<int>(state.vmin) << " VTIME " << static_cast<int>(state.vtime);
}

namespace {

// What the job-control parent hears from the test and tells it.
constexpr char kForeground = 'f';  // give the terminal to the job and continue it (`fg`)
constexpr char kKillJob = 'k';     // then a signal number: send it, then SIGCONT (`kill %1`)
constexpr char kStopped = 's';     // then the TermiosState found when the job stopped

// The session leader, as a shell with job control: starts the command as a job in a group
// of its own, in the terminal's foreground unless `background`; when the job stops, takes
// the terminal back and restores its own modes; on request gives it back and continues the
// job; ends as the job ends, with the job's status (128+n for a signal).
[[noreturn]] void runAsJob(Command& command, bool background, const std::vector<int>& ignored,
                           int control, int report) {
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) ::signal(sig, SIG_IGN);
  termios own{};
  ::tcgetattr(STDIN_FILENO, &own);
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) ::_exit(127);
  char byte = 0;
  const pid_t job = ::fork();
  if (job == 0) {
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) ::signal(sig, SIG_DFL);
    for (int sig : ignored) ::signal(sig, SIG_IGN);
    ::setpgid(0, 0);
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    execCommand(command);
  }
  ::setpgid(job, job);
  if (!background) ::tcsetpgrp(STDIN_FILENO, job);
  while (::write(ready[1], &byte, 1) < 0 && errno == EINTR) {
  }
  for (;;) {
    int raw = 0;
    const pid_t got = ::waitpid(job, &raw, WUNTRACED | WNOHANG);
    if (got == job && !WIFSTOPPED(raw)) {
      ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
    }
    if (got == job) {
      termios seen{};
      ::tcgetattr(STDIN_FILENO, &seen);
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      ::tcsetattr(STDIN_FILENO, TCSANOW, &own);
      char message[1 + sizeof(TermiosState)] = {kStopped};
      const TermiosState state = termiosState(seen);
      std::memcpy(message + 1, &state, sizeof state);
      (void)!::write(report, message, sizeof message);
    }
    pollfd p{control, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char request[2] = {};
    const ssize_t n = ::read(control, request, sizeof request);
    if (n >= 1 && request[0] == kForeground) {
      ::tcsetpgrp(STDIN_FILENO, job);
      ::kill(-job, SIGCONT);
    } else if (n == 2 && request[0] == kKillJob) {
      ::kill(-job, request[1]);
      ::kill(-job, SIGCONT);
    } else if (n == 0) {
      ::kill(-job, SIGKILL);  // the test has gone
    }
  }
}

std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                     "/children");
  std::vector<pid_t> children;
  pid_t child = 0;
  while (list >> child) children.push_back(child);
  return children;
}

bool runsTheProgram(pid_t pid) {
  char target[4096] = {};
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = ::readlink(exe.c_str(), target, sizeof target - 1);
  return n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == RUGANDOR_BINARY;
}

}  // namespace

Session::Session(const LaunchOptions& options)
    : clock_(options.clock),
      jobControl_(options.jobControl),
      readWhileWriting_(options.readWhileWriting),
      latin1_(!options.emulatorUtf8),
      screen_(options.rows, options.cols) {
  if (options.lightTheme) screen_.setDefaultColours(rgb(0x000000), rgb(0xFFFFFF));
  Command command = commandFor(options);
  command.seal();
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  int out[2] = {-1, -1};
  if (options.outputToPipe && ::pipe2(out, O_CLOEXEC) != 0) {
    ::close(master_);
    ::close(slave);
    throw std::runtime_error("pipe failed");
  }
  int control[2] = {-1, -1};
  int report[2] = {-1, -1};
  if (options.jobControl && (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  // Closes when exec replaces the child: it tells the moment exec happened.
  int execSeen[2] = {-1, -1};
  if (options.noteExec && !options.jobControl && ::pipe2(execSeen, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // On Linux, the master reports and changes the settings of its slave.
  atStart_ = termiosOf(master_);
  // Typed before the program starts: the line discipline holds it, cooked.
  if (!options.typedBeforeStart.empty()) writeAll(master_, options.typedBeforeStart, kWaitMs);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    if (options.controllingTerminal) ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(options.outputToPipe ? out[1] : slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    if (slave > STDERR_FILENO) ::close(slave);
    ::close(master_);
    for (int sig : options.ignoredSignals) ::signal(sig, SIG_IGN);
    if (options.jobControl) {
      ::close(control[1]);
      ::close(report[0]);
      runAsJob(command, options.startInBackground, options.ignoredSignals, control[0], report[1]);
    }
    if (execSeen[1] >= 0) {
      // The moment of the exec, stamped by the child itself right before it.
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      (void)!::write(execSeen[1], &now, sizeof now);
    }
    execCommand(command);
  }
  ::close(slave);
  if (execSeen[0] >= 0) {
    ::close(execSeen[1]);
    timespec stamp{};
    std::size_t got = 0;
    char byte = 0;
    for (;;) {  // the stamp, then the end of the pipe at the exec
      const ssize_t n = got < sizeof stamp
                            ? ::read(execSeen[0], reinterpret_cast<char*>(&stamp) + got,
                                     sizeof stamp - got)
                            : ::read(execSeen[0], &byte, 1);
      if (n > 0) got += static_cast<std::size_t>(n);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    execTime_ = std::chrono::steady_clock::time_point(
        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
    ::close(execSeen[0]);
  }
  if (options.jobControl) {
    ::close(control[0]);
    ::close(report[1]);
    control_ = control[1];
    report_ = report[0];
    ::fcntl(report_, F_SETFL, ::fcntl(report_, F_GETFL) | O_NONBLOCK);
  }
  kittyKeyboard_ = options.kittyKeyboard;
  responder_ = options.responder;
  if (options.cursorStyleAtStart > 0) {
    screen_.feed("\x1b[" + std::to_string(options.cursorStyleAtStart) + " q");
  }
  if (options.outputToPipe) {
    ::close(out[1]);
    pipe_ = out[0];
    ::fcntl(pipe_, F_SETFL, ::fcntl(pipe_, F_GETFL) | O_NONBLOCK);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  // What the emulated terminal answers (device attributes and the like) goes to the program;
  // while the test floods the program, in single writes, since waiting for room would hold
  // the flood up.
  const bool emulatorAnswers = !options.silentTerminal && responder_ == Responder::Emulator;
  screen_.answerTo(emulatorAnswers ? master_ : -1, readWhileWriting_ ? 0 : 1000);
  screen_.splitAnswers(options.splitAnswersMs);
}

void removeFaketimeLeftovers(pid_t wrapper) {
  if (wrapper <= 0) return;
  const std::string proc = "/proc/" + std::to_string(wrapper);
  for (int waited = 0; ::access(proc.c_str(), F_OK) == 0; waited += 10) {
    if (waited >= 2000) return;  // still there (or the pid is taken again): not ours to touch
    ::usleep(10000);
  }
  std::error_code ignored;
  std::filesystem::remove("/dev/shm/sem.faketime_sem_" + std::to_string(wrapper), ignored);
  std::filesystem::remove("/dev/shm/faketime_shm_" + std::to_string(wrapper), ignored);
}

Session::~Session() {
  kill();
  for (int fd : {control_, report_}) {
    if (fd >= 0) ::close(fd);
  }
  if (pipe_ >= 0) ::close(pipe_);
  if (master_ >= 0) ::close(master_);
}

void Session::kill() {
  if (pid_ <= 0 || reaped_) return;
  // The clock wrapper runs as the process started here, or as the job under it.
  pid_t wrapper = pid_;
  if (jobControl_) {
    const std::vector<pid_t> children = childrenOf(pid_);
    wrapper = children.empty() ? -1 : children.front();
  }
  if (program_ > 0) ::kill(program_, SIGKILL);
  if (wrapper > 0 && wrapper != pid_) {
    ::kill(-wrapper, SIGKILL);  // the job's group
    ::kill(wrapper, SIGKILL);
  }
  ::kill(-pid_, SIGKILL);  // the session leader's group
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  if (clock_ != FakeClock::None) removeFaketimeLeftovers(wrapper);
}

bool Session::readOnce(int timeoutMs) {
  if (master_ < 0 || eof_) {
    // Nothing more can come from the terminal; only the end of the process is still due.
    if (timeoutMs > 0) sleepMs(std::min(timeoutMs, 5));
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    readTime_ = std::chrono::steady_clock::now();
    const std::string_view got(buffer, static_cast<std::size_t>(n));
    if (kittyKeyboard_ && got.find("\x1b[?u") != std::string_view::npos) {
      // The keyboard protocol's query, answered before the device attributes, as kitty does.
      writeAll(master_, "\x1b[?0u", 1000);
    }
    output_.append(got);
    respond();
    if (latin1_) {
      // The emulator reads UTF-8; a Latin-1 terminal shows byte b as the character U+00b.
      std::string text;
      for (const char ch : got) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0xA0) {
          text += ch;
        } else {
          text += static_cast<char>(0xC0 | (b >> 6));
          text += static_cast<char>(0x80 | (b & 0x3F));
        }
      }
      screen_.feed(text);
    } else {
      screen_.feed(got);
    }
    if (onOutput_) onOutput_();
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  eof_ = true;  // EIO: every slave descriptor is closed
  return false;
}

namespace {

// The strings of a responder's answers: in ESC forms, or with 8-bit C1 controls as single
// bytes or as UTF-8.
struct AnswerForm {
  std::string csi = "\x1b[";
  std::string dcs = "\x1bP";
  std::string osc = "\x1b]";
  std::string st = "\x1b\\";
};
AnswerForm answerForm(Responder responder) {
  if (responder == Responder::XtermC1) return {"\x9b", "\x90", "\x9d", "\x9c"};
  if (responder == Responder::XtermUtf8C1) {
    return {"\xC2\x9b", "\xC2\x90", "\xC2\x9d", "\xC2\x9c"};
  }
  return {};
}

// The terminals that answer DECRQSS and XTGETTCAP.
bool answersShape(Responder responder) { return responder != Responder::Rxvt; }
bool answersCapabilities(Responder responder) {
  return responder != Responder::Xterm379 && responder != Responder::Rxvt;
}

// The answer to OSC 4 ; 255 ; ? ended by `end` (ST or BEL), as each terminal writes it: xterm
// with the query's own terminator, rxvt-unicode with the ESC of an ST alone, kitty with two
// digits a channel.
std::string paletteAnswer(Responder responder, const AnswerForm& f, std::string_view end) {
  const bool bel = end == "\a";
  if (responder == Responder::Rxvt) {
    return "\x1b]4;255;rgb:eeee/eeee/eeee" + std::string(bel ? "\a" : "\x1b");
  }
  if (responder == Responder::Kitty) return "\x1b]4;255;rgb:ee/ee/ee\x1b\\";
  return f.osc + "4;255;rgb:eeee/eeee/eeee" + (bel ? std::string("\a") : f.st);
}

// The device attributes: VT420 for xterm, VT220 for kitty and foot, VT100 for rxvt-unicode.
std::string deviceAttributes(Responder responder, const AnswerForm& f) {
  if (responder == Responder::Kitty || responder == Responder::Foot) return f.csi + "?62;4;22c";
  if (responder == Responder::Rxvt) return f.csi + "?1;2c";
  return f.csi + "?64;1;2;6;9;15;16;17;18;21;22;28c";
}

// A capability's answer: known with its value (hexadecimal), or unknown.
std::string capability(const AnswerForm& f, std::string_view hexName, const char* value) {
  if (value == nullptr) return f.dcs + "0+r" + std::string(hexName) + f.st;
  std::string hex;
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : std::string_view(value)) {
    hex += kHex[(static_cast<unsigned char>(c) >> 4) & 15];
    hex += kHex[static_cast<unsigned char>(c) & 15];
  }
  return f.dcs + "1+r" + std::string(hexName) + (hex.empty() ? "" : "=" + hex) + f.st;
}

// What a terminal knows of the names asked: Co, colors, RGB and Tc (a value of "" is a
// boolean that is there; null: unknown).
const char* capabilityValue(Responder responder, std::string_view name) {
  const bool xterm = responder == Responder::Xterm || responder == Responder::XtermC1 ||
                     responder == Responder::XtermUtf8C1;
  if (name == "Co") return responder == Responder::Kitty ? nullptr : "256";
  if (name == "colors") return "256";
  if (name == "RGB") return xterm ? nullptr : responder == Responder::Foot ? "8/8/8" : "";
  if (name == "Tc") return responder == Responder::Kitty ? "" : nullptr;
  return nullptr;
}

std::string fromHexName(std::string_view hex) {
  std::string name;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    name += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return name;
}

}  // namespace

void Session::respond() {
  if (responder_ == Responder::Emulator || responder_ == Responder::Silent) return;
  const AnswerForm form = answerForm(responder_);
  const bool protocol = responder_ == Responder::Kitty || responder_ == Responder::Foot;
  const std::string_view out = output_;
  for (;;) {
    const std::size_t esc = out.find('\x1b', responderAt_);
    if (esc == std::string_view::npos) {
      responderAt_ = out.size();
      return;
    }
    const std::string_view rest = out.substr(esc);
    std::string answer;
    std::size_t length = 0;
    if (rest.substr(0, 4) == "\x1b[?u") {
      if (protocol) answer = form.csi + "?0u";
      length = 4;
    } else if (rest.substr(0, 3) == "\x1b[c") {
      answer = deviceAttributes(responder_, form);
      length = 3;
    } else if (rest.substr(0, 9) == "\x1b]4;255;?") {
      const std::size_t st = rest.find("\x1b\\");
      const std::size_t bel = rest.find('\a');
      if (st == std::string_view::npos && bel == std::string_view::npos) return;  // still to come
      const bool byBel = bel < st;
      length = byBel ? bel + 1 : st + 2;
      answer = paletteAnswer(responder_, form, byBel ? "\a" : "\x1b\\");
    } else if (rest.substr(0, 6) == "\x1bP$q q" || rest.substr(0, 4) == "\x1bP+q") {
      const std::size_t end = rest.find("\x1b\\");
      if (end == std::string_view::npos) return;  // the rest is still to come
      length = end + 2;
      if (rest[2] == '$') {
        if (answersShape(responder_)) {
          const CursorState c = screen_.cursor();
          const int shape = c.shape == 3 ? 5 : c.shape == 2 ? 3 : 1;  // bar, underline, block
          answer = form.dcs + "1$r" + std::to_string(shape + (c.blink ? 0 : 1)) + " q" + form.st;
        }
      } else if (answersCapabilities(responder_)) {
        const std::string_view hex = rest.substr(4, end - 4);
        answer = capability(form, hex, capabilityValue(responder_, fromHexName(hex)));
      }
    } else if (rest.size() < 9) {  // shorter than the longest start of a query
      responderAt_ = esc;  // may be the start of a query
      return;
    } else {
      length = 1;
    }
    responderAt_ = esc + length;
    if (!answer.empty()) writeAll(master_, answer, 1000);
  }
}

bool Session::outputOver() const { return (master_ < 0 || eof_) && hasEnded(); }

void Session::drain() {
  // Bounded: a program that keeps writing would otherwise hold the test here.
  const Deadline deadline(1000);
  while (deadline.msLeft() > 0 && readOnce(20)) {
  }
}

bool Session::send(std::string_view bytes) {
  if (readWhileWriting_) return feed(bytes, 2000) == bytes.size();
  writeAll(master_, bytes, kWaitMs);
  return true;
}

std::size_t Session::feed(std::string_view bytes, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  std::size_t given = 0;
  while (given < bytes.size() && master_ >= 0 && running() && !deadline.passed()) {
    pollfd p{master_, POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    if ((p.revents & POLLIN) != 0) readOnce(0);
    if ((p.revents & POLLOUT) != 0) {
      const std::size_t chunk = std::min<std::size_t>(bytes.size() - given, 4096);
      const ssize_t n = ::write(master_, bytes.data() + given, chunk);
      if (n > 0) {
        given += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        break;  // the program has closed the pty
      }
    }
    if ((p.revents & (POLLHUP | POLLERR)) != 0 && (p.revents & POLLIN) == 0) sleepMs(1);
  }
  return given;
}

void Session::pump(int ms) {
  const Deadline deadline(ms);
  while (deadline.msLeft() > 0) {
    if (!readOnce(std::min(deadline.msLeft(), 20)) && outputOver()) break;
  }
}

bool Session::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (deadline.msLeft() == 0) return false;
    if (!readOnce(std::min(deadline.msLeft(), 20)) && outputOver()) return condition();
  }
}

bool Session::waitForRow(int row, std::string_view text, int timeoutMs) {
  return waitFor([&] { return rowText(row) == text; }, timeoutMs);
}

bool Session::anyRowHas(std::string_view text) const {
  for (int row = 1; row <= screen_.rows(); ++row) {
    if (rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

void Session::resize(int rows, int cols) {
  pump(20);  // what was drawn for the old size lands on the old size
  screen_.resize(rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void Session::blankScreen() {
  pump(20);
  screen_.feed("\x1b[0m\x1b[H\x1b[2J");
}

void Session::stopOutput(bool stop) {
  const char* name = ::ptsname(master_);
  const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) throw std::runtime_error("cannot open the pty's slave");
  ::tcflow(slave, stop ? TCOOFF : TCOON);
  ::close(slave);
}

void Session::closeMaster() {
  screen_.answerTo(-1);
  ::close(master_);
  master_ = -1;
}

std::string Session::readOutputPipe(std::size_t count, int timeoutMs) {
  std::string got;
  const Deadline deadline(timeoutMs);
  while (pipe_ >= 0 && got.size() < count && !deadline.passed()) {
    char buffer[4096];
    const ssize_t n = ::read(pipe_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    } else {
      readOnce(10);
    }
  }
  return got;
}

void Session::closeOutputPipe() {
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
}

ExitStatus Session::waitExit(int timeoutMs, bool reading) {
  const Deadline deadline(timeoutMs);
  while (!reaped_) {
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = exitStatusOf(raw);
      break;
    }
    if (deadline.msLeft() == 0) {
      ExitStatus pending;
      pending.timedOut = true;
      return pending;
    }
    if (reading) {
      readOnce(std::min(deadline.msLeft(), 20));
    } else {
      sleepMs(std::min(deadline.msLeft(), 5));
    }
  }
  if (reading) drain();
  return status_;
}

bool Session::running() {
  if (reaped_) return false;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = exitStatusOf(raw);
    return false;
  }
  return true;
}

bool Session::hasEnded() const {
  if (reaped_) return true;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

pid_t programIn(pid_t root) {
  std::vector<pid_t> level = {root};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<pid_t> next;
    for (pid_t pid : level) {
      if (runsTheProgram(pid)) return pid;
      for (pid_t child : childrenOf(pid)) next.push_back(child);
    }
    level = next;
  }
  return 0;
}

pid_t Session::programPid() {
  // The program is the only process of the tree whose image is the binary under test.
  for (int attempt = 0; attempt < 200 && program_ <= 0; ++attempt) {
    program_ = programIn(pid_);
    if (program_ <= 0) ::usleep(10000);
  }
  return program_ > 0 ? program_ : pid_;
}

void Session::signalProgram(int sig) {
  if (reaped_) return;
  ::kill(programPid(), sig);
}

char Session::programState() {
  std::ifstream stat("/proc/" + std::to_string(programPid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

TermiosState Session::slaveTermios() const { return termiosOf(master_); }

int Session::keyboardFlagsPushed() const {
  int depth = 0;
  for (std::size_t at = output_.find("\x1b["); at != std::string::npos;
       at = output_.find("\x1b[", at + 2)) {
    if (output_.compare(at, 5, "\x1b[>1u") == 0) ++depth;
    if (output_.compare(at, 4, "\x1b[<u") == 0) --depth;
  }
  return depth;
}

bool Session::waitStopped(TermiosState* seen, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  char message[1 + sizeof(TermiosState)] = {};
  std::size_t have = 0;
  while (have < sizeof message) {
    const ssize_t n = ::read(report_, message + have, sizeof message - have);
    if (n > 0) {
      have += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0 || deadline.passed()) return false;  // the parent has ended, or no stop came
    readOnce(std::min(deadline.msLeft(), 10));
  }
  if (seen != nullptr) std::memcpy(seen, message + 1, sizeof *seen);
  // What the program wrote before it stopped may still be on its way through the pty.
  drain();
  return message[0] == kStopped;
}

void Session::foreground() {
  const char request = kForeground;
  writeAll(control_, std::string_view(&request, 1), kWaitMs);
}

void Session::killJob(int sig) {
  const char request[2] = {kKillJob, static_cast<char>(sig)};
  writeAll(control_, std::string_view(request, 2), kWaitMs);
}

void Session::stopJob(int sig) {
  // As the terminal's stop key does: to the whole foreground group.
  const pid_t group = ::getpgid(programPid());
  if (group > 0) ::kill(-group, sig);
}

long long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return -1;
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

PipeRun runOnPipes(Command& command, std::string_view input, int timeoutMs) {
  // Input that the program leaves unread must not end the test through SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  command.seal();
  int in[2];
  int out[2];
  int err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
      ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal: nothing of the run reaches the test's terminal
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    execCommand(command);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  for (int fd : {in[1], out[0], err[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  PipeRun run;
  int inFd = in[1];
  int outFd = out[0];
  int errFd = err[0];
  std::string_view pending = input;
  if (pending.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  const Deadline deadline(timeoutMs);
  bool reaped = false;
  while (outFd >= 0 || errFd >= 0 || !reaped) {
    if (!reaped) {
      int raw = 0;
      if (::waitpid(pid, &raw, WNOHANG) == pid) {
        reaped = true;
        run.status = exitStatusOf(raw);
        if (inFd >= 0) {
          ::close(inFd);
          inFd = -1;
        }
      }
    }
    if (deadline.msLeft() == 0) {
      if (!reaped) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        removeFaketimeLeftovers(pid);
        run.status = ExitStatus{};
        run.status.timedOut = true;
      }
      break;
    }
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    ::poll(fds, 3, std::min(deadline.msLeft(), 20));
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? outFd : errFd;
      std::string& sink = i == 0 ? run.output : run.errors;
      if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[16384];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        ::close(fd);
        fd = -1;
      }
    }
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = ::write(inFd, pending.data(), pending.size());
      if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
      if (pending.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  for (int fd : {inFd, outFd, errFd}) {
    if (fd >= 0) ::close(fd);
  }
  return run;
}

PipeRun runPiped(std::string_view input, const LaunchOptions& options, int timeoutMs) {
  Command command = commandFor(options);
  return runOnPipes(command, input, timeoutMs);
}

}  // namespace rug::e2e
