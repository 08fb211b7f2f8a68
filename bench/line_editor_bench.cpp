// A full line pasted into the line editor: how many redraws and terminal updates it costs.
// The paste arrives while the editor waits for a key, as it does after the prompt shows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "console/line_editor.hpp"
#include "console/text_console.hpp"
#include "tests/unit/fake_terminal.hpp"

namespace {

// Hands over one scripted read each time the editor waits, none while it only looks.
class WaitingTerminal : public rug::testing::FakeTerminal {
 public:
  rug::PortRead readBytes(char* buffer, std::size_t capacity, rug::WaitNs timeout) override {
    if (timeout == 0) return {};
    return FakeTerminal::readBytes(buffer, capacity, timeout);
  }
};

// state.range(0): bytes per read; 255 is one paste, 1 is typing key by key.
void BM_PasteFullLine(benchmark::State& state) {
  const auto perRead = static_cast<std::size_t>(state.range(0));
  const std::string paste(rug::kEntryLimit, '7');
  int redraws = 0;
  int presents = 0;
  for (auto _ : state) {
    WaitingTerminal term;
    rug::TextConsole console(term);
    console.screen.clearScreen();
    console.screen.printText("Quanto guadagni all'anno? Euro ");
    for (std::size_t i = 0; i < paste.size(); i += perRead) term.type(paste.substr(i, perRead));
    term.type("\r");
    rug::EditedLine edited = rug::editLineCounted(console.screen, console.keys);
    benchmark::DoNotOptimize(edited.text);
    redraws = edited.redraws;
    presents = term.presents;
  }
  state.counters["redraws"] = redraws;
  state.counters["presents"] = presents;
}
BENCHMARK(BM_PasteFullLine)->Arg(255)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
