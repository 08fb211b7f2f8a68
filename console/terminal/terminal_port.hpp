// What the console needs of a terminal: show the screen model, ring the bell and hand
// over the bytes typed. The real terminal layer and the tests' fake terminals serve it.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/terminal/key_decoder.hpp"
#include "console/screen_model.hpp"

namespace rug {

struct PortRead {
  std::size_t count = 0;  // bytes placed in the buffer
  bool ended = false;     // the input has ended (end of a redirected input)
};

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  // Brings what the user sees up to date with `model` and sounds `bells` bells.
  // `text` is everything printed since the last call, line ends as "\r\n", for an
  // output that is a plain byte stream; `passEnd` marks the end of one pass of a
  // redrawing loop, whose text a byte stream leaves out when it repeats the last pass.
  virtual void present(const ScreenModel& model, std::string_view text, int bells,
                       bool passEnd) = 0;

  // Waits at most `timeoutMs` milliseconds for input (0: only looks; -1: no limit),
  // returning early on a signal, and reads what has arrived.
  virtual PortRead read(char* buffer, std::size_t capacity, int timeoutMs) = 0;

  // The output is a plain byte stream that wants the printed text, not the screen.
  virtual bool wantsText() const = 0;

  // The input is not a terminal: every byte is one key, nothing is decoded.
  virtual bool keysAreBytes() const = 0;
  virtual DecoderOptions keyOptions() const = 0;

  // True once for each interrupt signal (a break request from outside).
  virtual bool takeInterrupt() = 0;

  // An answer of the terminal to one of the port's queries (device attributes,
  // keyboard protocol flags), found among the typed bytes.
  virtual void onReply(std::string_view reply) { (void)reply; }

  // A milliseconds clock that only goes forward, and a plain pause.
  virtual long long monotonicMs() = 0;
  virtual void sleepMs(int ms) = 0;
};

}  // namespace rug
