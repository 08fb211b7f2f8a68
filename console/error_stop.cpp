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

void finishRun(ConsoleStop console, const ProgramStop& stop, bool interactive) {
  console.beginStop();
  if (stop.kind == StopKind::TerminalLost) return;
  if (stop.kind == StopKind::Break) {
    console.discardKeys();
    console.printText("*Break*");
  } else if (stop.kind == StopKind::Error) {
    console.endLine();
    std::string report(errorMessage(stop.error));
    report += " in ";
    report += "line ";
    report += "No line number in ";
    report += "module ";
    report += "RUGANDOR";
    report += " at address ";
    report += hex4(stop.address.segment) + ":" + hex4(stop.address.offset);
    console.printText(report);
    console.endLine();
  }
  if (stop.kind != StopKind::End && interactive) {
    console.endLine();
    console.printText("Hit any key to return to system");
    console.pauseMs(kFinalPauseMs);
    console.discardKeys();
    (void)console.waitKey();
    console.endLine();
  }
  console.flush();
}

}  // namespace rug
