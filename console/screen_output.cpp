/*
 * Drawing calls change the model at once, while printed text and bells collect until flush hands
 * all three to the port and empties both queues. Text is queued only when the port wants text;
 * echoAt and scrollWindow bypass that queue, so a line still being edited does not enter it.
 */
#include "console/screen_output.hpp"

namespace rug {

ScreenOutput::ScreenOutput(TerminalPort& port)
    : port_(port), wantsText_(port.wantsText()), charset_(port.charset()) {}

ScreenOutput::ScreenOutput(TerminalPort& port, const ScreenModel& start) : ScreenOutput(port) {
  model_ = start;
}

void ScreenOutput::clearScreen() { rug::clearScreen(model_); }

void ScreenOutput::setColour(int colour) { rug::setColour(model_, colour); }

void ScreenOutput::moveCursor(int row, int col) { rug::moveCursor(model_, row, col); }

void ScreenOutput::sendText(std::string_view text) {
  if (wantsText_) charset_.appendEncoded(text, pendingText_);
}

void ScreenOutput::printText(std::string_view text) {
  rug::printText(model_, text);
  sendText(text);
}

void ScreenOutput::echoAt(int row, int col, std::string_view text) {
  rug::moveCursor(model_, row, col);
  if (!text.empty()) rug::printText(model_, text);
}

void ScreenOutput::scrollWindow(int lines) {
  // The cursor goes to the window's bottom row first, so that each line end scrolls by one row.
  rug::moveCursor(model_, kWindowBottom, 1);
  for (int i = 0; i < lines; ++i) rug::endLine(model_);
}

void ScreenOutput::echoEntry(std::string_view line, std::size_t cursor) {
  if (!wantsText_) return;
  if (!pendingText_.empty() || pendingBells_ > 0) flush();  // the prompt comes first
  port_.echoEntry(line, cursor);
}

void ScreenOutput::endLine() {
  rug::endLine(model_);
  if (wantsText_) pendingText_.append("\r\n");
}

void ScreenOutput::printLine(std::string_view text) {
  printText(text);
  endLine();
}

void ScreenOutput::ringBell() {
  ++pendingBells_;
  flush();
}

void ScreenOutput::showCursor(bool insertMode) { rug::showCursor(model_, insertMode); }

void ScreenOutput::hideCursor() { rug::hideCursor(model_); }

void ScreenOutput::setSoftKeyLine(bool on) { rug::setSoftKeyLine(model_, on); }

void ScreenOutput::flush(bool passEnd) {
  port_.present(model_, pendingText_, pendingBells_, passEnd);
  // Emptied once the port has had them; otherwise the next flush would send the same text and
  // bells again.
  pendingText_.clear();
  pendingBells_ = 0;
}

}  // namespace rug
