// The Windows console's key records turned into the key events the key decoder gives for
// the same keys. Pure, so that it builds and is tested on every system: the port copies each
// record of the console into the plain record below.
#pragma once

#include <cstdint>
#include <vector>

#include "console/terminal/key_decoder.hpp"

namespace rug {

// The fields of a key record as the console reports them.
struct ConsoleKeyRecord {
  bool keyDown = false;
  std::uint16_t repeatCount = 1;
  std::uint16_t virtualKeyCode = 0;
  char16_t unicodeChar = 0;  // one UTF-16 unit: a character beyond 0xFFFF takes two records
  std::uint32_t controlKeyState = 0;
};

// The bits of the control-key state, and the virtual-key codes the translation names.
namespace console_key {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kNumLockOn = 0x0020;
inline constexpr std::uint32_t kCapsLockOn = 0x0080;
inline constexpr std::uint32_t kEnhanced = 0x0100;

inline constexpr std::uint16_t kVkCancel = 0x03;  // Ctrl+Pause (Break)
inline constexpr std::uint16_t kVkBack = 0x08;
inline constexpr std::uint16_t kVkTab = 0x09;
inline constexpr std::uint16_t kVkClear = 0x0C;  // the pad's 5 without Num Lock
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkShift = 0x10;
inline constexpr std::uint16_t kVkControl = 0x11;
inline constexpr std::uint16_t kVkMenu = 0x12;  // Alt
inline constexpr std::uint16_t kVkPause = 0x13;
inline constexpr std::uint16_t kVkCapsLock = 0x14;
inline constexpr std::uint16_t kVkEscape = 0x1B;
inline constexpr std::uint16_t kVkSpace = 0x20;
inline constexpr std::uint16_t kVkPageUp = 0x21;
inline constexpr std::uint16_t kVkPageDown = 0x22;
inline constexpr std::uint16_t kVkEnd = 0x23;
inline constexpr std::uint16_t kVkHome = 0x24;
inline constexpr std::uint16_t kVkLeft = 0x25;
inline constexpr std::uint16_t kVkUp = 0x26;
inline constexpr std::uint16_t kVkRight = 0x27;
inline constexpr std::uint16_t kVkDown = 0x28;
inline constexpr std::uint16_t kVkPrintScreen = 0x2C;
inline constexpr std::uint16_t kVkInsert = 0x2D;
inline constexpr std::uint16_t kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkF1 = 0x70;  // F1 to F12: 0x70 to 0x7B
inline constexpr std::uint16_t kVkF12 = 0x7B;
inline constexpr std::uint16_t kVkNumLock = 0x90;
inline constexpr std::uint16_t kVkScrollLock = 0x91;
inline constexpr std::uint16_t kVkLeftShift = 0xA0;  // left and right Shift, Ctrl, Alt: 0xA0 to 0xA5
inline constexpr std::uint16_t kVkRightAlt = 0xA5;
}  // namespace console_key

// Translates the records of one console, in the order read. It keeps the first half of a
// character that comes as two UTF-16 units until the second arrives.
class ConsoleKeyTranslator {
 public:
  // Appends the events of `record`: one per repeat for a key pressed; none for a key let
  // go, except the character composed by Alt and the numeric pad, which comes with the
  // release of Alt.
  void translate(const ConsoleKeyRecord& record, std::vector<KeyEvent>& out);

 private:
  // The character of the record, joining two halves; 0 for none, or while half of one waits.
  char32_t character(char16_t unit);

  char16_t highHalf_ = 0;
};

}  // namespace rug
