#include "app/program_flow.hpp"

#include "app/title_screen.hpp"
#include "app/working_screens.hpp"
#include "console/error_stop.hpp"
#include "console/program_stop.hpp"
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

// How long a title pass waits for a key when none is waiting: a key is answered at once,
// the loop costs almost nothing, and the colour steps about once a second. The live
// counter waits instead until the clock's next hundredth, or a key.
constexpr int kPassWaitMs = 1;
// Title passes run in groups of this many, waiting once per group.
constexpr int kTitleGroup = 10;

void runTitle(ProgramFlow& flow, TextConsole& console) {
  for (int pass = 1;; ++pass) {
    stepCheck(console);
    stepColourLevel(flow.colourLevel);
    drawTitleScreen(console, titleColour(flow.colourLevel));
    stepCheck(console);
    // The passes come in groups: every pass looks for a key, the last of a group waits
    // for one as long as the whole group would have, so the loop wakes a tenth as often.
    const bool lastOfGroup = pass % kTitleGroup == 0;
    flow.lastKey = console.pollKey(lastOfGroup ? kTitleGroup * kPassWaitMs * kNsPerMs : 0);
    if (!flow.lastKey.empty()) return;  // the key itself is dropped
  }
}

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
        runTitle(flow, console);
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
