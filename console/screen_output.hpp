// The console's screen: the screen model the program draws into, the printed text and the
// bells not yet sent, and bringing the terminal up to date with them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/terminal/terminal_port.hpp"
#include "core/screen_model.hpp"

namespace rug {

class ScreenOutput {
 public:
  explicit ScreenOutput(TerminalPort& port);
  // A screen that starts as `start` (for tests that look for cells left alone).
  ScreenOutput(TerminalPort& port, const ScreenModel& start);
  ScreenOutput(const ScreenOutput&) = delete;
  ScreenOutput& operator=(const ScreenOutput&) = delete;

  // What the screen holds.
  const ScreenModel& model() const { return model_; }

  void clearScreen();
  void setColour(int colour);
  void moveCursor(int row, int col);
  void printText(std::string_view text);
  void endLine();
  void printLine(std::string_view text);
  void ringBell();
  void showCursor(bool insertMode);
  void hideCursor();
  void setSoftKeyLine(bool on);

  // The line editor's echo, drawn on the screen only: an output that is a plain stream
  // gets the entry once, as it finally stands, through sendEntry. echoAt moves the cursor
  // and writes `text` there; scrollWindow scrolls the text window up by `lines` rows.
  void echoAt(int row, int col, std::string_view text = {});
  void scrollWindow(int lines);
  // The entry as it stands and its cursor, for a terminal that echoes text as it is typed.
  void echoEntry(std::string_view line, std::size_t cursor);
  // The entry's final text, to an output that is a plain stream.
  void sendEntry(std::string_view line) { sendText(line); }

  // The port's output is a byte stream (it stays so for the run), which wants the printed
  // text rather than the screen.
  bool wantsText() const { return wantsText_; }
  // Brings the terminal up to date; `passEnd` marks the end of one pass of a redrawing loop.
  void flush(bool passEnd = false);

 private:
  void sendText(std::string_view text);

  TerminalPort& port_;
  const bool wantsText_;
  const ScreenCharset& charset_;  // the character set of that stream's text, the port's own
  ScreenModel model_;
  std::string pendingText_;
  int pendingBells_ = 0;
};

}  // namespace rug
