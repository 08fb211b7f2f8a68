// Turns the bytes a terminal sends for key presses into keys, and recognises the
// break and pause combinations and the terminal's answers to the program's queries; the
// strings a terminal sends (OSC, DCS, APC, PM, SOS) are swallowed whole, but for the
// answers to the program's own queries (XTGETTCAP, DECRQSS, an OSC 4 colour), which come
// out as replies.
// Pure: the same keys come out however the bytes are split into reads.
//
// Bytes from 0x80 up. In a UTF-8 locale they are UTF-8. In an 8-bit locale (C, Latin-1 and
// the like) a lead byte 0xC2-0xF4 with the continuation bytes it calls for is still read as
// one UTF-8 character: a UTF-8 terminal under such a locale is common (over ssh, in
// containers), and a terminal of the 8-bit set sends one byte per key, so bytes that form
// UTF-8 with no wait between come from a UTF-8 terminal (only a paste of 8-bit text such
// as the Latin-1 pair A tilde, copyright sign may form it too, and is then read as UTF-8).
// Bytes that begin UTF-8 but do not finish it (a lead that no continuation follows before
// flush(), the port's ESC wait, or one that a byte breaks off) are each the set's own
// character: Latin-1's e acute and degree sign typed together stay two characters.
// The other bytes are the set's characters where it has them.
//
// The C1 controls that introduce sequences, as single bytes (0x9B CSI, 0x9D OSC, 0x90 DCS,
// 0x9E PM, 0x9F APC, 0x98 SOS, ended by 0x9C ST) or as their UTF-8 encodings U+009B and so
// on, are read as their ESC forms: a terminal answers in 8-bit form so, and its answer is
// never typed. Alt as the eighth bit is read only where nothing else can send it: as the
// UTF-8 characters U+0080-U+009F, which no keyboard types as text (a terminal that sends Alt
// as the eighth bit in UTF-8 sends Ctrl+Alt+P as U+0090, which, as DCS, waits as ESC P does
// and alone is the pause key). A lone byte 0x80-0x9F is never read so in an 8-bit locale,
// since it is also what a UTF-8 character broken on the way leaves, and no typed text may
// turn into break or pause; there the fallback keys need a terminal that sends Alt as ESC,
// or as UTF-8 (the program asks xterm-like terminals for ESC).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/screen_charset.hpp"
#include "core/key.hpp"
#include "core/text.hpp"

namespace rug {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    Key,     // a key: one that types a character, or one with an extended code
    Silent,  // a key press that gives no key (a key outside the table, a modifier)
    Break,   // the break request: Ctrl+Pause (Break), Ctrl+Scroll Lock, or the fallback
    Pause,   // the pause request: Pause, Ctrl+Num Lock, or the fallback
    Reply,   // a terminal's answer to a query (device attributes, keyboard flags)
  };
  Kind kind = Kind::Silent;
  Key key;  // Key: the key
  // True for presses that do not end a pause: Shift, Ctrl, Alt, Insert, Caps Lock,
  // Num Lock and Scroll Lock pressed alone (and Ctrl+Num Lock, which is a Pause event too),
  // and every Reply. A pause ends only on an event whose keepsPause is false.
  bool keepsPause = false;
  Text reply;  // Reply: the whole answer sequence as received
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct DecoderOptions {
  bool linuxConsole = false;   // TERM=linux: ESC [ P is Pause, ESC [ [ A..E are F1-F5
  bool kittyProtocol = false;  // the terminal reports keys in the kitty keyboard protocol
  bool minttyKeys = false;     // mintty: 0x1D is Pause and 0x1C is Break
  // The terminal's character set; null or UTF-8: typed characters come as UTF-8, else
  // they are the 8-bit set's, or UTF-8 where the bytes form it (see above).
  const ScreenCharset* charset = nullptr;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(DecoderOptions options = {});

  // Decodes every complete key in `bytes` (after what is pending) into `out`.
  void feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // True while the bytes seen end in an incomplete sequence, such as a lone ESC.
  bool pending() const;
  // True while what is pending is a terminal string with something after its introducer,
  // or a CSI sequence with parameters: a terminal's answer, which comes in one piece from
  // the terminal but may be split on the way, so its rest is worth a longer wait than a
  // key's. A lone ESC, ESC [ or a string's introducer alone may be keys: false.
  bool pendingSequence() const;
  // No more bytes came in time: decode what is pending as typed (ESC alone is Esc).
  void flush(std::vector<KeyEvent>& out);
  // Whatever is pending gives no key when it completes (or is flushed): the keys typed so
  // far are being discarded. Break, pause and the terminal's answers still come out.
  void discardPending();

  const DecoderOptions& options() const { return options_; }
  void setOptions(DecoderOptions options) { options_ = options; }

 private:
  // Where the decoder stands in the bytes seen so far.
  enum class State : std::uint8_t {
    Ground,         // between keys
    Escape,         // after ESC
    EscapeEscape,   // after ESC ESC: Esc, or Alt with the sequence that follows
    Csi,            // inside ESC [ ...
    Ss3,            // inside ESC O ...
    LinuxFunction,  // after ESC [ [ on the Linux console
    Utf8,           // inside a multi-byte character
    AltUtf8,        // inside a multi-byte character after ESC
    Overlong,       // skipping the rest of a sequence too long to keep
    String,         // inside a terminal string: OSC, DCS, APC, PM or SOS
  };
  // Longest escape sequence kept whole, final byte included; longer ones are skipped.
  static constexpr std::size_t kMaxSequence = 128;

  // Decodes one byte; true when the byte ended a broken sequence and must be decoded again.
  bool step(unsigned char byte, std::vector<KeyEvent>& out);
  // step() in each state but Ground, which takes no byte back.
  bool escapeStep(unsigned char byte, std::vector<KeyEvent>& out);
  bool escapeEscapeStep(unsigned char byte, std::vector<KeyEvent>& out);
  bool csiStep(unsigned char byte, std::vector<KeyEvent>& out);
  bool ss3Step(unsigned char byte, std::vector<KeyEvent>& out);
  bool linuxFunctionStep(unsigned char byte, std::vector<KeyEvent>& out);
  bool overlongStep(unsigned char byte, std::vector<KeyEvent>& out);
  bool stringStep(unsigned char byte, std::vector<KeyEvent>& out);
  bool utf8Step(unsigned char byte, std::vector<KeyEvent>& out);
  // A character of the 8-bit set, or Silent for a byte that is none.
  KeyEvent eightBitChar(unsigned char byte) const;
  // What a UTF-8 character cut short gives: in an 8-bit set each of its bytes is the set's
  // character (after ESC the first is Alt with it, which has no code), else nothing.
  void brokenUtf8(std::vector<KeyEvent>& out) const;
  // A C1 control byte (or code point) that opens a sequence, as the sequence's ESC form;
  // false for any other.
  bool startC1(char32_t control, unsigned char introducerForm);
  // What a string's introducer alone gives, broken off or flushed: the Alt key its ESC form
  // spells, the eighth-bit control its UTF-8 form is, nothing for its 8-bit byte.
  KeyEvent introducerKey() const;
  // The string kept answers one of the program's queries.
  bool keptAnswer() const;
  // The string has ended: a kept answer comes out as a reply.
  void endString(std::vector<KeyEvent>& out);
  // step() with the keys of a discarded sequence dropped; true as for step().
  bool decode(unsigned char byte, std::vector<KeyEvent>& out);
  void ground(unsigned char byte, std::vector<KeyEvent>& out);
  bool eightBit() const { return options_.charset != nullptr && !options_.charset->utf8(); }
  void startUtf8(unsigned char lead, State state);
  // After ESC and the introducer's byte, or its C1 form (`form`: 0 ESC, 1 the 8-bit
  // byte, 2 UTF-8).
  void startString(unsigned char introducer, unsigned char form = 0);
  void append(unsigned char byte);
  void reset();

  DecoderOptions options_;
  std::string buffer_;  // the escape sequence so far
  State state_ = State::Ground;
  char32_t codepoint_ = 0;          // the character decoded so far
  std::uint8_t utf8Left_ = 0;       // continuation bytes still to come
  std::uint8_t utf8Low_ = 0x80;     // range allowed for the next continuation byte
  std::uint8_t utf8High_ = 0xBF;
  std::array<unsigned char, 4> utf8Bytes_{};  // its bytes so far
  std::uint8_t utf8Count_ = 0;
  bool altPrefix_ = false;        // the sequence came after ESC ESC: Alt with its key
  bool stringBegun_ = false;      // a byte has come after the string's introducer
  bool stringEsc_ = false;        // the string's last byte was ESC: ST if '\\' follows
  std::uint8_t stringUtf8Left_ = 0;  // continuation bytes a UTF-8 character in it awaits
  bool stringLeadC2_ = false;     // that character began with C2: with 9C it is ST
  unsigned char stringForm_ = 0;  // how the introducer came: 0 ESC, 1 8-bit byte, 2 UTF-8
  bool stringKept_ = false;       // a DCS or OSC short enough to be kept in buffer_, as an answer
  // Bytes fed so far, where the pending sequence began, and the first byte not discarded.
  std::uint64_t fed_ = 0;
  std::uint64_t sequenceStart_ = 0;
  std::uint64_t keepFrom_ = 0;

  friend struct KeyDecoderProbe;  // the tests' and the fuzz target's view of the buffer
};

// The keys without a character by name, and the key events of characters, for a port that
// gets keys by name and character instead of as bytes (the Windows console's key records).
// The decoder names them so too.
enum class NamedKey : std::uint8_t {
  Up, Down, Right, Left, Home, End, Insert, Delete, PageUp, PageDown, Begin,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
// The modifiers held with a key.
struct KeyModifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool extra = false;  // super, hyper or meta: no key of the table has them
  bool capsLock = false;
};
// The named key with those modifiers: its extended code, or Silent outside the table.
KeyEvent namedKeyEvent(NamedKey key, KeyModifiers mods);
// The events by kind: a key of one character or of an extended code, a press that gives
// no key, the pause and the break requests.
inline KeyEvent charKey(std::uint32_t code) {
  return {KeyEvent::Kind::Key, Key::character(static_cast<std::uint8_t>(code)), false, {}};
}
inline KeyEvent extKey(int code, bool keepsPause = false) {
  return {KeyEvent::Kind::Key, Key::extended(static_cast<std::uint8_t>(code)), keepsPause, {}};
}
inline KeyEvent silent(bool keepsPause = false) {
  return {KeyEvent::Kind::Silent, {}, keepsPause, {}};
}
inline KeyEvent pauseKey(bool keepsPause = false) {
  return {KeyEvent::Kind::Pause, {}, keepsPause, {}};
}
inline KeyEvent breakKey() { return {KeyEvent::Kind::Break, {}, false, {}}; }
// A typed printable character: ASCII as itself, others as their screen code, or Silent.
KeyEvent typedCharEvent(char32_t ch);
// Alt with a character: the letters and the digit row have codes, others are Silent.
KeyEvent altCharEvent(char32_t ch);

}  // namespace rug
