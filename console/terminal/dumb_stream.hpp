// What a terminal without cursor addressing (TERM=dumb, or no TERM) is sent: the printed
// text of a byte stream, plus what such a terminal can still do with carriage return,
// backspace and the bell. The entry is echoed as it is typed, moving back with BS; the
// bell rings; a redrawing loop's pass that changes only its last line rewrites that line in
// place, and a pass that changes more is written out anew no more often than one new line a
// second (a pass of three lines every three seconds). After a stop and `fg`, the shell's
// lines stand below it: the line the program was on is written again. Pure: the terminal
// layer writes what it returns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/terminal/screen_charset.hpp"

namespace rug {

// A loop's pass written out whole at most once this long for each of its lines; in between
// only its last line moves.
inline constexpr long long kDumbPassMs = 1000;
// The last line rewritten in place at most this often.
inline constexpr long long kDumbLineMs = 100;

class DumbStream {
 public:
  // `charset`: the terminal's character set; null: UTF-8.
  explicit DumbStream(const ScreenCharset* charset) : charset_(charset) {}

  // The text printed since the last call (line ends "\r\n", already in the terminal's
  // character set), `bells` bells, and whether it is one pass of a redrawing loop, at
  // `nowMs` on a clock that only goes forward. Returns the bytes to send.
  std::string present(std::string_view text, int bells, bool passEnd, long long nowMs);
  // The entry being edited as it stands (screen codes), its cursor before character
  // `cursor`. Its final text comes once more as printed text, which is not sent again.
  std::string echoEntry(std::string_view line, std::size_t cursor);
  // The end: the line end still held back after a loop's last line.
  std::string finish();
  // Continued after a stop, the cursor on a line of its own: the line on display again (a
  // loop's pass whole, or the printed line with the entry and its cursor).
  std::string redraw();

 private:
  void closeEntry(std::string_view& text, std::string& out);
  void closeLine(std::string& out);
  void noteSent(std::string_view text);
  void entryMoveTo(std::size_t place, std::string& out);
  std::string encoded(std::string_view codes) const;
  std::size_t cells(std::string_view bytes) const;

  const ScreenCharset* charset_;
  // A loop's pass on display: its lines but the last, and the last, where the cursor
  // stands at its end (its line end held back while `lineEndHeld_`).
  bool passShown_ = false;
  std::string passHead_;
  std::size_t passHeadLines_ = 0;  // the line ends in passHead_
  std::string passTail_;
  bool lineEndHeld_ = false;
  long long passAtMs_ = 0;
  long long tailAtMs_ = 0;
  // The entry on display after its prompt, and the terminal's cursor within it.
  bool entryShown_ = false;
  std::string entry_;
  std::size_t entryAt_ = 0;
  // The printed text since the last line end, outside a loop's pass and the entry.
  std::string line_;
};

}  // namespace rug
