// The usual road through the program, for any of the tests' pseudo-terminals: the texts
// the screens show, the wait for a prompt, and the way to each state of a run.
#pragma once

#include <ostream>
#include <string>

namespace rug::e2e {

inline const std::string kInvitation = "                         PREMI UN TASTO PER COMINCIARE";
inline const std::string kPayPrompt = "Quanto guadagni all'anno? Euro ";
inline const std::string kDaysPrompt = "Quanti giorni lavori all'anno? ";
inline const std::string kHoursPrompt = "Quante ore lavori al giorno? ";
inline const std::string kHitAnyKey = "Hit any key to return to system";
inline const std::string kLiveLine = "Ora stai guadagnando Euro";
inline const std::string kLiveOptions = "         ' R ' Modifica tutti i dati";

// The editor waits, its cursor shown, right after `prompt` on `row` (and after `typed`,
// once echoed); the row may carry a hint further right.
template <typename Pty>
bool promptWaits(const Pty& p, int row, const std::string& prompt, const std::string& typed = "") {
  const std::string shown = typed.empty() ? prompt.substr(0, prompt.size() - 1) : prompt + typed;
  const auto c = p.cursor();
  return p.rowText(row).rfind(shown, 0) == 0 && c.visible && c.row == row &&
         c.col == static_cast<int>(prompt.size() + typed.size()) + 1;
}

template <typename Pty>
bool waitPrompt(Pty& p, int row, const std::string& prompt, const std::string& typed = "") {
  return p.waitFor([&] { return promptWaits(p, row, prompt, typed); });
}

// The summary is up and the live counter has drawn its amount.
template <typename Pty>
bool liveCounterRuns(const Pty& p) {
  return p.rowText(15) == kLiveOptions && p.rowText(2).rfind(kLiveLine + " ", 0) == 0;
}

// The states a run can be in when a test steps in.
enum class RunState { Title, Entry, Live, FinalWait };

inline std::string nameOf(RunState state) {
  switch (state) {
    case RunState::Title: return "Title";
    case RunState::Entry: return "Entry";
    case RunState::Live: return "Live";
    case RunState::FinalWait: return "FinalWait";
  }
  return "?";
}

inline void PrintTo(RunState state, std::ostream* out) { *out << nameOf(state); }

// Title: the invitation is up. Entry: "27" typed into the days. Live: the counter runs.
// FinalWait: a division by zero has been reported and the last key is awaited.
template <typename Pty>
bool reach(Pty& p, RunState state) {
  if (!p.waitFor([&] { return p.rowText(15) == kInvitation; })) return false;
  if (state == RunState::Title) return true;
  p.send("x");
  if (!waitPrompt(p, 1, kPayPrompt)) return false;
  p.send("27200\r");
  if (!waitPrompt(p, 2, kDaysPrompt)) return false;
  if (state == RunState::Entry) {
    p.send("27");
    return waitPrompt(p, 2, kDaysPrompt, "27");
  }
  p.send(state == RunState::FinalWait ? "0\r" : "272\r");
  if (!waitPrompt(p, 3, kHoursPrompt)) return false;
  p.send("8\r");
  if (state == RunState::Live) return p.waitFor([&] { return liveCounterRuns(p); });
  if (!p.waitFor([&] { return p.rowText(9) == kHitAnyKey; })) return false;
  // The report is followed by a short pause; let it pass, so the key wait itself is hit.
  p.pump(400);
  return true;
}

}  // namespace rug::e2e
