#include "tests/e2e/road.hpp"

#include <fstream>
#include <sstream>

#include "tests/screen_texts.hpp"

namespace rug::e2e {

using namespace rug::texts;

bool promptWaits(const Session& s, int row, const std::string& prompt, const std::string& typed) {
  const std::string shown = typed.empty() ? prompt.substr(0, prompt.size() - 1) : prompt + typed;
  const CursorState c = s.cursor();
  return s.rowText(row).rfind(shown, 0) == 0 && c.visible && c.row == row &&
         c.col == static_cast<int>(prompt.size() + typed.size()) + 1;
}

bool waitPrompt(Session& s, int row, const std::string& prompt, const std::string& typed) {
  return s.waitFor([&] { return promptWaits(s, row, prompt, typed); });
}

bool liveCounterRuns(const Session& s) {
  return s.rowText(15) == kOptionRows[2] && s.rowText(2).rfind(kLiveLine + " ", 0) == 0;
}

bool passTitle(Session& s) {
  if (!s.waitForRow(15, kInvitation)) return false;
  s.send("x");
  return waitPrompt(s, 1, kPayPrompt);
}

bool answerPay(Session& s, std::string_view pay) {
  if (!waitPrompt(s, 1, kPayPrompt)) return false;
  s.send(std::string(pay) + "\r");
  return true;
}

bool answerTimes(Session& s, std::string_view days, std::string_view hours) {
  if (!waitPrompt(s, 2, kDaysPrompt)) return false;
  s.send(std::string(days) + "\r");
  if (!waitPrompt(s, 3, kHoursPrompt)) return false;
  s.send(std::string(hours) + "\r");
  return true;
}

bool waitLive(Session& s) {
  // The summary's row 2 gains an amount on the first pass of the live counter.
  return s.waitFor([&] { return liveCounterRuns(s); });
}

bool enterFigures(Session& s, std::string_view pay, std::string_view days,
                  std::string_view hours) {
  return answerPay(s, pay) && answerTimes(s, days, hours) && waitLive(s);
}

std::string nameOf(RunState state) {
  switch (state) {
    case RunState::Title: return "Title";
    case RunState::Entry: return "Entry";
    case RunState::Live: return "Live";
    case RunState::FinalWait: return "FinalWait";
    case RunState::Paused: return "Paused";
  }
  return "?";
}

bool reach(Session& s, RunState state) {
  if (!s.waitForRow(15, kInvitation)) return false;
  if (state == RunState::Title) return true;
  s.send("x");
  if (!waitPrompt(s, 1, kPayPrompt)) return false;
  s.send("27200\r");
  if (!waitPrompt(s, 2, kDaysPrompt)) return false;
  if (state == RunState::Entry) {
    s.send("27");
    return waitPrompt(s, 2, kDaysPrompt, "27");
  }
  s.send(state == RunState::FinalWait ? "0\r" : "272\r");
  if (!waitPrompt(s, 3, kHoursPrompt)) return false;
  s.send("8\r");
  if (state == RunState::Live) return waitLive(s);
  if (state == RunState::Paused) {
    if (!waitLive(s)) return false;
    s.send("\x1b\x10");  // Ctrl+Alt+P
    return waitsForAKey(s);
  }
  if (!s.waitForRow(9, kHitAnyKey)) return false;
  // The report is followed by a short pause; let it pass, so the key wait itself is hit.
  s.pump(400);
  return true;
}

namespace {

// A wait for input with no time limit, as /proc shows a process blocked in it: poll(2)
// with a timeout of -1 ("7 fds nfds 0xffffffff ...") or ppoll(2) without a time limit
// ("271 fds nfds 0x0 ...").
bool blockedInEndlessPoll(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  std::string fds;
  std::string count;
  std::string timeout;
  in >> number >> fds >> count >> timeout;
  return (number == "7" && timeout == "0xffffffff") || (number == "271" && timeout == "0x0");
}

}  // namespace

bool waitsForAKeyNow(Session& s) { return blockedInEndlessPoll(s.programPid()); }

bool waitsForAKey(Session& s, int timeoutMs) {
  const pid_t pid = s.programPid();
  int steady = 0;  // a loop between passes is caught in the call now and then: look again
  return s.waitFor([&] {
    steady = blockedInEndlessPoll(pid) ? steady + 1 : 0;
    return steady >= 5;
  }, timeoutMs);
}

}  // namespace rug::e2e
