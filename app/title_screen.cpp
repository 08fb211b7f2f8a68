#include "app/title_screen.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "console/step_check.hpp"

#ifndef RUGANDOR_HOMEPAGE
#define RUGANDOR_HOMEPAGE "https://rugandor.org"
#endif
#ifndef RUGANDOR_VERSION
#error "RUGANDOR_VERSION must hold the program's version (the build sets it)"
#endif

namespace rug {

namespace {

constexpr std::array<std::string_view, 6> kBanner = {
    "      ***** ***** *****    ***** *   * ***** ***** *   * ***   ***** *****",
    "      *   * *   * *   *    *   * *   * *     *   * **  * *  *  *   * *   *",
    "      *   * *   * *   *    *   * *   * *     *   * **  * *   * *   * *   *",
    "      *   * ***   *****    ***   *   * *  ** ***** * * * *   * *   * ***  ",
    "      *   * *  *  *   *    *  *  *   * *   * *   * *  ** *  *  *   * *  * ",
    "      ***** *   * *   *    *   * ***** ***** *   * *   * ***   ***** *   *",
};

constexpr std::string_view kInvitation = "                         PREMI UN TASTO PER COMINCIARE";

constexpr std::string_view kCredits1 =
    "ORA RUGANDOR " RUGANDOR_VERSION " - quanto guadagni, secondo per secondo - " RUGANDOR_HOMEPAGE;
constexpr std::string_view kCredits2 =
    "Scritto per chi lavora: lascialo acceso e guarda crescere il guadagno.";

static_assert(kCredits1.size() <= 80, "the web address or the version makes the first credit line too long");
static_assert(kCredits2.size() <= 80);

}  // namespace

std::string_view creditsLine1() { return kCredits1; }
std::string_view creditsLine2() { return kCredits2; }

void stepColourLevel(float& colourLevel) {
  colourLevel = colourLevel + 0.001f;
  if (colourLevel > 15.0f) colourLevel = 2.0f;
}

// The level stays within 2 to 15, where cutting off the fraction rounds down.
int titleColour(float colourLevel) { return static_cast<int>(colourLevel); }

int passesLeftInColour(float colourLevel) {
  const int colour = titleColour(colourLevel);
  int left = 0;
  for (stepColourLevel(colourLevel); titleColour(colourLevel) == colour; stepColourLevel(colourLevel)) {
    ++left;
  }
  return left;
}

TitleEnd runTitleLoop(TextConsole& console, float& colourLevel) {
  TitleEnd end;
  long long lateMs = 0;  // how long after the start of this pass a key taken already came
  for (;;) {
    stepCheck(console.keys);
    stepColourLevel(colourLevel);
    ++end.passes;
    drawTitleScreen(console, titleColour(colourLevel));
    stepCheck(console.keys);
    // This pass and the ones after it in the same colour, one wait for all of them: the
    // pass in whose time the wait ends (a key, or a break or pause request) is the one
    // that looked last.
    const long long run = 1 + passesLeftInColour(colourLevel);
    long long waited = lateMs;
    if (end.key.empty()) {
      const long long startMs = console.keys.nowMs();
      end.key = console.keys.pollKey(run * kTitlePassMs * kNsPerMs);
      waited = console.keys.nowMs() - startMs;
    }
    const long long done = std::clamp(waited / kTitlePassMs + 1, 1LL, run);
    for (long long pass = 1; pass < done; ++pass) stepColourLevel(colourLevel);
    end.passes += done - 1;
    if (end.key.empty()) continue;
    // A key that came once this colour's passes were over is taken by a pass after them.
    lateMs = waited - run * kTitlePassMs;
    if (lateMs < 0) return end;  // the key itself is dropped by the flow
  }
}

void drawTitleScreen(TextConsole& console, int colour) {
  stepCheck(console.keys);
  console.screen.setColour(colour);
  console.screen.moveCursor(5, 1);
  for (std::string_view row : kBanner) {
    stepCheck(console.keys);
    console.screen.printLine(row);
  }
  stepCheck(console.keys);
  console.screen.printLine("");
  stepCheck(console.keys);
  console.screen.setColour(11);
  console.screen.printLine(kCredits1);
  stepCheck(console.keys);
  console.screen.setColour(3);
  console.screen.printLine(kCredits2);
  stepCheck(console.keys);
  console.screen.printLine("");
  stepCheck(console.keys);
  console.screen.setColour(10);
  console.screen.printLine(kInvitation);
}

}  // namespace rug
