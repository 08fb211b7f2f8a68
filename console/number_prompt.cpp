#include "console/number_prompt.hpp"

#include "console/line_editor.hpp"
#include "core/number_scan.hpp"

namespace rug {

namespace {

// After a refused line: its reason where it has one, then the request to start again.
void refuse(ScreenOutput& screen, EntryVerdict verdict) {
  if (verdict == EntryVerdict::Overflow) {
    screen.endLine();
    screen.printText("Overflow");
  } else if (verdict == EntryVerdict::TypeMismatch) {
    screen.endLine();
    screen.printText("Type mismatch");
  }
  screen.endLine();
  screen.printText("Redo from start");
  screen.endLine();
}

template <typename Value, typename Reader>
void askUntilAccepted(TextConsole& console, std::string_view prompt, Value& target,
                      Reader read) {
  for (;;) {
    console.screen.printText(prompt);
    const Text line = editLine(console.screen, console.keys);
    console.screen.endLine();  // from the row the cursor stood on at Enter
    const auto reading = read(line);
    if (reading.verdict == EntryVerdict::Accepted) {
      target = reading.value;
      return;
    }
    refuse(console.screen, reading.verdict);
  }
}

}  // namespace

void NumberPrompt(TextConsole& console, std::string_view prompt, std::int32_t& target) {
  askUntilAccepted(console, prompt, target, readInteger);
}

void NumberPrompt(TextConsole& console, std::string_view prompt, float& target) {
  askUntilAccepted(console, prompt, target, readSingle);
}

}  // namespace rug
