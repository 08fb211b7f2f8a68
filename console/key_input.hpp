// The console's keyboard: the queue of typed keys, the break and pause requests that never
// enter it, the end of a redirected input, and the waits for keys. Every wait brings the
// screen up to date first, so that what the user answers is on screen.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "console/screen_output.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/terminal_port.hpp"
#include "core/key.hpp"

namespace rug {

class KeyInput {
 public:
  // Keys waiting at most: with this many the terminal is no longer read until the program
  // takes some (the terminal holds the rest and the sender waits); no key is dropped.
  static constexpr std::size_t kMaxWaitingKeys = std::size_t{1} << 20;

  // Reads the keys of `port`; flushes `screen` before it waits.
  KeyInput(TerminalPort& port, ScreenOutput& screen);
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // The oldest key typed ahead, or no key. Marks the end of a loop pass. With no key
  // waiting it looks for one for at most `wait` (0: only looks), returning as soon as one
  // comes, or a break or pause request; input that brings neither (a terminal's answer, a
  // lone modifier) does not end the wait. At the end of a redirected input with no key
  // left this is the normal end.
  Key pollKey(WaitNs wait = 0);
  // The terminal's milliseconds clock, which only goes forward: how long a wait lasted.
  long long nowMs() { return port_.monotonicMs(); }
  // As pollKey, but waits for a key (no step checks: used by the last key of a stop); at
  // the end of a redirected input it is Enter.
  Key waitKey();
  // Drops every key typed ahead, those still held by the port as the start of a sequence too.
  void discardKeys();

  bool keyWaiting();                   // collects input without waiting
  Key peekKey() const;                 // the oldest key; only when keyWaiting()
  Key takeKey();                       // removes and returns the oldest key
  bool inputEnded() const;             // redirected input ended and no key is left
  bool keysAreBytes() const { return port_.keysAreBytes(); }
  void waitForInput(WaitNs timeout);   // flushes, then waits for input or a signal
  // Takes what the terminal has sent, whether or not keys are waiting (keyWaiting looks
  // only when none is).
  void collectInput(WaitNs timeout) { collectInput(timeout, kMaxWaitingKeys); }
  // The same, taking `most` bytes of the terminal's input at most.
  void collectInput(WaitNs timeout, std::size_t most);
  void pauseMs(int ms);                // flushes, then pauses

  // While on, the terminal's suspend key is a key like any other (the line editor's Ctrl+Z
  // is the character 26); while off, the default, and in a pause, it stops the program as
  // it arrives, in typing order, and never enters the queue.
  void typeSuspendKey(bool on) { suspendKeyTyped_ = on; }
  // A stop has begun: from now on a lost terminal no longer ends the run by itself, and
  // the port knows that what changes on screen is the stop's report.
  void beginStop() {
    stopping_ = true;
    port_.reportBegins(screen_.model());
  }

  // The break and pause requests, each true once for each request made, and the pause they
  // ask for: it holds until a key press other than a modifier or lock, which is used up.
  bool takeBreak() { return std::exchange(breakRequest_, false); }
  bool takePause() { return std::exchange(pauseRequest_, false); }
  void holdPause();
  bool paused() const { return paused_; }

 private:
  // Goes on waiting for a key, or a break or pause request, until `untilMs` of the
  // port's clock.
  void waitOn(long long untilMs);
  void handleEvent(const KeyEvent& event);

  TerminalPort& port_;
  ScreenOutput& screen_;
  std::vector<KeyEvent> events_;
  std::deque<Key> queue_;
  unsigned passesOnQueue_ = 0;  // passes that found a key waiting
  bool breakRequest_ = false;
  bool pauseRequest_ = false;
  bool paused_ = false;
  bool ended_ = false;
  bool stopping_ = false;
  bool suspendKeyTyped_ = false;
};

}  // namespace rug
