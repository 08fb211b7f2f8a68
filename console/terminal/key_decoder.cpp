// Key decoding: a byte-at-a-time state machine, so the keys that come out depend only on the
// bytes and never on how they were split into reads.
//
// Choices worth knowing:
// - Byte 0x7F (the usual Backspace) and 0x08 are both Backspace, 8. Only with the kitty protocol
//   on is 0x08 Ctrl+Backspace (127): Ctrl+H then arrives as CSI 104;5u, so a raw 0x08 can only be
//   Ctrl+Backspace. Elsewhere Ctrl+Backspace is reachable through CSI 127;5u only.
// - ESC followed by a byte that starts no sequence is Alt with that byte. ESC before a whole
//   CSI or SS3 sequence is Alt with its key: rxvt sends Alt+Left as ESC ESC [ D. ESC ESC before
//   anything else gives Esc, and the second ESC starts afresh.
// - flush(): a lone ESC is Esc, ESC O is Alt+O, ESC [ (Alt+[, not in the table) and every other
//   unfinished sequence is Silent.
// - An unknown or malformed CSI sequence is consumed up to its final byte and is Silent; a control
//   byte inside a sequence ends it as Silent and is then decoded on its own. A sequence longer
//   than kMaxSequence is skipped without being kept.
// - Characters outside ASCII become their screen code 128-255, or Silent when the screen has
//   no such glyph (or only the glyph of a control code, which would act as an editing key).
//   In an 8-bit set a lead byte waits like ESC: with its continuation bytes it is a UTF-8
//   character, cut short or flushed alone it is the set's character (see the header).
// - Under kitty's "report all keys" flag a shifted key other than a letter needs the alternate
//   keys or associated text flags to be known; without them it is Silent.
// - Pause events: the Pause key and the fallbacks have keepsPause false; Ctrl+Num Lock gives
//   Pause with keepsPause true, since while paused it must be consumed without resuming.
//   Replies have keepsPause true as well: they are no key presses.
// - Terminal strings: ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM) and ESC X (SOS), or
//   their C1 forms, open a string that ends at BEL, ESC \ or ST (0x9C, or U+009C) and gives
//   no event: terminals answer colour and version queries so. A 0x9C that continues a UTF-8
//   character ends nothing (a title with U+00DC is C3 9C). A DCS that answers a query of
//   the program's (DCS 0/1 + r ... and DCS 0/1 $ r ...) is a reply, as ESC P ... ESC \, when
//   it fits in kMaxSequence; so is an OSC colour answer (OSC 4 ; index ; rgb:...), as
//   ESC ] ... ESC \. ESC followed by anything but '\' breaks the string off and starts
//   afresh (right after the introducer, the introducer was an Alt key), but for a colour
//   answer, which that ESC ends (rxvt-unicode's terminator), the byte after it being
//   decoded on its own, as is a colour answer's ESC that the wait ends. A string has no
//   length limit: its bytes are not kept, and however long it is, it is swallowed to its end.
//   flush() with only the introducer seen gives the Alt key it spells (Alt+Shift+P typed
//   alone is ESC P too); a string broken off by the wait is swallowed as it stands.
// - discardPending(): the bytes fed before it are numbered below keepFrom_; the keys that a
//   sequence begun among them gives, whenever it completes, are dropped.
// - CSI 26;m~ (VTE, mlterm, PuTTY) is Pause, or Break when the Ctrl bit is set; CSI 26~ without
//   modifiers is Shift+F4 (Linux console, rxvt).
#include "console/terminal/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "core/key_codes.hpp"
#include "console/terminal/cp437.hpp"

namespace rug {
namespace {

using Kind = KeyEvent::Kind;

using key::kEsc;

// Bytes of the terminal's own that are no key of their own.
constexpr unsigned char kDel = 0x7F;         // what the usual Backspace key sends
constexpr unsigned char kBel = key::kCtrlG;  // ends a terminal string
constexpr unsigned char kSt8 = 0x9C;         // the 8-bit string terminator

// kitty's codes for keys that have no character.
constexpr std::uint32_t kCapsLock = 57358;
constexpr std::uint32_t kScrollLock = 57359;
constexpr std::uint32_t kNumLock = 57360;
constexpr std::uint32_t kPrintScreen = 57361;
constexpr std::uint32_t kPause = 57362;
constexpr std::uint32_t kKeypadFirst = 57399;  // KP_0
constexpr std::uint32_t kKeypadLast = 57427;   // KP_BEGIN
constexpr std::uint32_t kModifierFirst = 57441;  // left Shift
constexpr std::uint32_t kModifierLast = 57454;   // ISO level 5 shift
constexpr std::uint32_t kPrivateFirst = 57344;
constexpr std::uint32_t kPrivateLast = 63743;

// The numbers of CSI n~ that are no function key: a key in xterm's modifyOtherKeys form
// (CSI 27;mods;code~), and Pause where a modifier parameter follows (CSI 26;mods~).
constexpr std::uint32_t kOtherKey = 27;
constexpr std::uint32_t kPauseTilde = 26;

// The continuation bytes a UTF-8 lead byte calls for: 1 for C2-DF, 2 for E0-EF, 3 for
// F0-F4; 0 for a byte that leads no character.
std::uint8_t utf8Continuations(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 1;
  if (byte >= 0xE0 && byte <= 0xEF) return 2;
  if (byte >= 0xF0 && byte <= 0xF4) return 3;
  return 0;
}

// A typed character: ASCII as itself, others as their screen code 128-255.
std::optional<KeyEvent> typedChar(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return charKey(ch);
  if (ch < 0x80) return std::nullopt;
  const int code = cp437FromUnicode(ch);
  if (code < 0x80) return std::nullopt;
  return charKey(static_cast<std::uint32_t>(code));
}

// A terminal that sends Alt as the eighth bit (xterm's default) turns Ctrl+Alt with a letter
// into U+0080-U+009F: Ctrl+Alt+P and Ctrl+Alt+B are the fallback pause and break keys; no
// other such key is in the table.
KeyEvent eighthBitControl(char32_t ch) {
  const char32_t control = ch - 0x80;
  return control == key::kCtrlP ? pauseKey() : control == key::kCtrlB ? breakKey() : silent();
}

bool isAsciiLetter(char32_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// Alt with a character: letters and the digit row have codes, other characters none.
KeyEvent altChar(char32_t ch) {
  static constexpr std::array<std::string_view, 3> kRows = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr std::array<int, 3> kFirst = {extkey::kAltQ, extkey::kAltA, extkey::kAltZ};
  if (isAsciiLetter(ch)) {
    const char upper = static_cast<char>(ch >= 'a' ? ch - 'a' + 'A' : ch);
    for (std::size_t row = 0; row < kRows.size(); ++row) {
      const std::size_t at = kRows[row].find(upper);
      if (at != std::string_view::npos) return extKey(kFirst[row] + static_cast<int>(at));
    }
  }
  if (ch >= '1' && ch <= '9') return extKey(extkey::kAlt1 + static_cast<int>(ch - '1'));
  if (ch == '0') return extKey(extkey::kAlt0);
  if (ch == '-') return extKey(extkey::kAltMinus);
  if (ch == '=') return extKey(extkey::kAltEquals);
  return silent();
}

// Ctrl with a character, as the legacy control bytes have it.
KeyEvent ctrlChar(char32_t ch) {
  if (isAsciiLetter(ch)) return charKey(ch & 0x1F);
  switch (ch) {
    case '[': return charKey(kEsc);
    case '\\': return charKey(key::kCtrlBackslash);
    case ']': return charKey(key::kCtrlRightBracket);
    case '^': case '6': return charKey(key::kCtrlCaret);
    case '_': case '-': case '/': return charKey(key::kCtrlUnderscore);
    case '@': case '2': case ' ': return extKey(extkey::kCtrl2);
    default: return silent();
  }
}

// ESC followed by an ASCII byte: Alt with that key.
KeyEvent altByte(unsigned char byte, const DecoderOptions& options) {
  if (byte == key::kCtrlP) return pauseKey();  // Ctrl+Alt+P, the fallback pause key
  if (byte == key::kCtrlB) return breakKey();  // Ctrl+Alt+B, the fallback break key
  if (options.minttyKeys && (byte == key::kCtrlBackslash || byte == key::kCtrlRightBracket)) {
    return silent(true);  // Alt+Pause
  }
  return altChar(byte);
}

// The modifier parameter: 1 + shift 1, alt 2, ctrl 4, super 8, hyper 16, meta 32, caps lock 64,
// num lock 128 (the lock bits do not select keys).
KeyModifiers modsFrom(std::uint32_t param) {
  const std::uint32_t bits = param > 0 ? param - 1 : 0;
  KeyModifiers m;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 2) != 0;
  m.ctrl = (bits & 4) != 0;
  m.extra = (bits & (8 | 16 | 32)) != 0 || bits > 255;
  m.capsLock = (bits & 64) != 0;
  return m;
}

enum class Only : std::uint8_t { None, Shift, Alt, Ctrl, Mixed };

Only only(const KeyModifiers& m) {
  if (m.extra) return Only::Mixed;
  const int count = int{m.shift} + int{m.alt} + int{m.ctrl};
  if (count == 0) return Only::None;
  if (count > 1) return Only::Mixed;
  return m.shift ? Only::Shift : m.alt ? Only::Alt : Only::Ctrl;
}

NamedKey fKey(int number) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + number - 1);
}

// A key without a character, with its modifiers.
KeyEvent functionKey(NamedKey fn, const KeyModifiers& m) {
  const Only which = only(m);
  if (fn >= NamedKey::F1) {
    const int i = static_cast<int>(fn) - static_cast<int>(NamedKey::F1);
    const bool low = i < 10;
    const int j = low ? i : i - 10;
    switch (which) {
      case Only::None: return extKey(j + (low ? extkey::kF1 : extkey::kF11));
      case Only::Shift: return extKey(j + (low ? extkey::kShiftF1 : extkey::kShiftF11));
      case Only::Ctrl: return extKey(j + (low ? extkey::kCtrlF1 : extkey::kCtrlF11));
      case Only::Alt: return extKey(j + (low ? extkey::kAltF1 : extkey::kAltF11));
      case Only::Mixed: return silent();
    }
  }
  struct Codes {
    int plain;
    int ctrl;
  };
  constexpr int kNone = -1;
  using namespace extkey;
  static constexpr std::array<Codes, 11> kCodes = {{
      {kUp, kNone}, {kDown, kNone}, {kRight, kCtrlRight}, {kLeft, kCtrlLeft},
      {kHome, kCtrlHome}, {kEnd, kCtrlEnd}, {kInsert, kNone}, {kDelete, kNone},
      {kPageUp, kCtrlPageUp}, {kPageDown, kCtrlPageDown}, {kNone, kNone},  // Begin: none
  }};
  const Codes codes = kCodes[static_cast<std::size_t>(fn)];
  const int code = which == Only::None ? codes.plain : which == Only::Ctrl ? codes.ctrl : kNone;
  const bool keepsPause = fn == NamedKey::Insert;  // Insert never ends a pause
  return code == kNone ? silent(keepsPause) : extKey(code, keepsPause);
}

std::optional<NamedKey> tildeKey(std::uint32_t n) {
  switch (n) {
    case 1: case 7: return NamedKey::Home;
    case 2: return NamedKey::Insert;
    case 3: return NamedKey::Delete;
    case 4: case 8: return NamedKey::End;
    case 5: return NamedKey::PageUp;
    case 6: return NamedKey::PageDown;
    case 11: case 12: case 13: case 14: case 15: return fKey(static_cast<int>(n) - 10);
    case 17: case 18: case 19: case 20: case 21: return fKey(static_cast<int>(n) - 11);
    case 23: return NamedKey::F11;
    case 24: return NamedKey::F12;
    default: return std::nullopt;
  }
}

// Shift+F3 to Shift+F10 as the Linux console and rxvt send them (CSI 25~ to CSI 34~).
std::optional<NamedKey> shiftedTildeKey(std::uint32_t n) {
  switch (n) {
    case 25: return NamedKey::F3;
    case 26: return NamedKey::F4;
    case 28: return NamedKey::F5;
    case 29: return NamedKey::F6;
    case 31: return NamedKey::F7;
    case 32: return NamedKey::F8;
    case 33: return NamedKey::F9;
    case 34: return NamedKey::F10;
    default: return std::nullopt;
  }
}

std::optional<NamedKey> letterKey(char final) {
  switch (final) {
    case 'A': return NamedKey::Up;
    case 'B': return NamedKey::Down;
    case 'C': return NamedKey::Right;
    case 'D': return NamedKey::Left;
    case 'E': return NamedKey::Begin;
    case 'F': return NamedKey::End;
    case 'H': return NamedKey::Home;
    case 'P': return NamedKey::F1;
    case 'Q': return NamedKey::F2;
    case 'R': return NamedKey::F3;
    case 'S': return NamedKey::F4;
    default: return std::nullopt;
  }
}

// The numeric parameters of a sequence: fields split by ';', each with sub-fields split by ':'.
struct Params {
  static constexpr std::size_t kFields = 8;
  static constexpr std::size_t kSubs = 16;
  static constexpr std::uint32_t kLargest = 0x7FFFFFFF;
  std::array<std::array<std::uint32_t, kSubs>, kFields> value{};
  std::array<std::array<bool, kSubs>, kFields> given{};
  std::array<std::size_t, kFields> subs{};
  std::size_t fields = 0;

  bool has(std::size_t f, std::size_t s) const { return f < fields && s < subs[f] && given[f][s]; }
  std::uint32_t get(std::size_t f, std::size_t s, std::uint32_t otherwise) const {
    return has(f, s) ? value[f][s] : otherwise;
  }
};

std::optional<Params> parseParams(std::string_view text) {
  Params p;
  if (text.empty()) return p;
  p.fields = 1;
  p.subs[0] = 1;
  for (const char c : text) {
    const std::size_t f = p.fields - 1;
    if (c >= '0' && c <= '9') {
      const std::size_t s = p.subs[f] - 1;
      const std::uint64_t next = std::uint64_t{p.value[f][s]} * 10 + static_cast<std::uint64_t>(c - '0');
      p.value[f][s] = next > Params::kLargest ? Params::kLargest : static_cast<std::uint32_t>(next);
      p.given[f][s] = true;
    } else if (c == ';') {
      if (p.fields == Params::kFields) return std::nullopt;
      p.subs[p.fields++] = 1;
    } else if (c == ':') {
      if (p.subs[f] == Params::kSubs) return std::nullopt;
      ++p.subs[f];
    } else {
      return std::nullopt;
    }
  }
  return p;
}

// kitty's keys that type no character (the lock keys, Pause, PrintScreen) and those that
// type a control character; nullopt for every other code.
std::optional<KeyEvent> kittyNamedKey(std::uint32_t code, const KeyModifiers& m) {
  switch (code) {
    case kPause: return m.alt ? silent(true) : m.ctrl ? breakKey() : pauseKey();
    case kNumLock: return m.ctrl && !m.alt ? pauseKey(true) : silent(true);
    case kScrollLock: return m.ctrl && !m.alt ? breakKey() : silent(true);
    case kCapsLock: return silent(true);
    case kPrintScreen: return only(m) == Only::Ctrl ? extKey(extkey::kCtrlPrintScreen) : silent();
    case kEsc: return m.alt || m.extra ? silent() : charKey(kEsc);
    case key::kEnter:
      return m.alt || m.extra ? silent() : charKey(m.ctrl ? key::kLineFeed : key::kEnter);
    case key::kTab:
      return only(m) == Only::None    ? charKey(key::kTab)
             : only(m) == Only::Shift ? extKey(extkey::kShiftTab)
                                      : silent();
    case kDel:
      return m.alt || m.extra ? silent()
                              : charKey(m.ctrl ? key::kCtrlBackspace : key::kBackspace);
    default: return std::nullopt;
  }
}

// A code that stands for a character: not a control, a surrogate or a private-use code
// (kitty's keys without a character have those).
bool isKittyCharacter(std::uint32_t code) {
  return code >= 0x20 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
         !(code >= kPrivateFirst && code <= kPrivateLast);
}

// A character key with Ctrl, Alt or both (both: the fallback break and pause keys, nothing
// else in the table).
KeyEvent modifiedChar(char32_t ch, const KeyModifiers& m) {
  if (m.ctrl && m.alt) {
    return ch == 'p' || ch == 'P'   ? pauseKey()
           : ch == 'b' || ch == 'B' ? breakKey()
                                    : silent();
  }
  return m.ctrl ? ctrlChar(ch) : altChar(ch);
}

// The characters of kitty's associated text (field 2 of `text`); Silent when none of them
// is typed.
void associatedText(const Params& text, std::vector<KeyEvent>& out) {
  const std::size_t before = out.size();
  for (std::size_t s = 0; s < text.subs[2]; ++s) {
    if (!text.has(2, s)) continue;
    if (auto key = typedChar(text.value[2][s])) out.push_back(*key);
  }
  if (out.size() == before) out.push_back(silent());
}

// A character key with Shift or without modifiers: a letter in the case that Shift and
// Caps Lock give it, another shifted key by its shifted code (0 when not given).
KeyEvent plainChar(char32_t ch, std::uint32_t shifted, const KeyModifiers& m) {
  std::optional<KeyEvent> key;
  if (isAsciiLetter(ch)) {
    const bool upper = m.shift != m.capsLock;
    const char32_t lower = ch | 0x20;
    key = typedChar(upper ? lower - 0x20 : lower);
  } else if (!m.shift || ch == ' ') {
    key = typedChar(ch);
  } else if (shifted != 0) {
    key = typedChar(shifted);
  }
  return key ? *key : silent();
}

void kittyKey(std::uint32_t code, std::uint32_t shifted, const KeyModifiers& m, const Params* text,
              std::vector<KeyEvent>& out);

// A key of the numeric pad: its character, as the main keys type it, or its function key.
void kittyKeypad(std::uint32_t code, const KeyModifiers& m, std::vector<KeyEvent>& out) {
  static constexpr std::string_view kChars = "0123456789./*-+\r=,";
  const std::size_t index = code - kKeypadFirst;
  if (index < kChars.size()) {
    kittyKey(static_cast<unsigned char>(kChars[index]), 0, m, nullptr, out);
    return;
  }
  using enum NamedKey;
  static constexpr std::array<NamedKey, 11> kFns = {Left,   Right,    Up,   Down,   PageUp, PageDown,
                                                    Home,   End,      Insert, Delete, Begin};
  out.push_back(functionKey(kFns[index - kChars.size()], m));
}

// A key in kitty's form: its code, the shifted code (0 when not given), its modifiers and the
// text it types (field 2 of `text`, when given).
void kittyKey(std::uint32_t code, std::uint32_t shifted, const KeyModifiers& m, const Params* text,
              std::vector<KeyEvent>& out) {
  if (std::optional<KeyEvent> named = kittyNamedKey(code, m)) {
    out.push_back(std::move(*named));
  } else if (code >= kModifierFirst && code <= kModifierLast) {
    out.push_back(silent(true));
  } else if (code >= kKeypadFirst && code <= kKeypadLast) {
    kittyKeypad(code, m, out);
  } else if (!isKittyCharacter(code) || m.extra) {
    out.push_back(silent());
  } else if (m.ctrl || m.alt) {
    out.push_back(modifiedChar(code, m));
  } else if (text != nullptr && text->has(2, 0)) {  // the associated text says what was typed
    associatedText(*text, out);
  } else {
    out.push_back(plainChar(code, shifted, m));
  }
}

// A CSI sequence with a private marker: '?' and '>' start the terminal's answers, and keys
// never carry one.
KeyEvent markedCsi(std::string_view seq, char marker) {
  return marker == '?' || marker == '>' ? KeyEvent{Kind::Reply, {}, true, Text(seq)} : silent();
}

// CSI n~ with its modifiers: editing and function keys, Pause, and any key in xterm's
// modifyOtherKeys form.
void tildeCsi(const Params& p, const KeyModifiers& mods, std::vector<KeyEvent>& out) {
  const std::uint32_t n = p.get(0, 0, 0);
  if (n == kOtherKey && p.has(2, 0)) {  // xterm's modifyOtherKeys: CSI 27;mods;code~
    kittyKey(p.get(2, 0, 0), 0, mods, nullptr, out);
    return;
  }
  const bool modified = p.fields >= 2;
  if (n == kPauseTilde && modified) {  // VTE, mlterm, PuTTY: Pause, with Ctrl Break
    out.push_back(mods.alt ? silent(true) : mods.ctrl ? breakKey() : pauseKey());
  } else if (const auto fn = tildeKey(n)) {
    out.push_back(functionKey(*fn, mods));
  } else if (const auto shiftedFn = shiftedTildeKey(n); shiftedFn && !modified) {
    out.push_back(functionKey(*shiftedFn, KeyModifiers{.shift = true, .alt = mods.alt}));
  } else {
    out.push_back(silent());
  }
}

// rxvt's Ctrl ('^'), Ctrl+Shift ('@') and Shift ('$') versions of CSI n~.
KeyEvent rxvtTildeCsi(const Params& p, char final, bool alt) {
  const auto fn = p.fields == 1 ? tildeKey(p.get(0, 0, 0)) : std::nullopt;
  if (!fn) return silent();
  return functionKey(*fn, KeyModifiers{.shift = final != '^', .alt = alt, .ctrl = final != '$'});
}

// CSI with any other final byte: Shift+Tab, the Linux console's Pause, and the cursor keys
// and F1-F4 by their letters.
KeyEvent letterCsi(char final, std::string_view body, const KeyModifiers& mods,
                   const DecoderOptions& options) {
  if (final == 'Z') {
    return only(mods) == Only::None || only(mods) == Only::Shift ? extKey(extkey::kShiftTab)
                                                                 : silent();
  }
  if (final == 'P' && body.empty() && options.linuxConsole) {
    return pauseKey();  // the Linux console's Pause and Ctrl+Pause alike
  }
  if (const auto fn = letterKey(final)) return functionKey(*fn, mods);
  return silent();
}

// `altPrefix`: the sequence came after ESC ESC, Alt with its key.
void decodeCsi(std::string_view seq, const DecoderOptions& options, bool altPrefix,
               std::vector<KeyEvent>& out) {
  const char final = seq.back();
  const std::string_view body = seq.substr(2, seq.size() - 3);
  if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
    out.push_back(markedCsi(seq, body.front()));
    return;
  }
  const std::optional<Params> parsed = parseParams(body);  // fails on intermediate bytes too
  if (!parsed) {
    out.push_back(silent());
    return;
  }
  const Params& p = *parsed;
  if (p.get(1, 1, 1) == 3) return;  // kitty: a key release
  KeyModifiers mods = modsFrom(p.get(1, 0, 1));
  mods.alt = mods.alt || altPrefix;
  switch (final) {
    case 'u':
      if (p.has(0, 0)) {
        kittyKey(p.get(0, 0, 0), p.get(0, 1, 0), mods, &p, out);
      } else {
        out.push_back(silent());
      }
      return;
    case '~': tildeCsi(p, mods, out); return;
    case '^': case '@': case '$': out.push_back(rxvtTildeCsi(p, final, mods.alt)); return;
    default: out.push_back(letterCsi(final, body, mods, options)); return;
  }
}

void decodeSs3(std::string_view seq, bool altPrefix, std::vector<KeyEvent>& out) {
  const char final = seq.back();
  const std::optional<Params> p = parseParams(seq.substr(2, seq.size() - 3));
  if (!p) {
    out.push_back(silent());
    return;
  }
  KeyModifiers mods = modsFrom(p->fields >= 2 ? p->get(1, 0, 1) : p->get(0, 0, 1));
  mods.alt = mods.alt || altPrefix;
  if (const auto fn = letterKey(final)) {
    out.push_back(functionKey(*fn, mods));
  } else if (altPrefix) {
    out.push_back(silent());  // Alt with a key of the pad: none has a code
  } else if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with a cursor key
    using enum NamedKey;
    static constexpr std::array<NamedKey, 4> kFns = {Up, Down, Right, Left};
    const NamedKey cursorKey = kFns[static_cast<std::size_t>(final - 'a')];
    out.push_back(functionKey(cursorKey, KeyModifiers{.ctrl = true}));
  } else if (final == 'M') {  // the numeric pad in application mode
    out.push_back(charKey(key::kEnter));
  } else if (final == 'X') {
    out.push_back(charKey('='));
  } else if (final >= 'j' && final <= 'y') {
    static constexpr std::string_view kPad = "*+,-./0123456789";
    out.push_back(charKey(static_cast<unsigned char>(kPad[static_cast<std::size_t>(final - 'j')])));
  } else {
    out.push_back(silent());
  }
}

bool isFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The C1 controls that open a sequence, by the second byte of their ESC forms: CSI, OSC,
// DCS, PM, APC and SOS; 0 for any other code.
unsigned char escFormOfC1(char32_t control) {
  switch (control) {
    case 0x9B: return '[';
    case 0x9D: return ']';
    case 0x90: return 'P';
    case 0x9E: return '^';
    case 0x9F: return '_';
    case 0x98: return 'X';
    default: return 0;
  }
}
char32_t c1OfEscForm(unsigned char second) {
  for (char32_t c = 0x80; c < 0xA0; ++c) {
    if (escFormOfC1(c) == second) return c;
  }
  return 0;
}

// A kept DCS whose body answers one of the program's queries: XTGETTCAP (1+r, 0+r) and
// DECRQSS (1$r, 0$r; some terminals swap 0 and 1).
bool answersAQuery(std::string_view body) {
  return body.size() >= 3 && (body[0] == '0' || body[0] == '1') &&
         (body[1] == '+' || body[1] == '$') && body[2] == 'r';
}

// A kept OSC whose body answers a colour query: 4 ; index ; rgb:... The terminal wrote it in
// one piece, so it is whole once an ESC follows (rxvt-unicode ends it with that ESC alone).
bool answersAColourQuery(std::string_view body) {
  if (body.substr(0, 2) != "4;") return false;
  const std::size_t semicolon = body.find_first_not_of("0123456789", 2);
  return semicolon != 2 && semicolon != std::string_view::npos &&
         body.substr(semicolon, 5) == ";rgb:";
}

// The second byte of the strings' introducers: OSC, DCS, APC, PM and SOS.
bool opensString(unsigned char byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// Drops the keys from `from` on, for a sequence whose keys are being discarded; break, pause
// and the terminal's answers stay.
void dropKeys(std::vector<KeyEvent>& out, std::size_t from) {
  const auto first = out.begin() + static_cast<std::ptrdiff_t>(from);
  out.erase(std::remove_if(first, out.end(),
                           [](const KeyEvent& e) {
                             return e.kind == Kind::Key || e.kind == Kind::Silent;
                           }),
            out.end());
}

}  // namespace

KeyDecoder::KeyDecoder(DecoderOptions options) : options_(options) {}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // A byte that broke a sequence off is decoded a second time, in the sequence that it
    // starts.
    if (decode(byte, out)) decode(byte, out);
    ++fed_;
  }
}

bool KeyDecoder::pending() const { return state_ != State::Ground; }

bool KeyDecoder::pendingSequence() const {
  switch (state_) {
    case State::Csi: return buffer_.size() > 2;
    case State::Overlong: return true;
    case State::String: return stringBegun_;
    default: return false;
  }
}

void KeyDecoder::discardPending() { keepFrom_ = fed_; }

bool KeyDecoder::decode(unsigned char byte, std::vector<KeyEvent>& out) {
  if (state_ == State::Ground) sequenceStart_ = fed_;
  const std::uint64_t start = sequenceStart_;
  const std::size_t before = out.size();
  const bool again = step(byte, out);
  if (start < keepFrom_) dropKeys(out, before);
  return again;
}

KeyEvent KeyDecoder::eightBitChar(unsigned char byte) const {
  const int code = options_.charset->decode(byte);
  return code >= 0 ? charKey(static_cast<std::uint32_t>(code)) : silent();
}

void KeyDecoder::brokenUtf8(std::vector<KeyEvent>& out) const {
  if (!eightBit()) {
    out.push_back(silent());
    return;
  }
  for (std::size_t i = 0; i < utf8Count_; ++i) {
    const bool alt = i == 0 && state_ == State::AltUtf8;
    out.push_back(alt ? silent() : eightBitChar(utf8Bytes_[i]));
  }
}

KeyEvent KeyDecoder::introducerKey() const {
  const auto second = static_cast<unsigned char>(buffer_[1]);
  switch (stringForm_) {
    case 0: return altByte(second, options_);
    case 2: return eighthBitControl(c1OfEscForm(second));
    default: return silent();
  }
}

bool KeyDecoder::startC1(char32_t control, unsigned char form) {
  const unsigned char second = escFormOfC1(control);
  if (second == 0) return false;
  buffer_.assign(1, static_cast<char>(kEsc));
  if (second == '[') {
    buffer_.push_back('[');
    state_ = State::Csi;
  } else {
    startString(second, form);
  }
  return true;
}

bool KeyDecoder::keptAnswer() const {
  if (!stringKept_) return false;
  const std::string_view body = std::string_view(buffer_).substr(2);
  return buffer_[1] == 'P' ? answersAQuery(body) : answersAColourQuery(body);
}

void KeyDecoder::endString(std::vector<KeyEvent>& out) {
  if (keptAnswer()) out.push_back({Kind::Reply, {}, true, Text(buffer_ + "\x1b\\")});
  reset();
}

void KeyDecoder::flush(std::vector<KeyEvent>& out) {
  if (state_ == State::Ground) return;
  std::size_t before = out.size();
  switch (state_) {
    case State::Escape:
      out.push_back(charKey(kEsc));
      break;
    case State::EscapeEscape:  // two Esc presses
      out.push_back(charKey(kEsc));
      if (sequenceStart_ < keepFrom_) dropKeys(out, before);
      before = out.size();
      sequenceStart_ = fed_ - 1;  // the second ESC was the last byte fed
      out.push_back(charKey(kEsc));
      break;
    case State::Ss3:
      out.push_back(buffer_.size() == 2 ? altChar('O') : silent());
      break;
    case State::String:
      if (stringEsc_ && buffer_[1] == ']' && keptAnswer()) {
        endString(out);  // a colour answer that its ESC alone ended
      } else if (!stringBegun_) {
        out.push_back(introducerKey());
        if (stringEsc_) {  // an Esc of its own, which came later
          if (sequenceStart_ < keepFrom_) dropKeys(out, before);
          before = out.size();
          sequenceStart_ = fed_ - 1;  // the ESC was the last byte fed
          out.push_back(charKey(kEsc));
        }
      }
      break;
    case State::Utf8:
    case State::AltUtf8:
      brokenUtf8(out);
      break;
    default:
      out.push_back(silent());
      break;
  }
  if (sequenceStart_ < keepFrom_) dropKeys(out, before);
  reset();
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  buffer_.clear();
  altPrefix_ = false;
}

void KeyDecoder::append(unsigned char byte) {
  if (buffer_.size() + 1 >= kMaxSequence) {  // leave room for the final byte
    buffer_.clear();
    state_ = State::Overlong;
    return;
  }
  buffer_.push_back(static_cast<char>(byte));
}

void KeyDecoder::startUtf8(unsigned char lead, State state) {
  state_ = state;
  utf8Bytes_[0] = lead;
  utf8Count_ = 1;
  utf8Left_ = utf8Continuations(lead);
  codepoint_ = lead & (0x3Fu >> utf8Left_);  // the bits after the lead's 1s and its 0
  utf8Low_ = 0x80;
  utf8High_ = 0xBF;
  if (lead == 0xE0) utf8Low_ = 0xA0;   // no overlong forms
  if (lead == 0xED) utf8High_ = 0x9F;  // no surrogates
  if (lead == 0xF0) utf8Low_ = 0x90;
  if (lead == 0xF4) utf8High_ = 0x8F;  // nothing beyond U+10FFFF
}

void KeyDecoder::ground(unsigned char byte, std::vector<KeyEvent>& out) {
  if (byte == kEsc) {
    buffer_.assign(1, static_cast<char>(kEsc));
    state_ = State::Escape;
  } else if (utf8Continuations(byte) > 0) {
    startUtf8(byte, State::Utf8);
  } else if (startC1(byte, 1)) {
    // An 8-bit introducer: the sequence goes on as after its ESC form.
  } else if (byte >= 0x80) {
    // One byte, one character of the 8-bit set; in UTF-8 a byte that starts no character.
    out.push_back(eightBit() ? eightBitChar(byte) : silent());
  } else if (byte == key::kNull) {
    out.push_back(extKey(extkey::kCtrl2));  // Ctrl+2, Ctrl+Space
  } else if (byte == kDel) {
    out.push_back(charKey(key::kBackspace));
  } else if (byte == key::kBackspace) {
    out.push_back(charKey(options_.kittyProtocol ? key::kCtrlBackspace : key::kBackspace));
  } else if (options_.minttyKeys && byte == key::kCtrlRightBracket) {
    out.push_back(pauseKey());
  } else if (options_.minttyKeys && byte == key::kCtrlBackslash) {
    out.push_back(breakKey());
  } else {
    out.push_back(charKey(byte));
  }
}

bool KeyDecoder::step(unsigned char byte, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::Ground:
      ground(byte, out);
      return false;
    case State::Escape: return escapeStep(byte, out);
    case State::EscapeEscape: return escapeEscapeStep(byte, out);
    case State::String: return stringStep(byte, out);
    case State::Csi: return csiStep(byte, out);
    case State::Ss3: return ss3Step(byte, out);
    case State::LinuxFunction: return linuxFunctionStep(byte, out);
    case State::Utf8:
    case State::AltUtf8: return utf8Step(byte, out);
    case State::Overlong: return overlongStep(byte, out);
  }
  return false;
}

bool KeyDecoder::escapeStep(unsigned char byte, std::vector<KeyEvent>& out) {
  if (byte == '[' || byte == 'O') {
    buffer_.push_back(static_cast<char>(byte));
    state_ = byte == '[' ? State::Csi : State::Ss3;
  } else if (opensString(byte)) {
    startString(byte);
  } else if (byte == kEsc) {
    state_ = State::EscapeEscape;
  } else if (byte < 0x80) {
    out.push_back(altByte(byte, options_));
    reset();
  } else if (utf8Continuations(byte) > 0) {
    startUtf8(byte, State::AltUtf8);
  } else {
    out.push_back(silent());
    reset();
  }
  return false;
}

bool KeyDecoder::escapeEscapeStep(unsigned char byte, std::vector<KeyEvent>& out) {
  if (byte == '[' || byte == 'O') {
    buffer_.push_back(static_cast<char>(byte));
    state_ = byte == '[' ? State::Csi : State::Ss3;
    altPrefix_ = true;
    return false;
  }
  // The first ESC was Esc; the second starts afresh, with this byte after it.
  out.push_back(charKey(kEsc));
  state_ = State::Escape;
  sequenceStart_ = fed_ - 1;
  return true;
}

void KeyDecoder::startString(unsigned char introducer, unsigned char form) {
  buffer_.push_back(static_cast<char>(introducer));
  state_ = State::String;
  stringBegun_ = false;
  stringEsc_ = false;
  stringUtf8Left_ = 0;
  stringLeadC2_ = false;
  stringForm_ = form;
  stringKept_ = introducer == 'P' || introducer == ']';
}

bool KeyDecoder::csiStep(unsigned char byte, std::vector<KeyEvent>& out) {
  if (buffer_.size() == 2 && byte == '[' && options_.linuxConsole) {
    state_ = State::LinuxFunction;
    return false;
  }
  // rxvt ends Shift with a function key in '$', an intermediate byte elsewhere
  const bool rxvtShift = byte == '$' && buffer_.size() > 2 &&
                         buffer_.find_first_not_of("0123456789", 2) == std::string::npos;
  if (rxvtShift || isFinal(byte)) {
    buffer_.push_back(static_cast<char>(byte));
    decodeCsi(buffer_, options_, altPrefix_, out);
    reset();
    return false;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    append(byte);
    return false;
  }
  out.push_back(silent());  // broken off (ESC [ alone is Alt+[, which has no code)
  reset();
  return true;
}

bool KeyDecoder::ss3Step(unsigned char byte, std::vector<KeyEvent>& out) {
  if (isFinal(byte)) {
    buffer_.push_back(static_cast<char>(byte));
    decodeSs3(buffer_, altPrefix_, out);
    reset();
    return false;
  }
  if (byte >= 0x30 && byte <= 0x3F) {
    append(byte);
    return false;
  }
  out.push_back(buffer_.size() == 2 ? altChar('O') : silent());
  reset();
  return true;
}

bool KeyDecoder::linuxFunctionStep(unsigned char byte, std::vector<KeyEvent>& out) {
  if (byte >= 'A' && byte <= 'E') {
    out.push_back(functionKey(fKey(byte - 'A' + 1), KeyModifiers{}));
  } else {
    out.push_back(silent());
  }
  reset();
  return byte < 0x20 || byte > 0x7E;
}

bool KeyDecoder::overlongStep(unsigned char byte, std::vector<KeyEvent>& out) {
  if (byte >= 0x20 && byte <= 0x3F) return false;
  out.push_back(silent());
  reset();
  return !isFinal(byte);
}

bool KeyDecoder::stringStep(unsigned char byte, std::vector<KeyEvent>& out) {
  if (stringEsc_) {
    stringEsc_ = false;
    if (byte == '\\') {
      endString(out);  // ST: the string is over
      return false;
    }
    if (buffer_[1] == ']' && keptAnswer()) {
      endString(out);  // a colour answer ended by its ESC alone: the byte is the next key's
      return true;
    }
    // Broken off, the ESC starts afresh; with nothing between, the introducer was the
    // Alt key it spells, typed just before another.
    if (!stringBegun_) out.push_back(introducerKey());
    buffer_.assign(1, static_cast<char>(kEsc));
    state_ = State::Escape;
    sequenceStart_ = fed_ - 1;  // the ESC came right before this byte
    return true;
  }
  if (byte == kBel || (byte == kSt8 && stringUtf8Left_ == 0)) {
    endString(out);
    return false;
  }
  if (byte == kEsc) {
    stringEsc_ = true;
    return false;
  }
  stringBegun_ = true;
  if (stringUtf8Left_ > 0 && byte >= 0x80 && byte <= 0xBF) {
    --stringUtf8Left_;
    if (stringLeadC2_ && byte == kSt8) {  // U+009C, ST in UTF-8
      if (stringKept_) buffer_.pop_back();  // its lead
      endString(out);
      return false;
    }
  } else {
    stringUtf8Left_ = utf8Continuations(byte);
    stringLeadC2_ = byte == 0xC2;
  }
  if (stringKept_) {
    if (buffer_.size() + 2 >= kMaxSequence) {  // leave room for the ST
      stringKept_ = false;
    } else {
      buffer_.push_back(static_cast<char>(byte));
    }
  }
  return false;
}

bool KeyDecoder::utf8Step(unsigned char byte, std::vector<KeyEvent>& out) {
  if (byte < utf8Low_ || byte > utf8High_) {
    brokenUtf8(out);  // cut short: the byte starts something new
    reset();
    return true;
  }
  utf8Bytes_[utf8Count_++] = byte;
  codepoint_ = (codepoint_ << 6) | (byte & 0x3Fu);
  utf8Low_ = 0x80;
  utf8High_ = 0xBF;
  if (--utf8Left_ == 0) {
    const bool typed = state_ == State::Utf8;
    reset();
    if (typed && codepoint_ >= 0x80 && codepoint_ <= 0x9F) {
      // As UTF-8, the C1 controls are U+0080-U+009F: an introducer opens its sequence,
      // the others are the eighth-bit controls.
      if (!startC1(codepoint_, 2)) out.push_back(eighthBitControl(codepoint_));
    } else {
      const std::optional<KeyEvent> key = typedChar(codepoint_);
      out.push_back(typed && key ? *key : silent());
    }
  }
  return false;
}

KeyEvent namedKeyEvent(NamedKey key, KeyModifiers mods) { return functionKey(key, mods); }

KeyEvent typedCharEvent(char32_t ch) { return typedChar(ch).value_or(silent()); }

KeyEvent altCharEvent(char32_t ch) { return altChar(ch); }

}  // namespace rug
