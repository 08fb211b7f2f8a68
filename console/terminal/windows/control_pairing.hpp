// A press the Windows console may report twice: as a control event and as a key record
// (Ctrl+Break as the break event and Cancel, Ctrl+C as its event and the character 3, where
// a console sends the event in spite of the input mode). The two of one press count once:
// whichever comes first counts, and the other kind arriving within a short time after it is
// its pair. Pure.
#pragma once

namespace rug {

class ControlPairing {
 public:
  // How far apart the two halves of one press may arrive.
  static constexpr long long kPairMs = 500;

  // The press from the control event (from a key record) at `nowMs`: true when it counts.
  bool fromEvent(long long nowMs) { return take(Source::Event, nowMs); }
  bool fromKey(long long nowMs) { return take(Source::Key, nowMs); }

 private:
  enum class Source { None, Event, Key };
  bool take(Source source, long long nowMs);

  Source waiting_ = Source::None;  // the kind of the last press counted, still unpaired
  long long at_ = 0;
};

}  // namespace rug
