/*
 * Runs a shell script inside a detached tmux session of 80 by 25 cells and drives it through short
 * tmux client commands. Starting checks for the tools, writes a configuration, creates the session
 * and waits for the shell in it. After that, keys go in with send-keys and the screen comes back
 * through capture-pane. These commands share one socket in the object's own directory.
 */
#include <memory>

#include "tests/e2e/scripted_terminal.hpp"
#include "tests/e2e/tool_run.hpp"

namespace rug::e2e {

namespace {

class TmuxTerminal : public ScriptedTerminal {
 public:
  static std::unique_ptr<TerminalUnderTest> start(std::string& whyNot) {
    for (const char* tool : {"tmux", "faketime"}) {
      if (!haveProgram(tool)) {
        whyNot = std::string(tool) + " is not installed";
        return nullptr;
      }
    }
    std::unique_ptr<TmuxTerminal> t(new TmuxTerminal());
    // With the status line off, the pane keeps the full 25 rows that look() parses.
    writeFileAtomically(t->dir_.file("tmux.conf"),
                        "set -g default-terminal tmux-256color\n"
                        "set -g status off\n"
                        "set -g escape-time 10\n");
    const ToolRun made =
        t->tmux({"-f", t->dir_.file("tmux.conf"), "new-session", "-d", "-x", "80", "-y", "25", "-s",
                 "rugandor", "sh " + t->script_ + " " + t->dir_.path()});
    if (made.status != 0) {
      whyNot = "tmux did not start: " + made.err;
      return nullptr;
    }
    // Set before the wait, so that a failure there still makes the destructor kill the server.
    t->started_ = true;
    if (!t->waitRunnerStarted(10000, [] { return true; })) {
      whyNot = "the shell inside tmux did not start";
      return nullptr;
    }
    return t;
  }

  ~TmuxTerminal() override {
    if (started_) tmux({"kill-server"});
  }

  std::string name() const override { return "tmux"; }
  void type(std::string_view keys) override {
    // With -l the text goes in as characters; without it, tmux would take a run such as "Enter"
    // for the key of that name.
    typeInRuns(
        keys, [&](const std::string& literal) { tmux({"send-keys", "-t", "rugandor", "-l", literal}); },
        [&](bool enter) { tmux({"send-keys", "-t", "rugandor", enter ? "Enter" : "Escape"}); });
  }
  void press(Key key) override {
    // tmux has no name for Pause.
    const char* name = spelling(key).tmux;
    if (*name != '\0') tmux({"send-keys", "-t", "rugandor", name});
  }
  // tmux passes no Pause key on: the fallback combinations, which it sends as ESC ^P, ESC ^B.
  void pressPause() override { press(Key::CtrlAltP); }
  void pressBreak() override { press(Key::CtrlAltB); }
  Sight look() override {
    Sight sight;
    const ToolRun capture = tmux({"capture-pane", "-p", "-e", "-t", "rugandor"});
    if (capture.status == 0) sight.text = parseSgrScreen(capture.out, 25, 80);
    return sight;
  }

 private:
  TmuxTerminal() = default;
  ToolRun tmux(std::vector<std::string> args) {
    // A socket of its own keeps this server apart from other tmux servers, so kill-server ends
    // just this one.
    args.insert(args.begin(), {"tmux", "-S", dir_.file("tmux.sock")});
    std::vector<std::string> env = plainEnvironment();
    env.emplace_back("TERM=xterm-256color");  // tmux's own client; the panes get tmux-256color
    return runTool(args, env, 5000);
  }
  bool started_ = false;
};

}  // namespace

std::unique_ptr<TerminalUnderTest> startTmux(std::string& whyNot) {
  return TmuxTerminal::start(whyNot);
}

}  // namespace rug::e2e
