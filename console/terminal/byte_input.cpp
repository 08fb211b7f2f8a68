#include "console/terminal/byte_input.hpp"

#include <algorithm>
#include <utility>

namespace rug {

namespace {

// Bytes read in one call at most, so that a flood cannot stall a pass of a loop.
constexpr std::size_t kMaxBytesPerCall = 64 * 1024;

// Takes the answers found among the events from `from` on out of them, into `replies`
// where given.
void takeReplies(std::vector<KeyEvent>& out, std::size_t from, std::vector<std::string>* replies) {
  auto kept = out.begin() + static_cast<std::ptrdiff_t>(from);
  for (auto it = kept; it != out.end(); ++it) {
    if (it->kind == KeyEvent::Kind::Reply) {
      if (replies != nullptr) replies->push_back(std::move(it->reply));
    } else {
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
  }
  out.erase(kept, out.end());
}

}  // namespace

ByteInput::ByteInput(DecoderOptions options, bool bytesAreKeys)
    : decoder_(options), bytesAreKeys_(bytesAreKeys) {}

void ByteInput::takeBytes(std::string_view bytes, std::vector<KeyEvent>& out) {
  for (const char b : bytes) {
    if (b == '\n' && lastWasCr_) {
      lastWasCr_ = false;  // CR LF is one Enter
      continue;
    }
    lastWasCr_ = (b == '\r');
    out.push_back(charKey(static_cast<unsigned char>(b)));
  }
}

bool ByteInput::readKeys(ByteSource& source, std::vector<KeyEvent>& out, std::size_t room,
                         WaitNs timeout, std::vector<std::string>* replies) {
  if (ended_) return true;
  const std::size_t from = out.size();
  const bool bytesAreKeys = bytesAreKeys_;
  bool waitOver = false;
  if (!bytesAreKeys && decoder_.pending()) {
    // Wait no longer than the rest of the ESC wait (or a begun answer's), then count what is
    // pending as typed.
    const long long wait = decoder_.pendingSequence() ? kSequenceWaitMs : kEscapeWaitMs;
    const WaitNs left = (pendingSince_ + wait - source.monotonicMs()) * kNsPerMs;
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
    const PortRead got = source.readBytes(buffer, want, wait);
    wait = 0;
    if (got.count > 0) {
      total += got.count;
      const std::string_view bytes(buffer, got.count);
      if (bytesAreKeys) {
        takeBytes(bytes, out);
      } else {
        decoder_.feed(bytes, out);
        if (decoder_.pending()) pendingSince_ = source.monotonicMs();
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
  takeReplies(out, from, replies);
  return ended_;
}

}  // namespace rug
