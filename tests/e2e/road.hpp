// The usual road through the program on a Session: the wait for a prompt, the steps from
// screen to screen, and the way to each state a test steps in at. Each step waits for what
// it needs on screen and returns false when that does not come.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tests/e2e/pty_harness.hpp"

namespace rug::e2e {

// The editor waits, its cursor shown, right after `prompt` on `row` (and after `typed`,
// once echoed); the row may carry a hint further right.
bool promptWaits(const Session& s, int row, const std::string& prompt,
                 const std::string& typed = "");
bool waitPrompt(Session& s, int row, const std::string& prompt, const std::string& typed = "");
// The summary is up and the live counter has drawn its amount.
bool liveCounterRuns(const Session& s);

bool passTitle(Session& s);  // a key on the title screen; the first prompt is there
// Answers each prompt once it waits for typing: the pay on row 1, the days on row 2 and
// the hours on row 3.
bool answerPay(Session& s, std::string_view pay);
bool answerTimes(Session& s, std::string_view days, std::string_view hours);
// Waits until the summary is complete and the live counter has drawn its amount.
bool waitLive(Session& s);
// All three figures from the first prompt, then the live counter.
bool enterFigures(Session& s, std::string_view pay, std::string_view days,
                  std::string_view hours);

// The states a run can be in when a test steps in.
enum class RunState { Title, Entry, Live, FinalWait, Paused };
std::string nameOf(RunState state);
inline void PrintTo(RunState state, std::ostream* out) { *out << nameOf(state); }

// Title: the invitation is up. Entry: "27" typed into the days. Live: the counter runs.
// FinalWait: a division by zero has been reported and the last key is awaited.
// Paused: the live counter paused by Ctrl+Alt+P, waiting for a key.
bool reach(Session& s, RunState state);

// The program sits waiting for input with no time limit (a pause, a last key wait), not
// in a loop that looks for keys between passes: seen in the system call it is blocked in.
bool waitsForAKey(Session& s, int timeoutMs = kWaitMs);
// The same at this moment, from one look.
bool waitsForAKeyNow(Session& s);

}  // namespace rug::e2e
