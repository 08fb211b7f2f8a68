// Helper programs for the end-to-end tests: a tool run to its end with its output, and a
// long-running one (an X server, a terminal) ended when its holder goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.hpp"

namespace rug::e2e {

struct ToolRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  bool timedOut = false;
  std::string out;
  std::string err;
};
// Runs a program to its end (killed after `timeoutMs`) with exactly the environment given.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                int timeoutMs = 5000);
// baseEnvironment() with a UTF-8 locale, which the terminals need.
std::vector<std::string> plainEnvironment();
bool haveProgram(std::string_view name);

// A long-running helper process with its output in a log file; ended (by its id) on destruction.
class Background {
 public:
  Background() = default;
  // `passFd`, when given, reaches the program as its descriptor 3.
  Background(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& logFile, int passFd = -1);
  ~Background();
  Background(Background&& other) noexcept;
  Background& operator=(Background&& other) noexcept;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  void stop();              // SIGTERM, then SIGKILL if it lingers
  std::string log() const;  // the last lines it wrote

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string logFile_;
};

}  // namespace rug::e2e
