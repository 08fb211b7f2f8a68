// A terminal for tests and fuzz targets: typed bytes come from a script and are read through
// a byte input as the terminal layer's are, what is shown is counted and the terminal's
// answers are noted. Time passes only by the waits asked for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/byte_input.hpp"

namespace rug::testing {

class FakeTerminal : public TerminalPort, public ByteSource {
 public:
  // `bytesAreKeys`: behave as a redirected input (every byte a key, its end the end).
  explicit FakeTerminal(bool bytesAreKeys = false, bool wantsText = false)
      : bytesAreKeys_(bytesAreKeys), wantsText_(wantsText), input_({}, bytesAreKeys) {}

  // Queues bytes that arrive as one read.
  void type(std::string_view bytes) { chunks_.push_back({std::string(bytes), 0}); }
  // Queues bytes that arrive only once the fake clock has reached `atMs`.
  void typeAt(long long atMs, std::string_view bytes) {
    chunks_.push_back({std::string(bytes), atMs});
  }
  // After the scripted bytes, the input ends (a redirected input at its end).
  void endInput() { endAfterScript_ = true; }

  void present(const ScreenModel&, std::string_view text, int rung, bool passEnd) override {
    ++presents;
    bells += rung;
    if (passEnd) ++passes;
    written += text;
  }
  PortRead readBytes(char* buffer, std::size_t capacity, WaitNs timeout) override {
    if (++reads == interruptAtRead) interrupt = true;
    if (timeout != 0) {
      waits.push_back(timeout);
      // A wait lasts until the next scripted bytes are due or its limit, whichever comes
      // first; the fake's clock counts milliseconds, so a shorter wait lasts one. A wait
      // without limit and nothing left to come lasts a second.
      const long long limit = timeout < 0 ? -1 : now_ + wholeMilliseconds(timeout);
      if (!chunks_.empty() && (limit < 0 || chunks_.front().at <= limit)) {
        now_ = std::max(now_, chunks_.front().at);
      } else {
        now_ = limit < 0 ? now_ + 1000 : limit;
      }
    }
    if (chunks_.empty() || chunks_.front().at > now_) {
      if (chunks_.empty() && timeout < 0 && !endAfterScript_ && ++idleWaits > 10000) {
        throw std::runtime_error("the program waits for keys the test never types");
      }
      return {0, endAfterScript_ && chunks_.empty()};
    }
    std::string& chunk = chunks_.front().bytes;
    const std::size_t n = std::min({capacity, readLimit, chunk.size()});
    chunk.copy(buffer, n);
    chunk.erase(0, n);
    if (chunk.empty()) chunks_.pop_front();
    return {n, false};
  }
  bool readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) override {
    return input_.readKeys(*this, out, room, timeout, &replies);
  }
  void dropHeldKeys() override { input_.dropHeldKeys(); }
  bool wantsText() const override { return wantsText_; }
  bool keysAreBytes() const override { return bytesAreKeys_; }
  bool takeInterrupt() override {
    const bool was = interrupt;
    interrupt = false;
    return was;
  }
  int suspendKey() const override { return suspendCode; }
  void suspend() override { ++suspends; }
  long long monotonicMs() override { return now_; }
  void sleepMs(int ms) override { now_ += ms; }

  bool scriptDone() const { return chunks_.empty(); }

  int presents = 0;
  int bells = 0;
  int passes = 0;
  int reads = 0;
  int idleWaits = 0;  // waits without limit with nothing left to read
  std::vector<WaitNs> waits;  // the limits of the reads that could wait, in order
  bool interrupt = false;
  std::string written;
  std::vector<std::string> replies;  // the terminal's answers, as the port took them
  // Set by a test: the most bytes one read hands over, and the read (counted from 1) at
  // which an interrupt arrives (0: none).
  std::size_t readLimit = std::numeric_limits<std::size_t>::max();
  int interruptAtRead = 0;
  int suspendCode = -1;  // the terminal's suspend key, as a key read gives it
  int suspends = 0;

 private:
  bool bytesAreKeys_;
  bool wantsText_;
  ByteInput input_;
  bool endAfterScript_ = false;
  struct Chunk {
    std::string bytes;
    long long at;
  };
  std::deque<Chunk> chunks_;
  long long now_ = 0;
};

}  // namespace rug::testing
