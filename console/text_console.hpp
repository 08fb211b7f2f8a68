// The program's one path to the screen and the keyboard: the screen model, the queue of
// typed keys and the break and pause requests, over a terminal port; the flow, the line
// editor and the stops each see it through a view of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.hpp"
#include "core/screen_model.hpp"
#include "console/step_check.hpp"
#include "console/terminal/terminal_port.hpp"
#include "core/text.hpp"

namespace rug {

class ConsoleEntry;
class ConsoleStop;

// The console as the flow and its screens see it: drawing and the keys of a loop. The line
// editor and the stops see it through their own views, entry() and stop().
class TextConsole {
 public:
  // Keys waiting at most: with this many the terminal is no longer read until the program
  // takes some (the terminal holds the rest and the sender waits); no key is dropped.
  static constexpr std::size_t kMaxWaitingKeys = std::size_t{1} << 20;

  explicit TextConsole(TerminalPort& port);
  // A console whose screen starts as `start` (for tests that look for cells left alone).
  TextConsole(TerminalPort& port, const ScreenModel& start);

  // What the screen holds.
  const ScreenModel& screen() const { return screen_; }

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

  // The oldest key typed ahead, or the empty text. Marks the end of a loop pass. With
  // no key waiting it looks for one for at most `wait` (0: only looks), returning as
  // soon as one comes, or a break or pause request; input that brings neither (a
  // terminal's answer, a lone modifier) does not end the wait. At the end of a redirected
  // input with no key left this is the normal end.
  Text pollKey(WaitNs wait = 0);
  // The terminal's milliseconds clock, which only goes forward: how long a wait lasted.
  long long nowMs() { return port_.monotonicMs(); }

  // The line editor's view and the stops' view.
  ConsoleEntry entry();
  ConsoleStop stop();

 private:
  friend class ConsoleEntry;
  friend class ConsoleStop;

  // The line editor's echo, drawn on the screen only: an output that is a plain stream
  // gets the entry once, as it finally stands, through sendEntry. echoAt moves the cursor
  // and writes `text` there; scrollWindow scrolls the text window up by `lines` rows.
  void echoAt(int row, int col, std::string_view text = {});
  void scrollWindow(int lines);
  // The entry as it stands and its cursor, for a terminal that echoes text as it is typed.
  void echoEntry(std::string_view line, std::size_t cursor);
  // As pollKey, but waits for a key (no step checks: used by the last key of a stop).
  Text waitKey();
  // Drops every key typed ahead, those still held by the port as the start of a sequence too.
  void discardKeys();
  bool keyWaiting();                   // collects input without waiting
  Text peekKey() const;                // the oldest key; only when keyWaiting()
  Text takeKey();                      // removes and returns the oldest key
  bool inputEnded() const;             // redirected input ended and no key is left
  void flush(bool passEnd = false);    // brings the terminal up to date
  void waitForInput(WaitNs timeout);   // flushes, then waits for input or a signal
  void collectInput(WaitNs timeout);   // takes the keys the terminal has sent
  void pauseMs(int ms);

  // A waiting key in two bytes: a character and 0, or 0 and an extended key code (the
  // character 0 alone is 0 and 0, since no extended key has code 0).
  struct WaitingKey {
    std::uint8_t first;
    std::uint8_t second;
  };
  // Goes on waiting for a key, or a break or pause request, until `untilMs` of the
  // port's clock.
  void waitOn(long long untilMs);
  void handleEvent(const KeyEvent& event);
  void pushKey(const Text& key);
  static Text keyText(WaitingKey key);
  void sendText(std::string_view text);

  TerminalPort& port_;
  const bool wantsText_;  // the port's output is a byte stream (it stays so for the run)
  const ScreenCharset& charset_;  // the character set of that stream's text, the port's own
  ScreenModel screen_;
  StopFlags stops_;
  std::vector<KeyEvent> events_;
  std::deque<WaitingKey> queue_;
  std::string pendingText_;
  int pendingBells_ = 0;
  unsigned passesOnQueue_ = 0;  // passes that found a key waiting
  bool ended_ = false;
  bool stopping_ = false;
  bool suspendKeyTyped_ = false;
};

// What the line editor uses: the echo of the entry, the cursor, the bell and the soft-key
// line, and the keys one by one. A console is seen through it wherever one is asked for.
class ConsoleEntry {
 public:
  ConsoleEntry(TextConsole& console) : c_(console) {}

  const ScreenModel& screen() const { return c_.screen(); }
  void showCursor(bool insertMode) { c_.showCursor(insertMode); }
  void hideCursor() { c_.hideCursor(); }
  void ringBell() { c_.ringBell(); }
  void setSoftKeyLine(bool on) { c_.setSoftKeyLine(on); }
  void echoAt(int row, int col, std::string_view text = {}) { c_.echoAt(row, col, text); }
  void scrollWindow(int lines) { c_.scrollWindow(lines); }
  void sendEntry(std::string_view line) { c_.sendText(line); }
  void echoEntry(std::string_view line, std::size_t cursor) { c_.echoEntry(line, cursor); }

  bool keyWaiting() { return c_.keyWaiting(); }
  Text peekKey() const { return c_.peekKey(); }
  Text takeKey() { return c_.takeKey(); }
  bool inputEnded() const { return c_.inputEnded(); }
  bool keysAreBytes() const { return c_.port_.keysAreBytes(); }
  void waitForInput(WaitNs timeout) { c_.waitForInput(timeout); }
  // Takes what the terminal has sent, whether or not keys are waiting (keyWaiting looks
  // only when none is).
  void collectInput(WaitNs timeout) { c_.collectInput(timeout); }
  // While on, the terminal's suspend key is a key like any other (the line editor's Ctrl+Z
  // is the character 26); while off, the default, and in a pause, it stops the program as
  // it arrives, in typing order, and never enters the queue.
  void typeSuspendKey(bool on) { c_.suspendKeyTyped_ = on; }
  // The step check between two keys of the entry.
  void stepCheck();

 private:
  TextConsole& c_;
};

// What the stops use: the break and pause requests, the report and the last key wait.
// A console is seen through it wherever one is asked for.
class ConsoleStop {
 public:
  ConsoleStop(TextConsole& console) : c_(console) {}

  // The requests waiting for the next step check, which acts on them.
  StopFlags& requests() { return c_.stops_; }
  // A stop has begun: from now on a lost terminal no longer ends the run by itself.
  void beginStop() { c_.stopping_ = true; }
  void printText(std::string_view text) { c_.printText(text); }
  void endLine() { c_.endLine(); }
  void discardKeys() { c_.discardKeys(); }
  Text waitKey() { return c_.waitKey(); }
  void pauseMs(int ms) { c_.pauseMs(ms); }
  void flush() { c_.flush(); }
  void waitForInput(WaitNs timeout) { c_.waitForInput(timeout); }
  bool inputEnded() const { return c_.inputEnded(); }

 private:
  TextConsole& c_;
};

inline ConsoleEntry TextConsole::entry() { return ConsoleEntry(*this); }
inline ConsoleStop TextConsole::stop() { return ConsoleStop(*this); }
inline void ConsoleEntry::stepCheck() { rug::stepCheck(ConsoleStop(c_)); }

}  // namespace rug
