// Turns the bytes a terminal sends for key presses into key texts, and recognises the
// break and pause combinations and the terminal's answers to the program's queries; the
// strings a terminal sends (OSC, DCS, APC, PM, SOS) are swallowed whole.
// Pure: the same keys come out however the bytes are split into reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/screen_charset.hpp"
#include "console/text.hpp"

namespace rug {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    Key,     // a key with a key text: one character, or code 0 and an extended code
    Silent,  // a key press that gives no key text (a key outside the table, a modifier)
    Break,   // the break request: Ctrl+Pause (Break), Ctrl+Scroll Lock, or the fallback
    Pause,   // the pause request: Pause, Ctrl+Num Lock, or the fallback
    Reply,   // a terminal's answer to a query (device attributes, keyboard flags)
  };
  Kind kind = Kind::Silent;
  Text text;  // Key: the key text; Reply: the whole answer sequence as received
  // True for presses that do not end a pause: Shift, Ctrl, Alt, Insert, Caps Lock,
  // Num Lock and Scroll Lock pressed alone (and Ctrl+Num Lock, which is a Pause event too),
  // and every Reply. A pause ends only on an event whose keepsPause is false.
  bool keepsPause = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct DecoderOptions {
  bool linuxConsole = false;   // TERM=linux: ESC [ P is Pause, ESC [ [ A..E are F1-F5
  bool kittyProtocol = false;  // the terminal reports keys in the kitty keyboard protocol
  bool minttyKeys = false;     // mintty: 0x1D is Pause and 0x1C is Break
  // The terminal's character set; null or UTF-8: typed characters come as UTF-8, else
  // each byte from 0x80 up is a character of the 8-bit set.
  const ScreenCharset* charset = nullptr;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(DecoderOptions options = {});

  // Decodes every complete key in `bytes` (after what is pending) into `out`.
  void feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // True while the bytes seen end in an incomplete sequence, such as a lone ESC.
  bool pending() const;
  // No more bytes came in time: decode what is pending as typed (ESC alone is Esc).
  void flush(std::vector<KeyEvent>& out);

  const DecoderOptions& options() const { return options_; }
  void setOptions(DecoderOptions options) { options_ = options; }

 private:
  // Where the decoder stands in the bytes seen so far.
  enum class State : std::uint8_t {
    Ground,         // between keys
    Escape,         // after ESC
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
  // Longest terminal string swallowed; past it the string is given up and what follows
  // is read as keys. Its bytes are counted, not kept.
  static constexpr std::size_t kMaxString = 4096;

  // Decodes one byte; true when the byte ended a broken sequence and must be decoded again.
  bool step(unsigned char byte, std::vector<KeyEvent>& out);
  void ground(unsigned char byte, std::vector<KeyEvent>& out);
  bool eightBit() const { return options_.charset != nullptr && !options_.charset->utf8(); }
  void startUtf8(unsigned char lead, State state);
  void append(unsigned char byte);
  void reset();

  DecoderOptions options_;
  std::string buffer_;  // the escape sequence so far
  State state_ = State::Ground;
  char32_t codepoint_ = 0;          // the character decoded so far
  std::uint8_t utf8Left_ = 0;       // continuation bytes still to come
  std::uint8_t utf8Low_ = 0x80;     // range allowed for the next continuation byte
  std::uint8_t utf8High_ = 0xBF;
  std::size_t stringLength_ = 0;  // bytes of the terminal string so far
  bool stringEsc_ = false;        // the string's last byte was ESC: ST if '\\' follows

  friend struct KeyDecoderProbe;  // the tests' and the fuzz target's view of the buffer
};

}  // namespace rug
