#include "tests/e2e/pty_harness.hpp"

#include "tests/e2e/road_steps.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

void Command::seal() {
  argv.clear();
  envp.clear();
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
}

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

void execCommand(Command& command) {
  // The test ignores SIGPIPE (see runPiped); the program starts with the default.
  ::signal(SIGPIPE, SIG_DFL);
  // execvpe looks the wrapper up in PATH; the program itself is an absolute path.
  ::execvpe(command.argv[0], command.argv.data(), command.envp.data());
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

PtyStart startOnPty(int rows, int cols, const std::function<void()>& inChild) {
  int go[2];
  if (::pipe2(go, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  PtyStart start;
  start.pid = ::forkpty(&start.master, nullptr, nullptr, &size);
  if (start.pid < 0) {
    ::close(go[0]);
    ::close(go[1]);
    throw std::runtime_error("forkpty failed");
  }
  if (start.pid == 0) {
    char byte = 0;
    ::close(go[1]);
    while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    inChild();
    ::_exit(127);
  }
  ::close(go[0]);
  // On Linux, the master reports and changes the settings of its slave.
  termios before{};
  ::tcgetattr(start.master, &before);
  start.atStart = termiosState(before);
  ::fcntl(start.master, F_SETFL, ::fcntl(start.master, F_GETFL) | O_NONBLOCK);
  ::fcntl(start.master, F_SETFD, FD_CLOEXEC);
  const char byte = 1;
  while (::write(go[1], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(go[1]);
  return start;
}

Session::Session(const LaunchOptions& options) : screen_(options.rows, options.cols) {
  Command command = commandFor(options);
  command.seal();
  const PtyStart start = startOnPty(options.rows, options.cols, [&] { execCommand(command); });
  pid_ = start.pid;
  master_ = start.master;
  atStart_ = start.atStart;
  // What the emulated terminal answers (device attributes and the like) goes to the program.
  screen_.answerTo(master_);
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
  if (master_ >= 0) ::close(master_);
}

bool Session::readOnce(int timeoutMs) {
  if (eof_) return false;
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[16384];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  eof_ = true;  // EIO: every slave descriptor is closed
  return false;
}

void Session::drain() {
  // Bounded: a program that keeps writing would otherwise hold the test here.
  const Deadline deadline(1000);
  while (deadline.msLeft() > 0 && readOnce(20)) {
  }
}

void Session::send(std::string_view bytes) { writeAll(master_, bytes, 5000); }

void Session::pump(int ms) {
  const Deadline deadline(ms);
  while (deadline.msLeft() > 0) {
    if (!readOnce(std::min(deadline.msLeft(), 20)) && eof_) break;
  }
}

bool Session::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (deadline.msLeft() == 0) return false;
    if (!readOnce(std::min(deadline.msLeft(), 20)) && eof_) return condition();
  }
}

bool Session::waitForRow(int row, std::string_view text, int timeoutMs) {
  return waitFor([&] { return rowText(row) == text; }, timeoutMs);
}

ExitStatus Session::waitExit(int timeoutMs) {
  const Deadline deadline(timeoutMs);
  while (!reaped_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      status_ = exitStatusOf(raw);
      break;
    }
    if (deadline.msLeft() == 0) {
      ExitStatus pending;
      pending.timedOut = true;
      return pending;
    }
    if (!readOnce(std::min(deadline.msLeft(), 20))) {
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
    status_ = exitStatusOf(raw);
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

TermiosState Session::slaveTermios() const { return termiosOf(master_); }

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

bool passTitle(Session& session) {
  if (!session.waitForRow(15, kInvitation)) return false;
  session.send("x");
  return waitPrompt(session, 1, kPayPrompt);
}

bool answerPay(Session& session, std::string_view pay) {
  if (!waitPrompt(session, 1, kPayPrompt)) return false;
  session.send(std::string(pay) + "\r");
  return true;
}

bool answerTimes(Session& session, std::string_view days, std::string_view hours) {
  if (!waitPrompt(session, 2, kDaysPrompt)) return false;
  session.send(std::string(days) + "\r");
  if (!waitPrompt(session, 3, kHoursPrompt)) return false;
  session.send(std::string(hours) + "\r");
  return true;
}

bool waitLive(Session& session) {
  // The summary's row 2 gains an amount on the first pass of the live counter.
  return session.waitFor([&] { return liveCounterRuns(session); });
}

bool enterFigures(Session& session, std::string_view pay, std::string_view days,
                  std::string_view hours) {
  return answerPay(session, pay) && answerTimes(session, days, hours) && waitLive(session);
}

}  // namespace rug::e2e
