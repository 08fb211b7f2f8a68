/*
 * Lets tests that work through the TerminalUnderTest interface drive the program in the harness's
 * pty Session. startLibvterm hands out the adapter with no session in it, and launch makes one
 * from the stored setup. The calls that type, look or wait for the end use that session unchecked,
 * so launch must come first; received and signalProgram can be called earlier and then give
 * nullopt or false.
 */
#include <sstream>

#include "tests/e2e/real_terminal.hpp"
#include "tests/e2e/tool_run.hpp"

namespace rug::e2e {

namespace {

std::string formatTermios(const TermiosState& state) {
  std::ostringstream out;
  out << state;
  return out.str();
}

// The harness's pty read by libvterm.
class LibvtermTerminal : public TerminalUnderTest {
 public:
  explicit LibvtermTerminal(LibvtermSetup setup) : setup_(std::move(setup)) {}
  std::string name() const override { return "libvterm"; }

  void launch(FakeClock clock, bool pauseFirst) override {
    // The old session is destroyed before the new one starts. Assigning alone would build the new
    // one first, and two would be alive together.
    session_.reset();
    LaunchOptions options;
    options.clock = clock;
    options.term = setup_.term;
    options.colorterm = setup_.colorterm;
    options.locale = setup_.locale;
    options.extraEnv = setup_.extraEnv;
    options.emulatorUtf8 = setup_.utf8;
    options.lightTheme = setup_.lightTheme;
    session_ = std::make_unique<Session>(options);
    if (pauseFirst) pressPause();
  }
  void type(std::string_view keys) override { session_->send(keys); }
  void press(Key key) override { session_->send(spelling(key).xtermBytes); }
  void pressPause() override { press(Key::Pause); }
  void pressBreak() override { press(Key::CtrlPause); }
  Sight look() override {
    // Output still on its way is taken in first, so that the cells copied below are up to date.
    session_->pump(20);
    Sight sight;
    TextScreen screen;
    screen.rows.assign(25, std::vector<TextCell>(80));
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        // The session counts cells from 1 and the vectors from 0: cell (25, 80) goes to
        // rows[24][79].
        const Cell c = session_->cell(row, col);
        TextCell& t =
            screen.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
        t.text = c.text;
        t.fg = c.fg;
        t.defaultFg = false;
        t.bg = c.bg;
      }
    }
    sight.text = std::move(screen);
    return sight;
  }
  RunRecord waitEnd(int timeoutMs) override {
    RunRecord record;
    const ExitStatus status = session_->waitExit(timeoutMs);
    record.finished = !status.timedOut;
    // An end without an exit code gives -1, so it can't pass for a status of 0.
    record.status = status.exited ? status.code : -1;
    record.ttyBefore = formatTermios(session_->termiosAtStart());
    // Read after the wait. If that timed out, these are the settings in force at that moment, not
    // those left at the end.
    record.ttyAfter = formatTermios(session_->slaveTermios());
    return record;
  }
  std::string settingSeen() override {
    return "25x80 TERM=" + setup_.term + " COLORTERM=" + setup_.colorterm;
  }
  std::optional<std::string> received() override {
    if (!session_) return std::nullopt;
    return session_->output();
  }
  bool signalProgram(int sig) override {
    if (!session_) return false;
    session_->signalProgram(sig);
    return true;
  }

 private:
  LibvtermSetup setup_;
  std::unique_ptr<Session> session_;
};

// A script that runs, one after another, the commands that the test drops into its directory,

}  // namespace

std::unique_ptr<TerminalUnderTest> startLibvterm(std::string& whyNot, const LibvtermSetup& setup) {
  if (!haveProgram("faketime")) {
    whyNot = "faketime is not installed";
    return nullptr;
  }
  return std::make_unique<LibvtermTerminal>(setup);
}

}  // namespace rug::e2e
