// The terminal layer of the web build: the page draws the screen model's cells itself, a
// text row for each of the 25 rows; this port hands it the rows that changed since the
// last update, the cursor and the bells, with no terminal sequences between. The keys the
// page collects come back as the bytes a terminal sends, through the same key decoder.
// Waits yield to the browser, so the page stays responsive while the program's loops run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/terminal/byte_input.hpp"
#include "console/terminal/cell_changes.hpp"

namespace rug {

class WebTerminal : public TerminalPort, private ByteSource {
 public:
  WebTerminal();

  // The run has ended: the last screen drawn whole, the cursor hidden as the page had it
  // before the start, and the page told, so that a key starts the program again.
  void restore(const ScreenModel& model);
  // Waits for a key, yielding to the browser, and drops it.
  void waitForAnyKey();

  void present(const ScreenModel& model, std::string_view text, int bells,
               bool passEnd) override;
  bool readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) override {
    return input_.readKeys(*this, out, room, timeout);
  }
  void dropHeldKeys() override { input_.dropHeldKeys(); }
  bool wantsText() const override { return false; }
  bool keysAreBytes() const override { return false; }
  bool takeInterrupt() override { return false; }
  long long monotonicMs() override;
  void sleepMs(int ms) override;

 private:
  PortRead readBytes(char* buffer, std::size_t capacity, WaitNs timeout) override;
  // Hands the page the rows that changed and where the cursor is, in one call.
  void send(const ScreenModel& model, int bells, bool passEnd, bool cursorShown);

  ByteInput input_{DecoderOptions{}, /*bytesAreKeys=*/false};
  CellFront front_;
  std::vector<CellRun> runs_;
  // The changed rows as the page takes them: their numbers, then for each its 80 glyphs
  // (UTF-16 code units) and 80 colour bytes (foreground, background times 16).
  std::array<std::int32_t, kRows> rowNumbers_{};
  std::array<std::uint16_t, kRows * kCols> glyphs_{};
  std::array<std::uint8_t, kRows * kCols> colours_{};
  int cursorRow_ = 0;
  int cursorCol_ = 0;
  int cursorShape_ = -1;  // what the page shows: -1 not told yet, else a CursorShape
};

}  // namespace rug
