#include "console/text_console.hpp"

#include <algorithm>

#include "console/terminal/cp437.hpp"
#include "console/program_stop.hpp"

namespace rug {

namespace {

// How long a lone ESC waits for the rest of a key sequence before it counts as Esc.
constexpr long long kEscapeWaitMs = 25;
// Bytes taken from the terminal in one collection, so a flood cannot stall a pass.
constexpr std::size_t kMaxBytesPerCollect = 64 * 1024;

}  // namespace

TextConsole::TextConsole(TerminalPort& port) : port_(port), decoder_(port.keyOptions()) {
  events_.reserve(64);
}

void TextConsole::clearScreen() { rug::clearScreen(screen_); }

void TextConsole::setColour(int colour) { rug::setColour(screen_, colour); }

void TextConsole::moveCursor(int row, int col) { rug::moveCursor(screen_, row, col); }

void TextConsole::printText(std::string_view text) {
  rug::printText(screen_, text);
  if (port_.wantsText()) {
    for (char ch : text) {
      const auto code = static_cast<std::uint8_t>(ch);
      if (code >= 32 && code < 127) {
        pendingText_.push_back(ch);
      } else {
        pendingText_.append(cp437Utf8(code));
      }
    }
  }
}

void TextConsole::endLine() {
  rug::endLine(screen_);
  if (port_.wantsText()) pendingText_.append("\r\n");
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

Text TextConsole::pollKey(int waitMs) {
  flush(true);
  collectInput(size_ == 0 ? waitMs : 0);
  if (size_ == 0) {
    if (ended_) endProgram();
    return {};
  }
  return takeKey();
}

Text TextConsole::waitKey() {
  for (;;) {
    flush();
    collectInput(0);
    if (size_ > 0) return takeKey();
    if (ended_) return Text(1, '\r');
    collectInput(-1);
    if (size_ > 0) return takeKey();
  }
}

void TextConsole::discardKeys() {
  collectInput(0);
  head_ = 0;
  size_ = 0;
}

bool TextConsole::keyWaiting() {
  if (size_ == 0) collectInput(0);
  return size_ > 0;
}

const Text& TextConsole::peekKey() const { return queue_[head_]; }

Text TextConsole::takeKey() {
  if (size_ == 0) return {};
  Text key = std::move(queue_[head_]);
  head_ = (head_ + 1) % kQueueCapacity;
  --size_;
  return key;
}

bool TextConsole::inputEnded() const { return ended_ && size_ == 0; }

void TextConsole::waitForInput(int timeoutMs) {
  flush();
  collectInput(timeoutMs);
}

void TextConsole::pauseMs(int ms) {
  flush();
  port_.sleepMs(ms);
}

void TextConsole::pushKey(const Text& key) {
  if (size_ == kQueueCapacity) return;  // the queue is full: the key is lost
  queue_[(head_ + size_) % kQueueCapacity] = key;
  ++size_;
}

void TextConsole::handleEvent(const KeyEvent& event) {
  if (event.kind == KeyEvent::Kind::Reply) {
    port_.onReply(event.text);
    decoder_.setOptions(port_.keyOptions());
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

void TextConsole::collectInput(int timeoutMs) {
  if (ended_) {
    if (port_.takeInterrupt()) handleEvent(KeyEvent{KeyEvent::Kind::Break, {}, false});
    return;
  }
  const bool bytesAreKeys = port_.keysAreBytes();
  if (!bytesAreKeys && decoder_.pending()) {
    // Wait no longer than the rest of the ESC wait, then count what is pending as typed.
    const long long left = pendingSince_ + kEscapeWaitMs - port_.monotonicMs();
    if (left <= 0) {
      events_.clear();
      decoder_.flush(events_);
      for (const KeyEvent& e : events_) handleEvent(e);
      timeoutMs = 0;
    } else if (timeoutMs < 0 || timeoutMs > left) {
      timeoutMs = static_cast<int>(left);
    }
  }
  char buffer[4096];
  std::size_t total = 0;
  int wait = timeoutMs;
  while (total < kMaxBytesPerCollect) {
    const PortRead got = port_.read(buffer, sizeof buffer, wait);
    wait = 0;
    if (got.count > 0) {
      total += got.count;
      if (bytesAreKeys) {
        for (std::size_t i = 0; i < got.count; ++i) {
          const char b = buffer[i];
          if (b == '\n' && lastWasCr_) {
            lastWasCr_ = false;  // CR LF is one Enter
            continue;
          }
          lastWasCr_ = (b == '\r');
          pushKey(Text(1, b));
        }
      } else {
        events_.clear();
        decoder_.feed(std::string_view(buffer, got.count), events_);
        for (const KeyEvent& e : events_) handleEvent(e);
        if (decoder_.pending()) pendingSince_ = port_.monotonicMs();
      }
    }
    if (got.ended) {
      ended_ = true;
      if (!bytesAreKeys) {
        events_.clear();
        decoder_.flush(events_);
        for (const KeyEvent& e : events_) handleEvent(e);
      }
      break;
    }
    if (got.count < sizeof buffer) break;
  }
  if (port_.takeInterrupt()) handleEvent(KeyEvent{KeyEvent::Kind::Break, {}, false});
  if (ended_ && !bytesAreKeys && !stopping_) throw ProgramStop{kTerminalLost, {}};
}

}  // namespace rug
