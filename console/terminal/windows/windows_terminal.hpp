// The terminal layer on the Windows console: the only code that touches its handles,
// modes and control events. The screen goes out as terminal sequences where the console
// processes them (24-bit colours), else as cells in the sixteen console colours; keys come
// as the console's key records; a redirected input or output is a byte stream. Every
// setting changed is handed back at every end, expected or not.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/byte_input.hpp"
#include "console/terminal/renderer.hpp"
#include "console/terminal/terminal_modes.hpp"
#include "console/terminal/terminal_port.hpp"
#include "console/terminal/windows/stream_input.hpp"
#include "console/terminal/windows_keys.hpp"
#include "console/terminal/windows_modes.hpp"

namespace rug {

struct WindowsTerminalSettings {
  std::string noColor;  // the NO_COLOR setting
};

class WindowsTerminal : public TerminalPort {
 public:
  // Takes standard input and output: key records and terminal sequences where they are
  // the console, a byte stream where they are not.
  explicit WindowsTerminal(const WindowsTerminalSettings& settings);
  ~WindowsTerminal() override;
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;

  bool interactive() const { return inConsole_ && outConsole_; }
  // Hands the console back: cursor at the model's cursor, the terminal sequences' modes
  // undone, then every console setting as found, newest first. Safe to call more than once.
  void restore(const ScreenModel& model);

  void present(const ScreenModel& model, std::string_view text, int bells,
               bool passEnd) override;
  bool readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) override;
  void dropHeldKeys() override;
  bool wantsText() const override { return !outConsole_; }
  bool keysAreBytes() const override { return !inConsole_; }
  bool takeInterrupt() override;
  long long monotonicMs() override;
  void sleepMs(int ms) override;

 private:
  void takeConsole(const WindowsTerminalSettings& settings);
  void change(ConsoleSetting setting, std::uint32_t found);
  void writeAll(std::string_view bytes);
  void refreshSize();
  bool sequencesProcessed();
  // Waits for console input, a control event or the time; false when the time ran out.
  bool waitForRecords(WaitNs timeout);

  void* in_ = nullptr;
  void* out_ = nullptr;
  void* wake_ = nullptr;  // set by a control event, so that a wait ends
  bool inConsole_ = false;
  bool outConsole_ = false;
  bool sequences_ = false;  // the console processes terminal sequences
  bool restored_ = false;
  bool outputLost_ = false;
  bool timerRaised_ = false;
  std::uint64_t drawn_ = ~std::uint64_t{0};  // the model's revision last drawn as cells
  ConsoleModeList settings_;
  ModeList modes_;
  Renderer renderer_;
  ConsoleKeyTranslator keys_;
  std::unique_ptr<StreamInput> stream_;  // a redirected input, read as bytes
  ByteInput streamKeys_{DecoderOptions{}, /*bytesAreKeys=*/true};
  std::string out_bytes_;
  std::string lastPass_;
};

}  // namespace rug
