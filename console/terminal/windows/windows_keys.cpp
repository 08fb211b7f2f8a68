// Choices worth knowing:
// - Keys without a character go by their virtual-key code, so the pad's cursor keys (Num
//   Lock off) give the codes of the separate ones, as on the PC keyboard; with Num Lock on
//   the pad types its digits.
// - Ctrl+Pause and Ctrl+Scroll Lock are the break, Pause the pause; Ctrl+Num Lock is the
//   pause too, and keeps a pause going, as the key decoder has it. Pause with Ctrl can only
//   be Ctrl+Num Lock (Ctrl+Pause is reported as Cancel), so it counts as that.
// - Ctrl+Alt+P and Ctrl+Alt+B, the decoder's fallback pause and break, are kept where they
//   type no character (Ctrl+Alt is AltGr on many layouts, which types one).
// - Esc, Enter, Backspace and Tab give their character even from a record that carries none.
#include "console/terminal/windows/windows_keys.hpp"

#include "core/key_codes.hpp"
#include "core/text.hpp"

namespace rug {

namespace {

namespace ck = console_key;

// The keys without a character that the table has, by virtual-key code.
bool namedKey(std::uint16_t vk, NamedKey& key) {
  switch (vk) {
    case ck::kVkUp: key = NamedKey::Up; return true;
    case ck::kVkDown: key = NamedKey::Down; return true;
    case ck::kVkRight: key = NamedKey::Right; return true;
    case ck::kVkLeft: key = NamedKey::Left; return true;
    case ck::kVkHome: key = NamedKey::Home; return true;
    case ck::kVkEnd: key = NamedKey::End; return true;
    case ck::kVkInsert: key = NamedKey::Insert; return true;
    case ck::kVkDelete: key = NamedKey::Delete; return true;
    case ck::kVkPageUp: key = NamedKey::PageUp; return true;
    case ck::kVkPageDown: key = NamedKey::PageDown; return true;
    case ck::kVkClear: key = NamedKey::Begin; return true;
    default: break;
  }
  if (vk >= ck::kVkF1 && vk <= ck::kVkF12) {
    key = static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (vk - ck::kVkF1));
    return true;
  }
  return false;
}

// Shift, Ctrl, Alt and the three locks pressed alone: no key text, and a pause goes on.
bool modifierAlone(std::uint16_t vk) {
  return vk == ck::kVkShift || vk == ck::kVkControl || vk == ck::kVkMenu ||
         vk == ck::kVkCapsLock || vk == ck::kVkNumLock || vk == ck::kVkScrollLock ||
         (vk >= ck::kVkLeftShift && vk <= ck::kVkRightAlt);
}

// The character of the keys that have one whatever the layout, for a record without it.
char32_t fixedCharacter(std::uint16_t vk) {
  switch (vk) {
    case ck::kVkEscape: return key::kEsc;
    case ck::kVkReturn: return key::kEnter;
    case ck::kVkBack: return key::kBackspace;
    case ck::kVkTab: return key::kTab;
    default: return 0;
  }
}

// The event of a key pressed, `ch` the character of its record (0 for none).
KeyEvent pressed(const ConsoleKeyRecord& record, char32_t ch) {
  const std::uint16_t vk = record.virtualKeyCode;
  const std::uint32_t state = record.controlKeyState;
  const bool shift = (state & ck::kShift) != 0;
  const bool ctrl = (state & (ck::kLeftCtrl | ck::kRightCtrl)) != 0;
  const bool alt = (state & (ck::kLeftAlt | ck::kRightAlt)) != 0;

  if (vk == ck::kVkCancel || (vk == ck::kVkScrollLock && ctrl)) return breakKey();
  if (vk == ck::kVkPause) return pauseKey(ctrl);
  if (vk == ck::kVkNumLock && ctrl) return pauseKey(true);
  if (modifierAlone(vk)) return silent(true);
  NamedKey named{};
  if (namedKey(vk, named)) return namedKeyEvent(named, {.shift = shift, .alt = alt, .ctrl = ctrl});
  if (vk == ck::kVkPrintScreen) {
    return ctrl && !alt && !shift ? extKey(extkey::kCtrlPrintScreen) : silent();
  }
  if (ch == 0) ch = fixedCharacter(vk);
  if (ctrl && alt && ch < 0x20) {
    if (vk == 'P') return pauseKey();
    if (vk == 'B') return breakKey();
  }
  if (ctrl && !alt && (ch == ' ' || (ch == 0 && vk == '2') || (ch == 0 && vk == ck::kVkSpace))) {
    return extKey(extkey::kCtrl2);  // Ctrl+2 and Ctrl+Space: the null character
  }
  if (ch == 0) return silent();
  if (alt && !ctrl) return altCharEvent(ch);
  if (ch == key::kTab && shift) return extKey(extkey::kShiftTab);
  if (ch < 0x20 || ch == 0x7F) return charKey(ch);
  return typedCharEvent(ch);
}

bool isHighHalf(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowHalf(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

char32_t ConsoleKeyTranslator::character(char16_t unit) {
  const char16_t high = highHalf_;
  highHalf_ = 0;
  if (isHighHalf(unit)) {
    highHalf_ = unit;
    return 0;
  }
  if (isLowHalf(unit)) {
    // A second half without its first gives no character.
    if (high == 0) return 0xFFFD;
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
           (static_cast<char32_t>(unit) - 0xDC00);
  }
  return unit;
}

void ConsoleKeyTranslator::translate(const ConsoleKeyRecord& record, std::vector<KeyEvent>& out) {
  if (!record.keyDown) {
    // Alt let go after digits on the pad: the character they composed.
    if (record.virtualKeyCode == ck::kVkMenu && record.unicodeChar != 0) {
      const char32_t ch = character(record.unicodeChar);
      if (ch != 0) out.push_back(typedCharEvent(ch));
    }
    return;
  }
  const char32_t ch = character(record.unicodeChar);
  if (ch == 0 && highHalf_ != 0) return;  // the first half of a character: wait for the rest
  const KeyEvent event = pressed(record, ch);
  const int repeats = record.repeatCount > 0 ? record.repeatCount : 1;
  for (int i = 0; i < repeats; ++i) out.push_back(event);
}

}  // namespace rug
