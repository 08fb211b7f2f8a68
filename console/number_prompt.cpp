#include "console/number_prompt.hpp"

#include "console/line_editor.hpp"
#include "core/number_scan.hpp"

namespace rug {

namespace {

// After a refused line: its reason where it has one, then the request to start again.
void refuse(TextConsole& console, EntryVerdict verdict) {
  if (verdict == EntryVerdict::Overflow) {
    console.endLine();
    console.printText("Overflow");
  } else if (verdict == EntryVerdict::TypeMismatch) {
    console.endLine();
    console.printText("Type mismatch");
  }
  console.endLine();
  console.printText("Redo from start");
  console.endLine();
}

template <typename Value, typename Reader>
void askUntilAccepted(TextConsole& console, std::string_view prompt, Value& target,
                      Reader read) {
  for (;;) {
    console.printText(prompt);
    const Text line = editLine(console);
    console.endLine();  // from the row the cursor stood on at Enter
    const auto reading = read(line);
    if (reading.verdict == EntryVerdict::Accepted) {
      target = reading.value;
      return;
    }
    refuse(console, reading.verdict);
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
