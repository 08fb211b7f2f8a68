// A terminal screen emulated by libvterm: fed the bytes a program writes, it shows what a
// terminal would show (text, colours, cursor, bells) and answers the program's queries.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace rug::e2e {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb rgb(std::uint32_t hex);  // rgb(0x55FF55)
std::ostream& operator<<(std::ostream& out, const Rgb& colour);

struct Cell {
  std::string text;  // the character as UTF-8; a blank for an empty cell, empty for the
                     // right half of a wide glyph
  Rgb fg;
  Rgb bg;
  int palette = -1;  // the foreground's palette entry, for an indexed colour
  bool bold = false;
};

struct CursorState {
  int row = 1;  // 1-based
  int col = 1;  // 1-based
  bool visible = true;
  int shape = 0;  // the emulator's shape number: 1 block, 2 underline, 3 bar
  bool blink = false;
};

// A code point as UTF-8.
std::string utf8(std::uint32_t code);

class EmulatedScreen {
 public:
  EmulatedScreen(int rows, int cols);
  ~EmulatedScreen();
  EmulatedScreen(const EmulatedScreen&) = delete;
  EmulatedScreen& operator=(const EmulatedScreen&) = delete;

  // Where the emulator's answers (device attributes and the like) are written: to `fd`,
  // waiting up to `patienceMs` while it is full, or in a single write when `patienceMs` is
  // 0. What cannot be written is dropped, as is everything while `fd` is -1.
  void answerTo(int fd, int patienceMs = 1000);
  // With `gapMs` above 0, each answer goes in two halves, the second `gapMs` after the
  // first, as a link between terminal and program may split it.
  void splitAnswers(int gapMs);

  // The terminal's own colours, where no colour is set (a light theme, say).
  void setDefaultColours(Rgb fg, Rgb bg);

  void feed(std::string_view bytes);
  void resize(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  std::string rowText(int row) const;  // 1-based, trailing blanks trimmed
  Cell cell(int row, int col) const;   // 1-based; a blank outside the screen
  CursorState cursor() const;
  int bells() const { return bells_; }
  std::string dump() const;  // the whole screen with row numbers, for failure messages

 private:
  friend struct EmulatedScreenCallbacks;  // libvterm's callbacks, in the source file

  int rows_;
  int cols_;
  int answerFd_ = -1;
  int patienceMs_ = 0;
  int splitGapMs_ = 0;
  int bells_ = 0;
  bool cursorVisible_ = true;
  int cursorShape_ = 0;
  bool cursorBlink_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace rug::e2e
