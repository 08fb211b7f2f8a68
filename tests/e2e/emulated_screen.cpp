/*
 * Wraps a libvterm terminal as a 1-based screen that tests can read. Bytes given to feed are
 * parsed at once, and while that call runs libvterm calls back with bells, cursor properties and
 * answers to queries; these change the object's fields or go out to the descriptor set by
 * answerTo. Reading a cell, a row or the cursor asks libvterm for its present state, so a result
 * holds only until the next feed or resize. The callbacks hold a plain pointer to the object,
 * which must therefore stay where it was built.
 */
#include "tests/e2e/emulated_screen.hpp"

#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "tests/e2e/pty_harness.hpp"

namespace rug::e2e {

struct EmulatedScreenCallbacks {
  static EmulatedScreen& of(void* user) { return *static_cast<EmulatedScreen*>(user); }

  static int bell(void* user) {
    ++of(user).bells_;
    return 1;
  }

  // libvterm keeps a property's new value only when this returns non-zero, so the properties not
  // recorded here are accepted too.
  static int termProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) of(user).cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) of(user).cursorShape_ = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) of(user).cursorBlink_ = value->boolean != 0;
    return 1;
  }

  static void output(const char* bytes, std::size_t length, void* user) {
    const EmulatedScreen& screen = of(user);
    if (screen.answerFd_ < 0) return;
    // An answer of 7 bytes goes as 3 and then 4; one under 4 bytes goes whole. The pause happens
    // inside feed, which returns only after the second half.
    if (screen.splitGapMs_ > 0 && length >= 4) {
      const std::size_t half = length / 2;
      answer(screen, bytes, half);
      sleepMs(screen.splitGapMs_);
      answer(screen, bytes + half, length - half);
      return;
    }
    answer(screen, bytes, length);
  }

  static void answer(const EmulatedScreen& screen, const char* bytes, std::size_t length) {
    // A single write with its result ignored: what a full descriptor does not take is dropped.
    if (screen.patienceMs_ <= 0) {
      (void)!::write(screen.answerFd_, bytes, length);
      return;
    }
    // No exception may leave this function, since the frames above it are libvterm's C code.
    try {
      writeAll(screen.answerFd_, std::string_view(bytes, length), screen.patienceMs_);
    } catch (const std::exception&) {
      // The program has gone; nobody is listening any more.
    }
  }

  static VTermScreenCallbacks make() {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = termProp;
    callbacks.bell = bell;
    return callbacks;
  }
};

namespace {

// libvterm stores the pointer to this table and not a copy, so the table has to outlive every
// screen.
const VTermScreenCallbacks kScreenCallbacks = EmulatedScreenCallbacks::make();

}  // namespace

Rgb rgb(std::uint32_t hex) {
  return {static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
          static_cast<int>(hex & 0xFF)};
}

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
  // The masks hold each part to two digits, so six digits and the closing null fit in the 8 bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", colour.r & 0xFF, colour.g & 0xFF,
                colour.b & 0xFF);
  return out << text;
}

// The leading byte carries the length and the top bits, each later byte six more bits: 0x20AC
// takes the three-byte branch and gives E2 82 AC.
std::string utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

EmulatedScreen::EmulatedScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows_, cols_);
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, EmulatedScreenCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  // The callbacks are set before the reset, so that the cursor properties it sets already reach
  // this object's fields.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

// Frees the screen and the state as well, which belong to the VTerm.
EmulatedScreen::~EmulatedScreen() { vterm_free(vt_); }

// The descriptor stays the caller's: it is not closed here.
void EmulatedScreen::answerTo(int fd, int patienceMs) {
  answerFd_ = fd;
  patienceMs_ = patienceMs;
}

void EmulatedScreen::splitAnswers(int gapMs) { splitGapMs_ = gapMs; }

void EmulatedScreen::setDefaultColours(Rgb fg, Rgb bg) {
  VTermColor f{};
  VTermColor b{};
  vterm_color_rgb(&f, static_cast<uint8_t>(fg.r), static_cast<uint8_t>(fg.g),
                  static_cast<uint8_t>(fg.b));
  vterm_color_rgb(&b, static_cast<uint8_t>(bg.r), static_cast<uint8_t>(bg.g),
                  static_cast<uint8_t>(bg.b));
  vterm_state_set_default_colors(vterm_obtain_state(vt_), &f, &b);
  // A hard reset blanks the screen and brings it up in the new colours, so they are chosen before
  // any output that should stay is fed.
  vterm_screen_reset(screen_, 1);
}

void EmulatedScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// The size kept here bounds the check in cell and the loops of rowText and dump, so it must change
// together with libvterm's.
void EmulatedScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

Cell EmulatedScreen::cell(int row, int col) const {
  Cell out;
  VTermScreenCell raw{};
  if (row < 1 || col < 1 || row > rows_ || col > cols_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw)) {
    out.text = " ";
    return out;
  }
  if (raw.chars[0] == static_cast<std::uint32_t>(-1)) return out;  // right half of a wide glyph
  // A cell holds a base character and its combining marks, ended by 0 unless the array is full;
  // all of them are joined into one text.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) {
    if (raw.chars[i] == static_cast<std::uint32_t>(-1)) break;
    out.text += utf8(raw.chars[i]);
  }
  if (out.text.empty()) out.text = " ";
  // Read before the conversion below, which rewrites the colour in place as RGB and loses the
  // index.
  if (VTERM_COLOR_IS_INDEXED(&raw.fg)) out.palette = raw.fg.indexed.idx;
  vterm_screen_convert_color_to_rgb(screen_, &raw.fg);
  vterm_screen_convert_color_to_rgb(screen_, &raw.bg);
  out.fg = {raw.fg.rgb.red, raw.fg.rgb.green, raw.fg.rgb.blue};
  out.bg = {raw.bg.rgb.red, raw.bg.rgb.green, raw.bg.rgb.blue};
  out.bold = raw.attrs.bold != 0;
  return out;
}

std::string EmulatedScreen::rowText(int row) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) {
    const Cell c = cell(row, col);
    // The right half of a wide glyph counts as a blank, so the glyph is followed by a space in the
    // row's text.
    text += c.text.empty() ? std::string(" ") : c.text;
  }
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Only the position is asked of libvterm; visibility, shape and blink are the values last reported
// to termProp.
CursorState EmulatedScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1, cursorVisible_, cursorShape_, cursorBlink_};
}

std::string EmulatedScreen::dump() const {
  std::ostringstream out;
  out << "\n";
  for (int row = 1; row <= rows_; ++row) {
    out << std::setw(2) << row << "|" << rowText(row) << "\n";
  }
  const CursorState c = cursor();
  out << rows_ << "x" << cols_ << ", cursor " << c.row << "," << c.col
      << (c.visible ? " shown" : " hidden") << "\n";
  return out.str();
}

}  // namespace rug::e2e
