/*
 * Undoes the console changes recorded in the last published copy, once however many threads ask.
 * The main thread publishes complete copies through an atomic pointer; the caller that wins the
 * claim writes that copy's reset sequences first, then sets back its settings in list order. A
 * later caller touches nothing and only waits for the first to finish.
 */
#include "console/terminal/windows/hand_back.hpp"

namespace rug {

void applySaved(ConsoleApi& api, const SavedSetting& saved, const ConsoleColourTable& colours) {
  switch (saved.setting) {
    case ConsoleSetting::InputMode: api.setInputMode(saved.value); break;
    case ConsoleSetting::OutputMode: api.setOutputMode(saved.value); break;
    case ConsoleSetting::OutputCodePage: api.setOutputCodePage(saved.value); break;
    case ConsoleSetting::Cursor:
      api.setCursorInfo(cursorSize(saved.value), cursorVisible(saved.value));
      break;
    case ConsoleSetting::Colours: api.setColourTable(colours); break;
  }
}

void HandBackBoard::publish(HandBackCopy copy) {
  kept_.push_back(std::make_unique<const HandBackCopy>(std::move(copy)));
  // The release pairs with the acquire in handBackNow: a thread that sees this pointer also sees
  // the whole copy behind it.
  ready_.store(kept_.back().get(), std::memory_order_release);
}

void HandBackBoard::handBackNow(ConsoleApi& api) {
  if (!claim()) {
    for (int waited = 0; !finished_.load() && waited < kWaitMs; waited += 10) api.sleepMs(10);
    return;
  }
  const HandBackCopy* copy = ready_.load(std::memory_order_acquire);
  if (copy == nullptr) {
    // Even with nothing to undo the end is announced, or a second caller would wait out all of
    // kWaitMs.
    finish();
    return;
  }
  if (!copy->reset.empty()) {
    std::size_t written = 0;
    api.write(copy->reset, written);
  }
  for (const SavedSetting& s : copy->settings) applySaved(api, s, copy->colours);
  finish();
}

}  // namespace rug
