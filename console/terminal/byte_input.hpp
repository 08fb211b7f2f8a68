// A terminal's input read as bytes and turned into key events: through the key decoder
// and its ESC wait, or, for an input that is not a terminal, one key per byte with CR LF
// as one Enter. A port whose input is a byte stream owns one and hands it the source of
// its bytes; the terminal's answers to the port's own queries go back to the port.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/terminal/key_decoder.hpp"
#include "console/terminal/terminal_port.hpp"

namespace rug {

struct PortRead {
  std::size_t count = 0;  // bytes placed in the buffer
  bool ended = false;     // the input has ended (end of a redirected input)
};

// How long a lone ESC waits for the rest of a key sequence before it counts as Esc.
inline constexpr long long kEscapeWaitMs = 25;
// How long a terminal's answer that has begun (a string with some of its text, a CSI
// sequence with parameters) waits for its rest. Terminals send an answer in one write, but
// a link (ssh, a multiplexer, a serial line) may split it and deliver the tail a round
// trip later; 300 ms covers the tens of milliseconds such a split takes on a slow link,
// while keys typed alone never start such a sequence, so no key waits this long.
inline constexpr long long kSequenceWaitMs = 300;

// Where the bytes come from: the port's reads and the clock that times the ESC wait.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Waits at most `timeout` for input, returning early on a signal, and reads what has
  // arrived.
  virtual PortRead readBytes(char* buffer, std::size_t capacity, WaitNs timeout) = 0;
  // A milliseconds clock that only goes forward.
  virtual long long monotonicMs() = 0;
};

class ByteInput {
 public:
  // `bytesAreKeys`: the input is not a terminal, and each byte is one key.
  ByteInput(DecoderOptions options, bool bytesAreKeys);

  // TerminalPort::readKeys over the bytes of `source`. The terminal's answers found among
  // them go to `replies` where given, and are dropped where not; they never reach `out`.
  bool readKeys(ByteSource& source, std::vector<KeyEvent>& out, std::size_t room,
                WaitNs timeout, std::vector<std::string>* replies = nullptr);
  // TerminalPort::dropHeldKeys.
  void dropHeldKeys() { decoder_.discardPending(); }

  const DecoderOptions& options() const { return decoder_.options(); }
  void setOptions(DecoderOptions options) { decoder_.setOptions(options); }

 private:
  void takeBytes(std::string_view bytes, std::vector<KeyEvent>& out);

  KeyDecoder decoder_;
  const bool bytesAreKeys_;
  long long pendingSince_ = 0;
  bool lastWasCr_ = false;
  bool ended_ = false;
};

}  // namespace rug
