#include "app/program_flow.hpp"

#include "app/title_screen.hpp"
#include "app/working_screens.hpp"
#include "console/error_stop.hpp"
#include "core/program_stop.hpp"
#include "console/step_check.hpp"

namespace rug {

namespace {

enum class FlowState { TitleScreen, EnterAll, EnterTime, Summary, Ticking };

// The live counter's keys besides ESC: M asks the days and hours again, R every figure.
constexpr Key kTimeKey = Key::character('M');
constexpr Key kAllKey = Key::character('R');

// All state of one run; numbers start at 0 and texts empty.
struct ProgramFlow {
  PayProfile profile;
  RateSheet rates;
  float colourLevel = 0.0f;
  Key lastKey;
  Text dateLabel;
  Stopwatch stopwatch;
  FlowState state = FlowState::TitleScreen;
};

// One live count; returns the state the key chose (EnterTime or EnterAll).
FlowState runTicking(ProgramFlow& flow, TextConsole& console, Clock& clock) {
  for (;;) {
    drawLiveLines(console, clock, flow.rates, flow.stopwatch, flow.dateLabel);
    stepCheck(console.keys);
    // Nothing on screen can change before the clock's next hundredth or a key, so the
    // pass waits for whichever comes first.
    flow.lastKey = console.keys.pollKey(clock.nsToNextHundredth());
    if (flow.lastKey.empty()) continue;
    flow.lastKey = upperCase(flow.lastKey);
    if (flow.lastKey == kEscKey) {
      console.screen.ringBell();
      console.screen.clearScreen();
      endProgram();
    }
    if (flow.lastKey == kTimeKey || flow.lastKey == kAllKey) {
      console.screen.ringBell();
      console.screen.clearScreen();
      return flow.lastKey == kTimeKey ? FlowState::EnterTime : FlowState::EnterAll;
    }
  }
}

// Runs the flow from the start; it ends only by a stop (it throws ProgramStop).
[[noreturn]] void runFlow(ProgramFlow& flow, TextConsole& console, Clock& clock) {
  flow = ProgramFlow{};
  console.screen.clearScreen();
  flow.colourLevel = 9.0f;
  for (;;) {
    switch (flow.state) {
      case FlowState::TitleScreen:
        flow.lastKey = runTitleLoop(console, flow.colourLevel).key;
        flow.state = FlowState::EnterAll;
        break;
      case FlowState::EnterAll:
        stepCheck(console.keys);
        console.screen.clearScreen();
        askAnnualPay(console, flow.profile);
        flow.state = FlowState::EnterTime;
        break;
      case FlowState::EnterTime:
        askWorkTime(console, flow.profile);
        stepCheck(console.keys);
        flow.rates.megasecondRate = megasecondRate(flow.profile.annualPay);
        flow.state = FlowState::Summary;
        break;
      case FlowState::Summary:
        flow.stopwatch = drawSummary(console, clock, flow.profile, flow.rates, flow.dateLabel);
        flow.state = FlowState::Ticking;
        break;
      case FlowState::Ticking:
        flow.state = runTicking(flow, console, clock);
        break;
    }
  }
}

}  // namespace

int runProgram(TextConsole& console, Clock& clock, bool interactive) {
  ProgramFlow flow;
  try {
    runFlow(flow, console, clock);
  } catch (const ProgramStop& stop) {
    try {
      finishRun(console.screen, console.keys, stop, interactive);
    } catch (const ProgramStop&) {
      // The terminal went away while the report was written: nothing more to do.
    }
  }
  return 0;
}

}  // namespace rug
