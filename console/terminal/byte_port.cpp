#include "console/terminal/byte_port.hpp"

#include <algorithm>

namespace rug {

namespace {

// Bytes read in one call at most, so that a flood cannot stall a pass of a loop.
constexpr std::size_t kMaxBytesPerCall = 64 * 1024;

}  // namespace

void BytePort::takeBytes(std::string_view bytes, std::vector<KeyEvent>& out) {
  for (const char b : bytes) {
    if (b == '\n' && lastWasCr_) {
      lastWasCr_ = false;  // CR LF is one Enter
      continue;
    }
    lastWasCr_ = (b == '\r');
    out.push_back(charKey(static_cast<unsigned char>(b)));
  }
}

// Hands the answers found among the events from `from` on to the port, and drops them.
void BytePort::take(std::vector<KeyEvent>& out, std::size_t from) {
  auto kept = out.begin() + static_cast<std::ptrdiff_t>(from);
  for (auto it = kept; it != out.end(); ++it) {
    if (it->kind == KeyEvent::Kind::Reply) {
      onReply(it->reply);
    } else {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
  }
  out.erase(kept, out.end());
}

bool BytePort::readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) {
  if (ended_) return true;
  const std::size_t from = out.size();
  const bool bytesAreKeys = keysAreBytes();
  bool waitOver = false;
  if (!bytesAreKeys && decoder_.pending()) {
    // Wait no longer than the rest of the ESC wait (or a begun answer's), then count what is
    // pending as typed.
    const long long wait = decoder_.pendingSequence() ? kSequenceWaitMs : kEscapeWaitMs;
    const WaitNs left = (pendingSince_ + wait - monotonicMs()) * kNsPerMs;
    if (left <= 0) {
      // Bytes that came while the program was busy elsewhere may still finish the sequence:
      // they are read first, and only when none has come is what is pending typed.
      waitOver = true;
      timeout = 0;
    } else if (timeout < 0 || timeout > left) {
      timeout = left;
    }
  }
  char buffer[4096];
  std::size_t total = 0;
  const std::size_t limit = std::min(room, kMaxBytesPerCall);
  WaitNs wait = timeout;
  while (total < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - total);
    const PortRead got = readBytes(buffer, want, wait);
    wait = 0;
    if (got.count > 0) {
      total += got.count;
      const std::string_view bytes(buffer, got.count);
      if (bytesAreKeys) {
        takeBytes(bytes, out);
      } else {
        decoder_.feed(bytes, out);
        if (decoder_.pending()) pendingSince_ = monotonicMs();
      }
    }
    if (got.ended) {
      ended_ = true;
      decoder_.flush(out);
      break;
    }
    if (got.count < want) break;  // nothing more has arrived
  }
  if (waitOver && total == 0 && decoder_.pending()) decoder_.flush(out);
  take(out, from);
  return ended_;
}

}  // namespace rug
