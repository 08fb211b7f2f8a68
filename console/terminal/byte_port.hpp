// A terminal port whose input is a byte stream: it turns the bytes into key events itself,
// through the key decoder and its ESC wait, or, for an input that is not a terminal, one
// key per byte with CR LF as one Enter. The terminal's answers to the port's own queries
// stay in the port.
#pragma once

#include <cstddef>
#include <string_view>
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

class BytePort : public TerminalPort {
 public:
  explicit BytePort(DecoderOptions options = {}) : decoder_(options) {}

  bool readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) final;
  void dropHeldKeys() final { decoder_.discardPending(); }

  // Waits at most `timeout` for input, returning early on a signal, and reads what has
  // arrived.
  virtual PortRead readBytes(char* buffer, std::size_t capacity, WaitNs timeout) = 0;

 protected:
  // An answer of the terminal to one of the port's queries, found among the typed bytes.
  virtual void onReply(std::string_view reply) { (void)reply; }
  void setKeyOptions(DecoderOptions options) { decoder_.setOptions(options); }
  const DecoderOptions& keyOptions() const { return decoder_.options(); }

 private:
  void take(std::vector<KeyEvent>& out, std::size_t from);
  void takeBytes(std::string_view bytes, std::vector<KeyEvent>& out);

  KeyDecoder decoder_;
  long long pendingSince_ = 0;
  bool lastWasCr_ = false;
  bool ended_ = false;
};

}  // namespace rug
