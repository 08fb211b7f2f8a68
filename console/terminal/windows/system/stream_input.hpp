// A redirected standard input on Windows (a pipe or a file) as the source of a byte input:
// a thread reads it ahead, since a pipe cannot always be asked how much it holds (wine's pipes
// answer no such question), so that a look at the input never waits for the writer.
#pragma once

#include <cstddef>

#include "console/terminal/byte_input.hpp"

namespace rug {

class StreamInput : public ByteSource {
 public:
  // Starts reading `handle` (the standard input's) on a thread of its own.
  explicit StreamInput(void* handle);
  StreamInput(const StreamInput&) = delete;
  StreamInput& operator=(const StreamInput&) = delete;

  PortRead readBytes(char* buffer, std::size_t capacity, WaitNs timeout) override;
  long long monotonicMs() override;

  struct Shared;

 private:
  // Held by the reader too, which may sit in a read when the program ends: it is never
  // freed, and goes with the process.
  Shared* shared_;
};

// A monotonic milliseconds clock from the performance counter.
long long windowsMonotonicMs();

}  // namespace rug
