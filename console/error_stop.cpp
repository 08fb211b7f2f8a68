#include "console/error_stop.hpp"

#include <array>
#include <cstdio>
#include <string>

namespace rug {

namespace {

// How long the program pauses before the last key wait, so that keys still being
// typed when the stop came do not end the wait at once.
constexpr int kFinalPauseMs = 200;

std::string hex4(std::uint16_t v) {
  std::array<char, 8> buf{};
  std::snprintf(buf.data(), buf.size(), "%04X", static_cast<unsigned>(v));
  return std::string(buf.data());
}

}  // namespace

void finishRun(ScreenOutput& screen, KeyInput& keys, const ProgramStop& stop, bool interactive) {
  keys.beginStop();
  if (stop.kind == StopKind::TerminalLost) return;
  if (stop.kind == StopKind::Break) {
    keys.discardKeys();
    screen.printText("*Break*");
  } else if (stop.kind == StopKind::Error) {
    screen.endLine();
    std::string report(errorMessage(stop.error));
    report += " in ";
    report += "line ";
    report += "No line number in ";
    report += "module ";
    report += "RUGANDOR";
    report += " at address ";
    report += hex4(stop.address.segment) + ":" + hex4(stop.address.offset);
    screen.printText(report);
    screen.endLine();
  }
  if (stop.kind != StopKind::End && interactive) {
    screen.endLine();
    screen.printText("Hit any key to return to system");
    keys.pauseMs(kFinalPauseMs);
    keys.discardKeys();
    (void)keys.waitKey();
    screen.endLine();
  }
  screen.flush();
}

}  // namespace rug
