#include "app/title_screen.hpp"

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
