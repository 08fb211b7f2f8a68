// What the console needs of a terminal: show the screen model, ring the bell and hand
// over the keys typed, as key events. The real terminal layer, the browser's and the tests'
// fake terminals serve it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.hpp"
#include "console/terminal/screen_charset.hpp"
#include "core/screen_model.hpp"

namespace rug {

// How long a wait for input may last, in nanoseconds: 0 only looks, a negative value
// (kNoLimit) waits as long as it takes.
using WaitNs = long long;
inline constexpr WaitNs kNoLimit = -1;
inline constexpr WaitNs kNsPerMs = 1'000'000;

// A wait in the whole milliseconds of a platform whose timers count them, rounded up so
// that a wait for the clock's next step never ends before it; kNoLimit stays kNoLimit.
inline constexpr WaitNs wholeMilliseconds(WaitNs timeout) {
  return timeout < 0 ? kNoLimit : (timeout + kNsPerMs - 1) / kNsPerMs;
}

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  // Brings what the user sees up to date with `model` and sounds `bells` bells.
  // `text` is everything printed since the last call, line ends as "\r\n", for an
  // output that is a plain byte stream; `passEnd` marks the end of one pass of a
  // redrawing loop, whose text a byte stream leaves out when it repeats the last pass.
  virtual void present(const ScreenModel& model, std::string_view text, int bells,
                       bool passEnd) = 0;

  // Waits at most `timeout` for keys, returning early on a signal, and appends the key
  // events that have arrived, taking about `room` bytes of input at most (0: none; the
  // terminal keeps the rest and the sender waits). Returns true once the input has ended.
  virtual bool readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) = 0;

  // The keys still held in the port, whose bytes have come but not all of them (a lone ESC
  // that waits for the rest of a sequence), are dropped whenever they complete: with the
  // keys already handed over, they are being discarded.
  virtual void dropHeldKeys() = 0;

  // The output is a plain byte stream that wants the printed text, not the screen.
  virtual bool wantsText() const = 0;

  // The entry being edited as it stands (screen codes), its cursor before character
  // `cursor`: a terminal that wants text but can move back (a dumb one) echoes it as typed.
  // The entry's final text still comes as printed text.
  virtual void echoEntry(std::string_view line, std::size_t cursor) {
    (void)line;
    (void)cursor;
  }

  // The input is not a terminal: every byte is one key, a line feed is an Enter.
  virtual bool keysAreBytes() const = 0;

  // The character set of a byte stream's text.
  virtual const ScreenCharset& charset() const {
    static const ScreenCharset utf8;
    return utf8;
  }

  // True once for each interrupt signal (a break request from outside).
  virtual bool takeInterrupt() = 0;

  // The terminal's suspend key as the character code a key read gives for it, or -1 where
  // there is none (its own signal keys are off, so that Ctrl+C arrives as a key), and the
  // stop that key makes: returns once the program goes on (`fg`).
  virtual int suspendKey() const { return -1; }
  virtual void suspend() {}

  // A stop begins its report on `model` as it stands: what changes from here on is the
  // report, which a terminal too small for the screen shows all the same.
  virtual void reportBegins(const ScreenModel& model) { (void)model; }

  // A milliseconds clock that only goes forward, and a plain pause.
  virtual long long monotonicMs() = 0;
  virtual void sleepMs(int ms) = 0;
};

}  // namespace rug
