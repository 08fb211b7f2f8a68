// Ctrl+Break on the Windows console may come twice: as the console's control event and as a
// key record (Cancel). The two of one press are counted as one break: whichever comes first
// counts, and the other kind arriving within a short time after it is its pair. Pure.
#pragma once

namespace rug {

class BreakPairing {
 public:
  // How far apart the two halves of one press may arrive.
  static constexpr long long kPairMs = 500;

  // A break from the control event (from a key record) at `nowMs`: true when it counts.
  bool fromEvent(long long nowMs) { return take(Source::Event, nowMs); }
  bool fromKey(long long nowMs) { return take(Source::Key, nowMs); }

 private:
  enum class Source { None, Event, Key };
  bool take(Source source, long long nowMs);

  Source waiting_ = Source::None;  // the kind of the last break counted, still unpaired
  long long at_ = 0;
};

}  // namespace rug
