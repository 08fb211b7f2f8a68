#include "console/terminal/windows/control_pairing.hpp"

namespace rug {

bool ControlPairing::take(Source source, long long nowMs) {
  if (waiting_ != Source::None && waiting_ != source && nowMs - at_ <= kPairMs) {
    waiting_ = Source::None;  // the other half of the press counted already
    return false;
  }
  waiting_ = source;
  at_ = nowMs;
  return true;
}

}  // namespace rug
