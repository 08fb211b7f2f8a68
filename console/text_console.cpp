#include "console/text_console.hpp"

#include <algorithm>

#include "core/program_stop.hpp"

namespace rug {

namespace {

// Input taken in one collection while paused, when keys resume instead of waiting.
constexpr std::size_t kPausedRoom = 4096;
// Passes that take a waiting key between two reads of the terminal's input.
constexpr unsigned kPassesPerLook = 64;

}  // namespace

TextConsole::TextConsole(TerminalPort& port)
    : port_(port), wantsText_(port.wantsText()), charset_(port.charset()) {
  events_.reserve(64);
}

TextConsole::TextConsole(TerminalPort& port, const ScreenModel& start)
    : TextConsole(port) {
  screen_ = start;
}

void TextConsole::clearScreen() { rug::clearScreen(screen_); }

void TextConsole::setColour(int colour) { rug::setColour(screen_, colour); }

void TextConsole::moveCursor(int row, int col) { rug::moveCursor(screen_, row, col); }

void TextConsole::sendText(std::string_view text) {
  if (wantsText_) charset_.appendEncoded(text, pendingText_);
}

void TextConsole::printText(std::string_view text) {
  rug::printText(screen_, text);
  sendText(text);
}

void TextConsole::echoAt(int row, int col, std::string_view text) {
  rug::moveCursor(screen_, row, col);
  if (!text.empty()) rug::printText(screen_, text);
}

void TextConsole::scrollWindow(int lines) {
  rug::moveCursor(screen_, kWindowBottom, 1);
  for (int i = 0; i < lines; ++i) rug::endLine(screen_);
}

void TextConsole::echoEntry(std::string_view line, std::size_t cursor) {
  if (!wantsText_) return;
  if (!pendingText_.empty() || pendingBells_ > 0) flush();  // the prompt comes first
  port_.echoEntry(line, cursor);
}

void TextConsole::endLine() {
  rug::endLine(screen_);
  if (wantsText_) pendingText_.append("\r\n");
}

void TextConsole::printLine(std::string_view text) {
  printText(text);
  endLine();
}

void TextConsole::ringBell() {
  ++pendingBells_;
  flush();
}

void TextConsole::showCursor(bool insertMode) { rug::showCursor(screen_, insertMode); }

void TextConsole::hideCursor() { rug::hideCursor(screen_); }

void TextConsole::setSoftKeyLine(bool on) { rug::setSoftKeyLine(screen_, on); }

void TextConsole::flush(bool passEnd) {
  port_.present(screen_, pendingText_, pendingBells_, passEnd);
  pendingText_.clear();
  pendingBells_ = 0;
}

Text TextConsole::pollKey(WaitNs wait) {
  flush(true);
  // A key typed ahead is taken without looking at the terminal's input again, so a flood
  // of waiting keys costs each pass no read; every so many passes the input is read all
  // the same, so that a break typed behind the flood still comes through.
  if (!queue_.empty() && ++passesOnQueue_ % kPassesPerLook != 0) return takeKey();
  const long long untilMs = wait > 0 ? port_.monotonicMs() + wait / kNsPerMs : 0;
  collectInput(queue_.empty() ? wait : 0);
  if (wait > 0 && queue_.empty()) waitOn(untilMs);
  if (queue_.empty()) {
    if (ended_) endProgram();
    return {};
  }
  return takeKey();
}

Text TextConsole::waitKey() {
  // The input is taken a byte at a time: what comes after the key in the same read (keys
  // typed fast, a paste) is not taken from the terminal, and the program that reads it
  // next gets it. A read once taken cannot be given back in order, so only the key's own
  // bytes are read.
  // Each wait follows a flush, so that a resume met on the way (the suspend key typed
  // here) is drawn before the program waits again.
  for (;;) {
    if (!queue_.empty()) return takeKey();
    if (ended_) return Text(1, '\r');
    flush();
    collectInput(kNoLimit, 1);
  }
}

void TextConsole::discardKeys() {
  collectInput(0);
  port_.dropHeldKeys();
  queue_.clear();
}

bool TextConsole::keyWaiting() {
  if (queue_.empty()) collectInput(0);
  return !queue_.empty();
}

Text TextConsole::keyText(WaitingKey key) {
  if (key.first != 0) return Text(1, static_cast<char>(key.first));
  if (key.second == 0) return Text(1, '\0');
  return extendedKey(key.second);
}

Text TextConsole::peekKey() const { return queue_.empty() ? Text{} : keyText(queue_.front()); }

Text TextConsole::takeKey() {
  if (queue_.empty()) return {};
  Text key = keyText(queue_.front());
  queue_.pop_front();
  return key;
}

bool TextConsole::inputEnded() const { return ended_ && queue_.empty(); }

void TextConsole::waitForInput(WaitNs timeout) {
  flush();
  collectInput(timeout);
}

void TextConsole::waitOn(long long untilMs) {
  for (;;) {
    const long long left = untilMs - port_.monotonicMs();
    if (left <= 0 || !queue_.empty() || ended_ || stops_.breakRequest || stops_.pauseRequest) {
      return;
    }
    // A resize or a resume met on the way is drawn at once. A byte stream has nothing to
    // redraw, and its text waits for the pass's end.
    if (!wantsText_) flush();
    collectInput(left * kNsPerMs);
  }
}

void TextConsole::pauseMs(int ms) {
  flush();
  port_.sleepMs(ms);
}

void TextConsole::pushKey(const Text& key) {
  if (key.empty()) return;
  const auto first = static_cast<std::uint8_t>(key[0]);
  const auto second = key.size() > 1 ? static_cast<std::uint8_t>(key[1]) : std::uint8_t{0};
  queue_.push_back({first, second});
}

void TextConsole::handleEvent(const KeyEvent& event) {
  if ((!suspendKeyTyped_ || stops_.paused) && event.kind == KeyEvent::Kind::Key && event.text.size() == 1 &&
      static_cast<std::uint8_t>(event.text[0]) == port_.suspendKey()) {
    port_.suspend();  // a pause goes on after it
    return;
  }
  if (stops_.paused) {
    // While paused every key press but the modifiers and locks resumes, and is used up.
    if (!event.keepsPause) stops_.pauseRequest = true;
    return;
  }
  switch (event.kind) {
    case KeyEvent::Kind::Key: pushKey(event.text); break;
    case KeyEvent::Kind::Break: stops_.breakRequest = true; break;
    case KeyEvent::Kind::Pause: stops_.pauseRequest = true; break;
    case KeyEvent::Kind::Silent:
    case KeyEvent::Kind::Reply: break;
  }
}

void TextConsole::collectInput(WaitNs timeout, std::size_t most) {
  if (!ended_) {
    // Paused, keys resume and are used up; else the queue takes keys up to its bound.
    const std::size_t bound = stops_.paused ? kPausedRoom
                              : queue_.size() < kMaxWaitingKeys ? kMaxWaitingKeys - queue_.size()
                                                               : 0;
    const std::size_t room = std::min(bound, most);
    events_.clear();
    if (port_.readKeys(events_, room, room == 0 ? 0 : timeout)) ended_ = true;
    for (const KeyEvent& e : events_) handleEvent(e);
  }
  if (port_.takeInterrupt()) handleEvent(KeyEvent{KeyEvent::Kind::Break, {}, false});
  if (ended_ && !port_.keysAreBytes() && !stopping_) throw ProgramStop{StopKind::TerminalLost, 0, {}};
}

}  // namespace rug
