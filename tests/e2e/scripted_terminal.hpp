// A terminal that runs a shell script which starts, one after another, the commands that the
// test drops into a folder, and records for each the terminal's settings before and after it
// and its exit status: the real terminals' common part (tmux and the X terminal emulators).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tests/e2e/real_terminal.hpp"
#include "tests/e2e/temp_dir.hpp"

namespace rug::e2e {

class ScriptedTerminal : public TerminalUnderTest {
 public:
  ScriptedTerminal();
  // Runs after the terminal has gone (the subclasses end it): a run that it cut short
  // leaves the clock wrapper's files behind.
  ~ScriptedTerminal() override;

  void launch(FakeClock clock, bool pauseFirst) override;
  // Starts a shell command line as the next run.
  void launchCommand(const std::string& command, bool pauseFirst);
  RunRecord waitEnd(int timeoutMs) override;
  std::string settingSeen() override;
  Probe probe(CursorFirst cursor) override;
  bool signalProgram(int sig) override;

 protected:
  // Waits until the runner has started inside the terminal.
  bool waitRunnerStarted(int timeoutMs, const std::function<bool()>& alive);
  // Keys as the drivers type them: each run of plain characters as one piece, and Enter
  // and Escape (`\r`, ESC) each by the name the driver gives it.
  static void typeInRuns(std::string_view keys, const std::function<void(const std::string&)>& literal,
                         const std::function<void(bool enter)>& named);
  // The pixels of the top left cell, where the terminal shows pixels.
  virtual std::string cursorCellPixels() { return {}; }
  std::string runFile(std::string_view kind) const {
    return dir_.file(std::string(kind) + "." + std::to_string(run_));
  }

  TempDir dir_;
  std::string script_;
  int run_ = 0;
};

}  // namespace rug::e2e
