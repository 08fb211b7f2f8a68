// The terminal layer: the only code that touches file descriptors, termios and signals.
// It takes the terminal in raw mode, shows the screen model through the renderer with
// one write per update, reads the typed bytes, and hands everything back at every end,
// expected or not.
#pragma once

#include <string>
#include <string_view>

#include "console/terminal/renderer.hpp"
#include "console/terminal/terminal_port.hpp"

namespace rug {

struct TerminalSettings {
  std::string term;       // the TERM setting
  std::string colorterm;  // the COLORTERM setting
  std::string termProgram;  // the TERM_PROGRAM setting
};

class PosixTerminal : public TerminalPort {
 public:
  // Takes standard input and output: raw mode when the input is a terminal (typed-ahead
  // keys are kept), signal handlers that hand the terminal back.
  explicit PosixTerminal(const TerminalSettings& settings);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Both standard input and standard output are the terminal.
  bool interactive() const { return inTty_ && outTty_; }
  // Hands the terminal back: cursor at the model's cursor, shown, default attributes,
  // keyboard modes popped, termios as found. Safe to call more than once.
  void restore(const ScreenModel& model);

  void present(const ScreenModel& model, std::string_view text, int bells,
               bool passEnd) override;
  PortRead read(char* buffer, std::size_t capacity, int timeoutMs) override;
  bool wantsText() const override { return !outTty_; }
  bool keysAreBytes() const override { return !inTty_; }
  DecoderOptions keyOptions() const override { return keyOptions_; }
  bool takeInterrupt() override;
  long long monotonicMs() override;
  void sleepMs(int ms) override;
  void onReply(std::string_view reply) override;

 private:
  void enterRawMode();
  void writeAll(std::string_view bytes);
  void buildEmergencyReset();
  void refreshSize();

  bool inTty_ = false;
  bool outTty_ = false;
  bool rawMode_ = false;
  bool restored_ = false;
  bool kittyPushed_ = false;
  bool queried_ = false;     // the keyboard and device queries went out
  bool answered_ = false;    // the device attributes came back
  bool outputLost_ = false;
  DecoderOptions keyOptions_{};
  Renderer renderer_;
  std::string out_;
  std::string lastPass_;
};

}  // namespace rug
