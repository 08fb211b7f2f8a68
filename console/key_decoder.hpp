// Turns the bytes a terminal sends for key presses into key texts, and recognises the
// break and pause combinations and the terminal's answers to the program's queries.
// Pure: the same keys come out however the bytes are split into reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // Num Lock and Scroll Lock pressed alone (and Ctrl+Num Lock).
  bool keepsPause = false;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct DecoderOptions {
  bool linuxConsole = false;   // TERM=linux: ESC [ P is Pause, ESC [ [ A..E are F1-F5
  bool kittyProtocol = false;  // the terminal reports keys in the kitty keyboard protocol
  bool minttyKeys = false;     // mintty: 0x1D is Pause and 0x1C is Break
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
  DecoderOptions options_;
  std::string buffer_;
};

}  // namespace rug
