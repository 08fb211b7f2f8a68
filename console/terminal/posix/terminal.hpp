// The terminal layer: the only code that touches file descriptors, termios and signals.
// It takes the terminal in raw mode, shows the screen model through the renderer with
// one write per update, reads the typed bytes into keys through its byte input, and hands
// everything back at
// every end, expected or not, by undoing the one list of modes it has set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/byte_input.hpp"
#include "console/terminal/dumb_stream.hpp"
#include "console/terminal/query_round.hpp"
#include "console/terminal/renderer.hpp"
#include "console/terminal/terminal_modes.hpp"

namespace rug {

struct TerminalSettings {
  std::string term;       // the TERM setting
  std::string colorterm;  // the COLORTERM setting
  std::string termProgram;  // the TERM_PROGRAM setting
  std::string noColor;    // the NO_COLOR setting
  ScreenCharset charset;  // the locale's character set
};

class PosixTerminal : public TerminalPort, private ByteSource {
 public:
  // Takes standard input and output: raw mode when the input is a terminal (typed-ahead
  // keys are kept), signal handlers that hand the terminal back.
  explicit PosixTerminal(const TerminalSettings& settings);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Both standard input and standard output are the terminal.
  bool interactive() const { return inTty_ && outTty_; }
  // Hands the terminal back: cursor at the model's cursor, then every mode set undone,
  // newest first, termios last. Safe to call more than once.
  void restore(const ScreenModel& model);

  void present(const ScreenModel& model, std::string_view text, int bells,
               bool passEnd) override;
  bool readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) override;
  void dropHeldKeys() override { input_.dropHeldKeys(); }
  void reportBegins(const ScreenModel& model) override { renderer_.reportAfter(model.revision); }
  bool wantsText() const override { return !outTty_ || plain_; }
  void echoEntry(std::string_view line, std::size_t cursor) override;
  bool keysAreBytes() const override { return !inTty_; }
  const ScreenCharset& charset() const override { return charset_; }
  bool takeInterrupt() override;
  int suspendKey() const override { return suspendKey_; }
  void suspend() override;
  long long monotonicMs() override;
  void sleepMs(int ms) override;

 private:
  PortRead readBytes(char* buffer, std::size_t capacity, WaitNs timeout) override;
  // An answer of the terminal to one of the port's queries, found among the typed bytes.
  void onReply(std::string_view reply);
  void enterRawMode();
  void writeAll(std::string_view bytes);
  void updateEmergency();
  void refreshSize();

  bool inTty_ = false;
  bool outTty_ = false;
  ByteInput input_;
  bool plain_ = false;       // a terminal without cursor addressing: text as to a byte stream
  bool restored_ = false;
  bool stopsIgnored_ = false;  // SIGTTOU ignored at the start: no stop keeps it from the terminal
  bool outputLost_ = false;
  std::size_t cookedLeft_ = 0;  // bytes typed before raw mode, not yet read
  int suspendKey_ = -1;         // the terminal's suspend character, off in raw mode
  ModeList modes_;
  ScreenCharset charset_;
  std::string term_;             // the TERM setting
  bool depthChosen_ = false;     // the user's settings chose the colour depth
  QueryAnswers answers_;         // what the terminal has answered of the start-up round
  Renderer renderer_;
  DumbStream dumb_{&charset_};  // the stream of a terminal without cursor addressing
  std::string out_;
  std::string lastPass_;
};

}  // namespace rug
