// One pass of each redrawing loop, as the program runs it (drawing into the screen model,
// the step checks, the renderer's update and the look for a key), against a terminal whose
// input holds nothing or a flood of keys typed ahead: what a pass costs, and what a key
// waiting in the queue adds to the pass that takes it.
#include <benchmark/benchmark.h>

#include <string>

#include "app/title_screen.hpp"
#include "app/working_screens.hpp"
#include "console/terminal/local_clock.hpp"
#include "console/step_check.hpp"
#include "console/terminal/renderer.hpp"
#include "tests/unit/fake_terminal.hpp"

namespace {

// A fake terminal that renders every update as the real one does, into a string.
class RenderingTerminal : public rug::testing::FakeTerminal {
 public:
  void present(const rug::ScreenModel& model, std::string_view text, int rung,
               bool passEnd) override {
    out_.clear();
    renderer_.render(model, out_);
    benchmark::DoNotOptimize(out_.data());
    FakeTerminal::present(model, text, rung, passEnd);
  }

 private:
  rug::Renderer renderer_;
  std::string out_;
};

constexpr int kFlood = 1000;

// state.range(0): keys waiting when the passes start (each pass takes one); 0: none.
// Every iteration is kFlood passes of the live counter.
void BM_LivePasses(benchmark::State& state) {
  const auto waiting = static_cast<std::size_t>(state.range(0));
  RenderingTerminal term;
  rug::TextConsole console(term);
  rug::LocalClock clock;
  rug::RateSheet rates;
  rates.megasecondRate = 862.50634765625f;
  rug::Stopwatch stopwatch;
  rug::Text dateLabel;
  console.screen.clearScreen();
  for (auto _ : state) {
    if (waiting > 0) term.type(std::string(waiting, 'x'));
    for (int pass = 0; pass < kFlood; ++pass) {
      rug::drawLiveLines(console, clock, rates, stopwatch, dateLabel);
      rug::stepCheck(console.keys);
      benchmark::DoNotOptimize(console.keys.pollKey());
    }
  }
  state.SetItemsProcessed(state.iterations() * kFlood);
}
BENCHMARK(BM_LivePasses)->Arg(0)->Arg(kFlood);

// The title drawn again in the same colour, as the pass that starts a colour draws it over
// the last colour's screen (the passes between only count), with the look for a key.
void BM_TitlePasses(benchmark::State& state) {
  RenderingTerminal term;
  rug::TextConsole console(term);
  console.screen.clearScreen();
  for (auto _ : state) {
    for (int pass = 0; pass < kFlood; ++pass) {
      rug::stepCheck(console.keys);
      rug::drawTitleScreen(console, 9);
      rug::stepCheck(console.keys);
      benchmark::DoNotOptimize(console.keys.pollKey());
    }
  }
  state.SetItemsProcessed(state.iterations() * kFlood);
}
BENCHMARK(BM_TitlePasses);

}  // namespace

BENCHMARK_MAIN();
