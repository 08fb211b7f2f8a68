// The program's one path to the screen and the keyboard: the screen model, the queue of
// typed keys and the break and pause requests, over a terminal port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.hpp"
#include "console/screen_model.hpp"
#include "console/step_check.hpp"
#include "console/terminal/terminal_port.hpp"
#include "console/text.hpp"

namespace rug {

class TextConsole {
 public:
  // Keys waiting at most: with this many the terminal is no longer read until the program
  // takes some (the terminal holds the rest and the sender waits); no key is dropped.
  static constexpr std::size_t kMaxWaitingKeys = std::size_t{1} << 20;

  explicit TextConsole(TerminalPort& port);
  // A console whose screen starts as `start` (for tests that look for cells left alone).
  TextConsole(TerminalPort& port, const ScreenModel& start);

  // What the screen holds, and the requests waiting for the next step check.
  const ScreenModel& screen() const { return screen_; }
  const StopFlags& stopRequests() const { return stops_; }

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
  void sendEntry(std::string_view line);
  // The entry as it stands and its cursor, for a terminal that echoes text as it is typed.
  void echoEntry(std::string_view line, std::size_t cursor);

  // The oldest key typed ahead, or the empty text. Marks the end of a loop pass. With
  // no key waiting it looks for one for at most `wait` (0: only looks), returning as
  // soon as one comes, or a break or pause request; input that brings neither (a
  // terminal's answer, a lone modifier) does not end the wait. At the end of a redirected
  // input with no key left this is the normal end.
  Text pollKey(WaitNs wait = 0);
  // As pollKey, but waits for a key (no step checks: used by the last key of a stop).
  Text waitKey();
  // Drops every key typed ahead, those still held by the port as the start of a sequence too.
  void discardKeys();

  // Services of the number entry and the stops.
  bool keyWaiting();                   // collects input without waiting
  Text peekKey() const;                // the oldest key; only when keyWaiting()
  Text takeKey();                      // removes and returns the oldest key
  bool inputEnded() const;             // redirected input ended and no key is left
  bool keysAreBytes() const { return port_.keysAreBytes(); }
  void flush(bool passEnd = false);    // brings the terminal up to date
  void waitForInput(WaitNs timeout);   // flushes, then waits for input or a signal
  void collectInput(WaitNs timeout);   // takes the keys the terminal has sent
  void pauseMs(int ms);
  // A stop has begun: from now on a lost terminal no longer ends the run by itself.
  void beginStop() { stopping_ = true; }
  // While on, the terminal's suspend key is a key like any other (the line editor's Ctrl+Z
  // is the character 26); while off, the default, and in a pause, it stops the program as it
  // arrives, in typing order, and never enters the queue.
  void typeSuspendKey(bool on) { suspendKeyTyped_ = on; }

 private:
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
  friend void stepCheck(TextConsole& console);  // acts on the requests

  TerminalPort& port_;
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

}  // namespace rug
