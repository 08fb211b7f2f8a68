#include "app/program_flow.hpp"

#include "app/title_screen.hpp"
#include "app/working_screens.hpp"
#include "console/error_stop.hpp"
#include "core/program_stop.hpp"
#include "console/step_check.hpp"

namespace rug {

namespace {

enum class FlowState { TitleScreen, EnterAll, EnterTime, Summary, Ticking };

// All state of one run; numbers start at 0 and texts empty.
struct ProgramFlow {
  PayProfile profile;
  RateSheet rates;
  float colourLevel = 0.0f;
  Text lastKey;
  Text dateLabel;
  Stopwatch stopwatch;
  FlowState state = FlowState::TitleScreen;
};

// One live count; returns the state the key chose (EnterTime or EnterAll).
FlowState runTicking(ProgramFlow& flow, TextConsole& console, Clock& clock) {
  for (;;) {
    drawLiveLines(console, clock, flow.rates, flow.stopwatch, flow.dateLabel);
    stepCheck(console);
    // Nothing on screen can change before the clock's next hundredth or a key, so the
    // pass waits for whichever comes first.
    flow.lastKey = console.pollKey(clock.nsToNextHundredth());
    if (flow.lastKey.empty()) continue;
    flow.lastKey = upperCase(flow.lastKey);
    if (flow.lastKey == charFromCode(27)) {
      console.ringBell();
      console.clearScreen();
      endProgram();
    }
    if (flow.lastKey == "M" || flow.lastKey == "R") {
      console.ringBell();
      console.clearScreen();
      return flow.lastKey == "M" ? FlowState::EnterTime : FlowState::EnterAll;
    }
  }
}

// Runs the flow from the start; it ends only by a stop (it throws ProgramStop).
[[noreturn]] void runFlow(ProgramFlow& flow, TextConsole& console, Clock& clock) {
  flow = ProgramFlow{};
  console.clearScreen();
  flow.colourLevel = 9.0f;
  for (;;) {
    switch (flow.state) {
      case FlowState::TitleScreen:
        flow.lastKey = runTitleLoop(console, flow.colourLevel).key;
        flow.state = FlowState::EnterAll;
        break;
      case FlowState::EnterAll:
        stepCheck(console);
        console.clearScreen();
        askAnnualPay(console, flow.profile);
        flow.state = FlowState::EnterTime;
        break;
      case FlowState::EnterTime:
        askWorkTime(console, flow.profile);
        stepCheck(console);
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
      finishRun(console, stop, interactive);
    } catch (const ProgramStop&) {
      // The terminal went away while the report was written: nothing more to do.
    }
  }
  return 0;
}

}  // namespace rug
