#include "console/key_input.hpp"

#include <algorithm>

#include "core/program_stop.hpp"

namespace rug {

namespace {

// Input taken in one collection while paused, when keys resume instead of waiting.
constexpr std::size_t kPausedRoom = 4096;
// Passes that take a waiting key between two reads of the terminal's input.
constexpr unsigned kPassesPerLook = 64;

}  // namespace

KeyInput::KeyInput(TerminalPort& port, ScreenOutput& screen) : port_(port), screen_(screen) {
  events_.reserve(64);
}

Key KeyInput::pollKey(WaitNs wait) {
  screen_.flush(true);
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

Key KeyInput::waitKey() {
  // The input is taken a byte at a time: what comes after the key in the same read (keys
  // typed fast, a paste) is not taken from the terminal, and the program that reads it
  // next gets it. A read once taken cannot be given back in order, so only the key's own
  // bytes are read. Each wait follows a flush, so that a resume met on the way (the suspend
  // key typed here) is drawn before the program waits again.
  for (;;) {
    if (!queue_.empty()) return takeKey();
    if (ended_) return kEnterKey;
    screen_.flush();
    collectInput(kNoLimit, 1);
  }
}

void KeyInput::discardKeys() {
  collectInput(0);
  port_.dropHeldKeys();
  queue_.clear();
}

bool KeyInput::keyWaiting() {
  if (queue_.empty()) collectInput(0);
  return !queue_.empty();
}

Key KeyInput::peekKey() const { return queue_.empty() ? Key{} : queue_.front(); }

Key KeyInput::takeKey() {
  if (queue_.empty()) return {};
  const Key key = queue_.front();
  queue_.pop_front();
  return key;
}

bool KeyInput::inputEnded() const { return ended_ && queue_.empty(); }

void KeyInput::waitForInput(WaitNs timeout) {
  screen_.flush();
  collectInput(timeout);
}

void KeyInput::waitOn(long long untilMs) {
  for (;;) {
    const long long left = untilMs - port_.monotonicMs();
    if (left <= 0 || !queue_.empty() || ended_ || breakRequest_ || pauseRequest_) {
      return;
    }
    // A resize or a resume met on the way is drawn at once. A byte stream has nothing to
    // redraw, and its text waits for the pass's end.
    if (!screen_.wantsText()) screen_.flush();
    collectInput(left * kNsPerMs);
  }
}

void KeyInput::pauseMs(int ms) {
  screen_.flush();
  port_.sleepMs(ms);
}

void KeyInput::handleEvent(const KeyEvent& event) {
  if ((!suspendKeyTyped_ || paused_) && event.kind == KeyEvent::Kind::Key &&
      event.key.isCharacter() && event.key.code == port_.suspendKey()) {
    port_.suspend();  // a pause goes on after it
    return;
  }
  if (paused_) {
    // While paused every key press but the modifiers and locks resumes, and is used up.
    if (!event.keepsPause) pauseRequest_ = true;
    return;
  }
  switch (event.kind) {
    case KeyEvent::Kind::Key: queue_.push_back(event.key); break;
    case KeyEvent::Kind::Break: breakRequest_ = true; break;
    case KeyEvent::Kind::Pause: pauseRequest_ = true; break;
    case KeyEvent::Kind::Silent:
    case KeyEvent::Kind::Reply: break;
  }
}

void KeyInput::collectInput(WaitNs timeout, std::size_t most) {
  if (!ended_) {
    // Paused, keys resume and are used up; else the queue takes keys up to its bound.
    const std::size_t bound = paused_ ? kPausedRoom
                              : queue_.size() < kMaxWaitingKeys ? kMaxWaitingKeys - queue_.size()
                                                               : 0;
    const std::size_t room = std::min(bound, most);
    events_.clear();
    if (port_.readKeys(events_, room, room == 0 ? 0 : timeout)) ended_ = true;
    for (const KeyEvent& e : events_) handleEvent(e);
  }
  if (port_.takeInterrupt()) handleEvent(breakKey());
  if (ended_ && !port_.keysAreBytes() && !stopping_) throw ProgramStop{StopKind::TerminalLost, 0, {}};
}

void KeyInput::holdPause() {
  paused_ = true;
  screen_.flush();
  while (!pauseRequest_) {
    // Flushed each time: a resume or a resize while paused redraws the whole screen.
    waitForInput(kNoLimit);
    if (inputEnded()) break;  // nothing can resume it any more
  }
  pauseRequest_ = false;
  paused_ = false;
}

}  // namespace rug
