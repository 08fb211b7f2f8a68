/*
 * Runs child processes in two ways: runTool() waits for the result and collects both output
 * streams, while Background leaves a child running with its output appended to a log file. A
 * Background owns its process id: a move hands it over, and destruction or assignment stops the
 * child held until then.
 */
#include "tests/e2e/tool_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/e2e/temp_dir.hpp"

namespace rug::e2e {

namespace {

bool reap(pid_t pid, int* raw, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    const pid_t done = ::waitpid(pid, raw, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;  // not ours any more
    if (deadline.passed()) return false;
    sleepMs(5);
  }
}

std::string tail(const std::string& text, std::size_t lines) {
  std::size_t pos = text.size();
  for (std::size_t n = 0; n <= lines && pos > 0; ++n) {
    const std::size_t found = text.rfind('\n', pos - 1);
    if (found == std::string::npos) return text;
    if (n < lines) pos = found;
  }
  return text.substr(pos == 0 ? 0 : pos + 1);
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                int timeoutMs) {
  Command command{args, env, {}, {}, {}};
  PipeRun piped = runOnPipes(command, {}, timeoutMs);
  ToolRun run;
  run.timedOut = piped.status.timedOut;
  // A tool that did not exit normally gives -1, so a caller testing for status 0 catches that too.
  run.status = piped.status.exited ? piped.status.code : -1;
  run.out = std::move(piped.output);
  run.err = std::move(piped.errors);
  return run;
}

std::vector<std::string> plainEnvironment() {
  std::vector<std::string> env = baseEnvironment();
  env.emplace_back("LANG=C.UTF-8");
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

bool haveProgram(std::string_view name) {
  const std::vector<std::string> env = plainEnvironment();
  const std::string found = resolveProgram(std::string(name), env);
  // Without a slash, access() would look for the name in the current directory, so a bare name
  // counts as not found.
  return found.find('/') != std::string::npos && ::access(found.c_str(), X_OK) == 0;
}

Background::Background(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& logFile, int passFd)
    : logFile_(logFile) {
  Command command{args, env, {}, {}, {}};
  command.seal();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    }
    // Comes after the log is duplicated, because the log's own descriptor may be 3, which dup2
    // replaces. The copy made by dup2 stays open across exec, but dup2 onto the same number
    // changes nothing, so a passFd of 3 has its close-on-exec flag cleared directly.
    if (passFd >= 0) {
      if (passFd != 3) {
        ::dup2(passFd, 3);
      } else {
        ::fcntl(3, F_SETFD, 0);
      }
    }
    execCommand(command);
  }
}

Background::~Background() { stop(); }

Background::Background(Background&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_), logFile_(std::move(other.logFile_)) {
  // Makes stop() in the moved-from object return at once, so the child is not ended twice.
  other.pid_ = -1;
}

Background& Background::operator=(Background&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    reaped_ = other.reaped_;
    logFile_ = std::move(other.logFile_);
    other.pid_ = -1;
  }
  return *this;
}

bool Background::running() {
  if (pid_ <= 0 || reaped_) return false;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

void Background::stop() {
  // kill() with 0 or -1 would signal a whole group of processes, and the id of a reaped child may
  // already belong to another process.
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGTERM);
  int raw = 0;
  // Allows 3 s after SIGTERM and 3 s more after SIGKILL, so a stubborn child holds the caller for
  // about 6 s at worst.
  if (!reap(pid_, &raw, 3000)) {
    ::kill(pid_, SIGKILL);
    reap(pid_, &raw, 3000);
  }
  reaped_ = true;
}

std::string Background::log() const { return tail(readFile(logFile_), 8); }

}  // namespace rug::e2e
