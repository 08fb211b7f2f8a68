// The terminal layer on the Windows console, on the table of console calls it makes (the
// system's on Windows, a fake one in the tests). The screen goes out as terminal sequences
// where the console processes them, else as the cells that changed, in the PC colours set
// into the console's colour table; keys come as the console's key records; a redirected
// input or output is a byte stream. Every setting changed is handed back at every end,
// expected or not.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/byte_input.hpp"
#include "console/terminal/cell_changes.hpp"
#include "console/terminal/renderer.hpp"
#include "console/terminal/terminal_modes.hpp"
#include "console/terminal/terminal_port.hpp"
#include "console/terminal/windows/control_pairing.hpp"
#include "console/terminal/windows/console_api.hpp"
#include "console/terminal/windows/hand_back.hpp"
#include "console/terminal/windows/windows_keys.hpp"
#include "console/terminal/windows/windows_modes.hpp"

namespace rug {

struct WindowsTerminalSettings {
  std::string noColor;    // the NO_COLOR setting
  std::string colorterm;  // COLORTERM and TERM, where a terminal that sets them hosts the console
  std::string term;
};

class WindowsTerminal : public TerminalPort, private ConsoleEvents {
 public:
  // On the system's console: standard input and output as they are.
  explicit WindowsTerminal(const WindowsTerminalSettings& settings);
  // On `api`: key records where the input is a console, a byte stream where it is not.
  WindowsTerminal(std::unique_ptr<ConsoleApi> api, const WindowsTerminalSettings& settings);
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

  // How often the window's size is read while nothing is drawn.
  static constexpr long long kWindowLookMs = 250;

 private:
  enum class Path : std::uint8_t { Unknown, Sequences, Cells };

  void breakEvent() override;
  void ctrlCEvent() override;
  void endNow() override;
  // The control events that have come, through the pairing with the key records: a break
  // to take, Ctrl+C keys appended to `keys`.
  void takeControlEvents(std::vector<KeyEvent>* keys);

  void takeConsole();
  void choosePath();
  bool sequencesProcessed();
  void change(ConsoleSetting setting, std::uint32_t found);
  void publishHandBack();
  void writeAll(std::string_view bytes);
  // Reads the window when a look is due (`now`: at once); true when it changed.
  bool lookAtWindow(bool now);
  void windowChanged();
  void presentSequences(const ScreenModel& model, int bells);
  void presentCells(const ScreenModel& model);
  void drawNotice();
  void drawRun(const ScreenModel& model, const CellRun& run);
  // The console's cursor at the model's, where it shows (`evenHidden`: wherever).
  void placeCursor(const ScreenModel& model, bool evenHidden = false);
  void setCursorShape(CursorShape shape);

  std::unique_ptr<ConsoleApi> api_;
  WindowsTerminalSettings settings_;
  bool inConsole_ = false;
  bool outConsole_ = false;
  std::uint32_t foundOutputMode_ = 0;
  Path path_ = Path::Unknown;
  bool restored_ = false;
  bool outputLost_ = false;
  bool timerRaised_ = false;
  ConsoleModeList taken_;
  ConsoleColourTable foundColours_{};
  HandBackBoard handBack_;
  ModeList modes_;
  Renderer renderer_;
  ConsoleKeyTranslator keys_;
  ControlPairing breaks_;
  ControlPairing ctrlCs_;
  std::atomic<int> breakEvents_{0};  // from the control handler's thread
  std::atomic<int> ctrlCEvents_{0};
  bool interruptPending_ = false;     // a break event counted, not yet taken
  std::unique_ptr<ByteSource> stream_;  // a redirected input, read as bytes
  ByteInput streamKeys_{DecoderOptions{}, /*bytesAreKeys=*/true};
  std::string outBytes_;
  std::string lastPass_;

  // The console's window when it took its size (its top left is the screen's), and when
  // it was last read.
  ConsoleWindow window_;
  bool windowKnown_ = false;
  long long windowLookedAt_ = 0;
  // The cell path: what was drawn, the cells as the console holds them, the cursor.
  CellFront front_;
  std::array<ConsoleCell, kRows * kCols> drawn_{};
  std::vector<CellRun> runs_;
  std::vector<ConsoleCell> runCells_;  // one run's cells, and its characters or colours alone
  std::u16string runChars_;
  std::vector<std::uint16_t> runAttributes_;
  std::uint64_t drawnRevision_ = ~std::uint64_t{0};
  bool noticeShown_ = false;
  bool cursorKnown_ = false;
  int cursorX_ = -1;
  int cursorY_ = -1;
  CursorShape shape_ = CursorShape::Hidden;
  bool shapeKnown_ = false;
};

}  // namespace rug
