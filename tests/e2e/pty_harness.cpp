#include "tests/e2e/pty_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#ifndef RUGANDOR_BINARY
#error "RUGANDOR_BINARY must name the program under test"
#endif

namespace rug::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// argv and envp for exec, built before fork so that the child only calls exec. seal() takes
// pointers into the strings: call it once the Command stays where it is.
struct Command {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;

  void seal() {
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

Command commandFor(const LaunchOptions& options) {
  Command command;
  if (options.clock != FakeClock::None) {
    command.args = {"faketime", "-f",
                    options.clock == FakeClock::Frozen ? "2024-03-07 09:05:03"
                                                       : "@2024-03-07 23:59:58"};
  }
  command.args.emplace_back(RUGANDOR_BINARY);
  const char* path = std::getenv("PATH");
  command.env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  if (const char* home = std::getenv("HOME")) command.env.push_back(std::string("HOME=") + home);
  command.env.push_back("TZ=UTC");  // one zone for every machine: no summer-time steps
  // A sanitizer build reads its settings from the environment; the clock wrapper's
  // preload comes before the sanitizer's runtime, which it must be told to accept.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) command.env.push_back(std::string(name) + "=" + value);
  }
  if (!options.term.empty()) command.env.push_back("TERM=" + options.term);
  if (!options.colorterm.empty()) command.env.push_back("COLORTERM=" + options.colorterm);
  // Only the frozen clock may keep the real monotonic clock: with a running fake clock,
  // absolute monotonic sleeps would fail.
  if (options.clock == FakeClock::Frozen) command.env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
  for (const auto& [name, value] : options.extraEnv) command.env.push_back(name + "=" + value);
  return command;
}

[[noreturn]] void execCommand(Command& command) {
  // The test ignores SIGPIPE (see runPiped); the program starts with the default.
  ::signal(SIGPIPE, SIG_DFL);
  // execvpe looks the wrapper up in PATH; the program itself is an absolute path.
  ::execvpe(command.argv[0], command.argv.data(), command.envp.data());
  std::perror("exec");
  ::_exit(127);
}

ExitStatus decode(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

TermiosState stateOf(const termios& t) {
  return {t.c_iflag, t.c_oflag, t.c_lflag, t.c_cflag, t.c_cc[VMIN], t.c_cc[VTIME]};
}

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void writeAll(int fd, std::string_view bytes, int timeoutMs) {
  const auto deadline = after(timeoutMs);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && msLeft(deadline) > 0) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, std::min(msLeft(deadline), 50));
      continue;
    }
    throw std::runtime_error("cannot write to the program: " + std::string(std::strerror(errno)));
  }
}

// The emulator's screen callbacks: bell count and cursor visibility.
int onBell(void* user) {
  ++static_cast<Session::Events*>(user)->bells;
  return 1;
}

int onTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<Session::Events*>(user)->cursorVisible = value->boolean != 0;
  }
  return 1;
}

// What the emulated terminal answers (device attributes and the like) goes to the program.
void onOutput(const char* bytes, std::size_t length, void* user) {
  const int master = static_cast<Session::Events*>(user)->master;
  try {
    writeAll(master, std::string_view(bytes, length), 1000);
  } catch (const std::exception&) {
    // The program has gone; nobody is listening any more.
  }
}

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, onTermProp, onBell, nullptr, nullptr, nullptr};

}  // namespace

Rgb rgb(std::uint32_t hex) {
  return {static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
          static_cast<int>(hex & 0xFF)};
}

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", colour.r & 0xFF, colour.g & 0xFF,
                colour.b & 0xFF);
  return out << text;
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

Session::Session(const LaunchOptions& options) : rows_(options.rows), cols_(options.cols) {
  Command command = commandFor(options);
  command.seal();
  int go[2];
  if (::pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    ::close(go[0]);
    ::close(go[1]);
    throw std::runtime_error("forkpty failed");
  }
  if (pid_ == 0) {
    // Start only once the parent has taken the pty's settings as they were before.
    char byte = 0;
    ::close(go[1]);
    while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    execCommand(command);
  }
  ::close(go[0]);
  // On Linux, the master reports and changes the settings of its slave.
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
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, &events_);
  vterm_screen_reset(screen_, 1);

  const char byte = 1;
  while (::write(go[1], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(go[1]);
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
  if (pid_ > 0 && !reaped_) {
    ::kill(-pid_, SIGKILL);  // the wrapper and the program share the session's group
    ::kill(pid_, SIGKILL);
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    removeFaketimeLeftovers(pid_);
  }
  if (vt_ != nullptr) vterm_free(vt_);
  if (master_ >= 0) ::close(master_);
}

bool Session::readOnce(int timeoutMs) {
  if (eof_) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[16384];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  eof_ = true;  // EIO: every slave descriptor is closed
  return false;
}

void Session::drain() {
  // Bounded: a program that keeps writing would otherwise hold the test here.
  const auto deadline = after(1000);
  while (msLeft(deadline) > 0 && readOnce(20)) {
  }
}

void Session::send(std::string_view bytes) { writeAll(master_, bytes, 5000); }

void Session::pump(int ms) {
  const auto deadline = after(ms);
  while (msLeft(deadline) > 0) {
    if (!readOnce(std::min(msLeft(deadline), 20)) && eof_) break;
  }
}

bool Session::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = after(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (msLeft(deadline) == 0) return false;
    if (!readOnce(std::min(msLeft(deadline), 20)) && eof_) return condition();
  }
}

bool Session::waitForRow(int row, std::string_view text, int timeoutMs) {
  return waitFor([&] { return rowText(row) == text; }, timeoutMs);
}

Cell Session::cell(int row, int col) const {
  VTermScreenCell raw{};
  VTermPos pos{row - 1, col - 1};
  Cell cell;
  if (!vterm_screen_get_cell(screen_, pos, &raw)) return cell;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    if (raw.chars[i] == static_cast<std::uint32_t>(-1)) break;  // right half of a wide glyph
    appendUtf8(cell.text, raw.chars[i]);
  }
  if (cell.text.empty()) cell.text = " ";
  vterm_screen_convert_color_to_rgb(screen_, &raw.fg);
  vterm_screen_convert_color_to_rgb(screen_, &raw.bg);
  cell.fg = {raw.fg.rgb.red, raw.fg.rgb.green, raw.fg.rgb.blue};
  cell.bg = {raw.bg.rgb.red, raw.bg.rgb.green, raw.bg.rgb.blue};
  return cell;
}

std::string Session::rowText(int row) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) text += cell(row, col).text;
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

CursorState Session::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1, events_.cursorVisible};
}

std::string Session::dump() const {
  std::ostringstream out;
  out << "\n";
  for (int row = 1; row <= rows_; ++row) {
    out << std::setw(2) << row << "|" << rowText(row) << "\n";
  }
  const CursorState c = cursor();
  out << "cursor " << c.row << "," << c.col << (c.visible ? " shown" : " hidden") << "\n";
  return out.str();
}

ExitStatus Session::waitExit(int timeoutMs) {
  const auto deadline = after(timeoutMs);
  while (!reaped_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      status_ = decode(raw);
      break;
    }
    if (msLeft(deadline) == 0) {
      ExitStatus pending;
      pending.timedOut = true;
      return pending;
    }
    if (!readOnce(std::min(msLeft(deadline), 20))) {
      if (eof_) ::usleep(5000);  // output closed, process not yet reaped
    }
  }
  drain();
  return status_;
}

bool Session::running() {
  if (reaped_) return false;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = decode(raw);
    return false;
  }
  return true;
}

pid_t Session::programPid() const {
  // Under the clock wrapper the program is the wrapper's only child.
  for (int attempt = 0; attempt < 200; ++attempt) {
    char exe[64];
    std::snprintf(exe, sizeof exe, "/proc/%d/exe", static_cast<int>(pid_));
    char target[4096] = {};
    const ssize_t n = ::readlink(exe, target, sizeof target - 1);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == RUGANDOR_BINARY) {
      return pid_;
    }
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                           "/children");
    int child = 0;
    if (children >> child) return child;
    ::usleep(10000);
  }
  return pid_;
}

void Session::signalProgram(int sig) {
  if (reaped_) return;
  ::kill(programPid(), sig);
}

TermiosState Session::slaveTermios() const {
  termios now{};
  if (::tcgetattr(master_, &now) != 0) {
    throw std::runtime_error("tcgetattr on the pty failed: " + std::string(std::strerror(errno)));
  }
  return stateOf(now);
}

PipeRun runPiped(std::string_view input, const LaunchOptions& options, int timeoutMs) {
  // Input that the program leaves unread must not end the test through SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  Command command = commandFor(options);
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
  const auto deadline = after(timeoutMs);
  bool reaped = false;
  while (outFd >= 0 || errFd >= 0 || !reaped) {
    if (!reaped) {
      int raw = 0;
      if (::waitpid(pid, &raw, WNOHANG) == pid) {
        reaped = true;
        run.status = decode(raw);
        if (inFd >= 0) {
          ::close(inFd);
          inFd = -1;
        }
      }
    }
    if (msLeft(deadline) == 0) {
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
    ::poll(fds, 3, std::min(msLeft(deadline), 20));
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

namespace {

const std::string kPayPrompt = "Quanto guadagni all'anno? Euro ";
const std::string kDaysPrompt = "Quanti giorni lavori all'anno? ";
const std::string kHoursPrompt = "Quante ore lavori al giorno? ";

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The editor waits at `col` of `row`, right after a prompt.
bool promptWaits(const Session& s, int row, const std::string& prompt) {
  const CursorState c = s.cursor();
  return startsWith(s.rowText(row), prompt.substr(0, prompt.size() - 1)) && c.visible &&
         c.row == row && c.col == static_cast<int>(prompt.size()) + 1;
}

}  // namespace

bool passTitle(Session& session) {
  if (!session.waitForRow(15, "                         PREMI UN TASTO PER COMINCIARE")) return false;
  session.send("x");
  return session.waitFor([&] { return promptWaits(session, 1, kPayPrompt); });
}

bool answerPay(Session& session, std::string_view pay) {
  if (!session.waitFor([&] { return promptWaits(session, 1, kPayPrompt); })) return false;
  session.send(std::string(pay) + "\r");
  return true;
}

bool answerTimes(Session& session, std::string_view days, std::string_view hours) {
  if (!session.waitFor([&] { return promptWaits(session, 2, kDaysPrompt); })) return false;
  session.send(std::string(days) + "\r");
  if (!session.waitFor([&] { return promptWaits(session, 3, kHoursPrompt); })) return false;
  session.send(std::string(hours) + "\r");
  return true;
}

bool waitLive(Session& session) {
  // The summary's row 2 gains an amount on the first pass of the live counter.
  return session.waitFor([&] {
    return session.rowText(15) == "         ' R ' Modifica tutti i dati" &&
           session.rowText(2).size() > std::string_view("Ora stai guadagnando Euro").size();
  });
}

bool enterFigures(Session& session, std::string_view pay, std::string_view days,
                  std::string_view hours) {
  return answerPay(session, pay) && answerTimes(session, days, hours) && waitLive(session);
}

}  // namespace rug::e2e
