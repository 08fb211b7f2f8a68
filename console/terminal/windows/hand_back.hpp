// What hands the Windows console back from another thread: the console's control handler
// runs on a thread of its own, and a crash handler wherever the crash was. The port fills a
// fresh copy of what there is to undo each time it changes and publishes it whole, so that
// a reader takes one ready copy or the one before it, never a half-written one.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "console/terminal/windows/console_api.hpp"
#include "console/terminal/windows/windows_modes.hpp"

namespace rug {

struct HandBackCopy {
  std::string reset;                  // the terminal sequences' modes undone
  std::vector<SavedSetting> settings;  // as found, the newest change first
  ConsoleColourTable colours{};       // the table found, for the Colours setting
};

// Sets one setting back as found.
void applySaved(ConsoleApi& api, const SavedSetting& saved, const ConsoleColourTable& colours);

class HandBackBoard {
 public:
  // The main thread's: `copy` becomes the one a hand-back uses. Every copy published stays
  // for the board's lifetime (a few, one per setting or mode taken), since a reader may
  // still hold the one before.
  void publish(HandBackCopy copy);
  // Whoever comes first hands back, once: true for the first caller.
  bool claim() { return !done_.exchange(true); }
  // The claimer's hand-back is over.
  void finish() { finished_.store(true); }
  // From any thread: the published copy applied, if no hand-back has begun; if one has,
  // waits a moment for it to end, since the process ends when this returns.
  void handBackNow(ConsoleApi& api);

  static constexpr int kWaitMs = 1000;

 private:
  std::vector<std::unique_ptr<const HandBackCopy>> kept_;
  std::atomic<const HandBackCopy*> ready_{nullptr};
  std::atomic<bool> done_{false};
  std::atomic<bool> finished_{false};
};

}  // namespace rug
