// The Windows console's key records, as the console reports them, turned into key events.
#include "console/terminal/windows/windows_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/key_events.hpp"

namespace rug {
namespace {

using Kind = KeyEvent::Kind;
using Events = std::vector<KeyEvent>;
namespace ck = console_key;

using testing::B;
using testing::C;
using testing::P;
using testing::S;
using testing::X;

// The left-hand bits stand for the ordinary case; rows that care about the other side name it
// themselves, as "ctrl z, right ctrl" and "alt f12, right alt" do.
constexpr std::uint32_t kCtrl = ck::kLeftCtrl;
constexpr std::uint32_t kAlt = ck::kLeftAlt;
constexpr std::uint32_t kShift = ck::kShift;
// It shares its Ctrl bit with kCtrl and differs from kCtrl | kAlt only in which Alt is down. The
// table holds both: 'Q' carrying '@' under kAltGr must give the plain '@', while 'P' with no
// character under kCtrl | kAlt must give the fallback pause.
constexpr std::uint32_t kAltGr = ck::kRightAlt | ck::kLeftCtrl;  // as Windows reports AltGr

// A key pressed once.
ConsoleKeyRecord down(std::uint16_t vk, char16_t ch, std::uint32_t state = 0) {
  // The initialiser is positional, so it depends on the field order of ConsoleKeyRecord: pressed,
  // a repeat count of 1, then the three arguments. Tests for releases and repeats start from this
  // record and overwrite one field.
  return {true, 1, vk, ch, state};
}

// One translator serves all the records of a call, so a half character waiting for its partner
// carries over from one record to the next. Each call starts with a new translator, so nothing
// leaks between cases.
Events translate(const std::vector<ConsoleKeyRecord>& records) {
  ConsoleKeyTranslator translator;
  Events out;
  // Events are appended to out, and a record may add none, one or several, so positions in out
  // need not match positions in records.
  for (const ConsoleKeyRecord& r : records) translator.translate(r, out);
  return out;
}

struct Case {
  const char* name;
  ConsoleKeyRecord record;
  // A row can expect one event only; records that give none or several have tests of their own
  // below.
  KeyEvent want;
};

TEST(WindowsKeys, OneRecordGivesTheDecodersKey) {
  // The key code and the character are given separately, because either may decide: "caps lock
  // letter" has no Shift and follows its character, while "esc without its character" has only its
  // key. The function keys are not one run of codes: F1 to F10 go from 59 to 68, but F11 jumps to
  // 133. Shift is ignored beside Alt on a letter, yet Ctrl with Shift on F1 has no code and gives
  // S().
  const Case cases[] = {
      {"letter", down('M', u'm'), C('m')},
      {"capital", down('M', u'M', kShift), C('M')},
      {"caps lock letter", down('A', u'A', ck::kCapsLockOn), C('A')},
      {"digit", down('7', u'7'), C('7')},
      {"pad digit, num lock on", down(0x67, u'7', ck::kNumLockOn), C('7')},
      {"enter", down(ck::kVkReturn, u'\r'), C(13)},
      {"pad enter", down(ck::kVkReturn, u'\r', ck::kEnhanced), C(13)},
      {"ctrl enter", down(ck::kVkReturn, u'\n', kCtrl), C(10)},
      {"esc", down(ck::kVkEscape, 27), C(27)},
      {"esc without its character", down(ck::kVkEscape, 0), C(27)},
      {"backspace", down(ck::kVkBack, 8), C(8)},
      {"ctrl backspace", down(ck::kVkBack, 0x7F, kCtrl), C(127)},
      {"tab", down(ck::kVkTab, 9), C(9)},
      {"shift tab", down(ck::kVkTab, 9, kShift), X(15)},
      {"ctrl c", down('C', 3, kCtrl), C(3)},
      {"ctrl z, right ctrl", down('Z', 26, ck::kRightCtrl), C(26)},
      {"ctrl 2", down('2', 0, kCtrl), X(3)},
      {"ctrl space", down(ck::kVkSpace, u' ', kCtrl), X(3)},
      {"e acute", down(0xDE, u'\u00E9'), C(130)},
      {"no screen glyph", down(0, u'\u20AC'), S()},
      {"altgr types its character", down('Q', u'@', kAltGr), C('@')},
      {"up", down(ck::kVkUp, 0, ck::kEnhanced), X(72)},
      {"pad up, num lock off", down(ck::kVkUp, 0), X(72)},
      {"down", down(ck::kVkDown, 0, ck::kEnhanced), X(80)},
      {"left", down(ck::kVkLeft, 0, ck::kEnhanced), X(75)},
      {"right", down(ck::kVkRight, 0, ck::kEnhanced), X(77)},
      {"home", down(ck::kVkHome, 0, ck::kEnhanced), X(71)},
      {"end", down(ck::kVkEnd, 0, ck::kEnhanced), X(79)},
      {"page up", down(ck::kVkPageUp, 0, ck::kEnhanced), X(73)},
      {"page down", down(ck::kVkPageDown, 0, ck::kEnhanced), X(81)},
      {"delete", down(ck::kVkDelete, 0, ck::kEnhanced), X(83)},
      {"insert keeps a pause", down(ck::kVkInsert, 0, ck::kEnhanced), X(82, true)},
      {"shift insert keeps a pause", down(ck::kVkInsert, 0, kShift), S(true)},
      {"pad 5, num lock off", down(ck::kVkClear, 0), S()},
      {"ctrl left", down(ck::kVkLeft, 0, kCtrl | ck::kEnhanced), X(115)},
      {"ctrl right", down(ck::kVkRight, 0, kCtrl), X(116)},
      {"ctrl end", down(ck::kVkEnd, 0, kCtrl), X(117)},
      {"ctrl page down", down(ck::kVkPageDown, 0, kCtrl), X(118)},
      {"ctrl home", down(ck::kVkHome, 0, kCtrl), X(119)},
      {"ctrl page up", down(ck::kVkPageUp, 0, kCtrl), X(132)},
      {"ctrl up, not in the table", down(ck::kVkUp, 0, kCtrl), S()},
      {"f1", down(ck::kVkF1, 0), X(59)},
      {"f10", down(0x79, 0), X(68)},
      {"f11", down(0x7A, 0), X(133)},
      {"f12", down(ck::kVkF12, 0), X(134)},
      {"shift f1", down(ck::kVkF1, 0, kShift), X(84)},
      {"ctrl f10", down(0x79, 0, kCtrl), X(103)},
      {"alt f1", down(ck::kVkF1, 0, kAlt), X(104)},
      {"shift f12", down(ck::kVkF12, 0, kShift), X(136)},
      {"ctrl f11", down(0x7A, 0, kCtrl), X(137)},
      {"alt f12, right alt", down(ck::kVkF12, 0, ck::kRightAlt), X(140)},
      {"ctrl shift f1", down(ck::kVkF1, 0, kCtrl | kShift), S()},
      {"alt q", down('Q', u'q', kAlt), X(16)},
      {"alt shift l", down('L', u'L', kAlt | kShift), X(38)},
      {"alt m", down('M', u'm', kAlt), X(50)},
      {"alt 1", down('1', u'1', kAlt), X(120)},
      {"alt 0", down('0', u'0', kAlt), X(129)},
      {"alt minus", down(0xBD, u'-', kAlt), X(130)},
      {"alt equals", down(0xBB, u'=', kAlt), X(131)},
      {"alt comma, not in the table", down(0xBC, u',', kAlt), S()},
      {"ctrl print screen", down(ck::kVkPrintScreen, 0, kCtrl), X(114)},
      {"print screen", down(ck::kVkPrintScreen, 0), S()},
      {"shift alone", down(ck::kVkShift, 0, kShift), S(true)},
      {"ctrl alone", down(ck::kVkControl, 0, kCtrl), S(true)},
      {"alt alone", down(ck::kVkMenu, 0, kAlt), S(true)},
      {"caps lock", down(ck::kVkCapsLock, 0), S(true)},
      {"num lock", down(ck::kVkNumLock, 0, ck::kEnhanced), S(true)},
      {"scroll lock", down(ck::kVkScrollLock, 0), S(true)},
      {"windows key ends a pause", down(0x5B, 0, ck::kEnhanced), S()},
      {"pause", down(ck::kVkPause, 0), P()},
      {"ctrl num lock", down(ck::kVkNumLock, 0, kCtrl | ck::kEnhanced), P(true)},
      {"ctrl num lock as pause with ctrl", down(ck::kVkPause, 0, kCtrl), P(true)},
      {"ctrl pause is break", down(ck::kVkCancel, 3, kCtrl | ck::kEnhanced), B()},
      {"ctrl scroll lock", down(ck::kVkScrollLock, 0, kCtrl), B()},
      {"ctrl alt p, the fallback pause", down('P', 0, kCtrl | kAlt), P()},
      {"ctrl alt b, the fallback break", down('B', 0, kCtrl | kAlt), B()},
  };
  for (const Case& c : cases) {
    // Comparing whole lists also catches an extra event after the right one. A failed row is
    // reported by name and the loop goes on to the next.
    EXPECT_EQ(translate({c.record}), Events{c.want}) << c.name;
  }
}

TEST(WindowsKeys, ReleasesGiveNothingButAnAltComposedCharacter) {
  // The character stays in the record on purpose: a release that carries one must still give
  // nothing when the key is not Alt.
  ConsoleKeyRecord up = down('M', u'm');
  up.keyDown = false;
  EXPECT_EQ(translate({up}), Events{});
  // Alt held, 1 3 0 on the pad, Alt let go: the release carries the character.
  ConsoleKeyRecord altUp = down(ck::kVkMenu, u'\u00E9');
  altUp.keyDown = false;
  // Codes 0x61, 0x63 and 0x60 are the pad's 1, 3 and 0. Alt's press gives S(true), each digit
  // gives S(), and only the release adds C(130), the same result as the "e acute" row: five
  // records, five events. The expected list is in parentheses because the macro would otherwise
  // split it at its commas.
  EXPECT_EQ(translate({down(ck::kVkMenu, 0, kAlt), down(0x61, 0, kAlt),
                       down(0x63, 0, kAlt), down(0x60, 0, kAlt), altUp}),
            (Events{S(true), S(), S(), S(), C(130)}));
  // An Alt released with character 0 composed nothing, so it must add no event; otherwise letting
  // go of Alt after any shortcut would count as another key.
  ConsoleKeyRecord plainAltUp = down(ck::kVkMenu, 0);
  plainAltUp.keyDown = false;
  EXPECT_EQ(translate({plainAltUp}), Events{});
}

TEST(WindowsKeys, RepeatCountRepeatsTheKey) {
  ConsoleKeyRecord held = down(ck::kVkRight, 0, ck::kEnhanced);
  // A held key may arrive as one record with a count, so a count of 3 must give three equal
  // events, not one.
  held.repeatCount = 3;
  EXPECT_EQ(translate({held}), (Events{X(77), X(77), X(77)}));
  held.repeatCount = 0;  // never reported, but still one press
  EXPECT_EQ(translate({held}), Events{X(77)});
}

// The halves arrive as two records with key code 0, so only their characters count. For 0xD83D and
// 0xDE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The first half gives no event by
// itself and must be remembered until the next record, which is why both go through a single
// translate call.
TEST(WindowsKeys, SurrogatePairsMakeOneCharacter) {
  // U+00E9 by its two halves cannot happen; a character beyond 0xFFFF (U+1F600) can, and
  // has no screen glyph: one Silent press, not two.
  EXPECT_EQ(translate({down(0, 0xD83D), down(0, 0xDE00)}), Events{S()});
  // A first half followed by another key: the half is dropped, the key comes through.
  EXPECT_EQ(translate({down(0, 0xD83D), down('A', u'a')}), Events{C('a')});
  // A second half alone gives no character.
  EXPECT_EQ(translate({down(0, 0xDE00), down('A', u'a')}), (Events{S(), C('a')}));
}

}  // namespace
}  // namespace rug
