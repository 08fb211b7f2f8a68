#include "tests/e2e/scripted_terminal.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace rug::e2e {

namespace {

// The runner: runs each command as it comes, with the terminal's settings before and after.
constexpr std::string_view kRunnerScript = R"(#!/bin/sh
d="$1"
[ -e "$d/noecho" ] && stty -echo
{ stty size; printf '%s\n%s\n' "${TERM-}" "${COLORTERM-}"; } > "$d/setting.part" 2>&1
mv "$d/setting.part" "$d/setting"
i=1
while :; do
  while [ ! -e "$d/go.$i" ]; do sleep 0.02; done
  stty -g > "$d/before.$i" 2>&1
  sh "$d/cmd.$i"
  s=$?
  stty -g > "$d/after.$i" 2>&1
  echo "$s" > "$d/status.part"
  mv "$d/status.part" "$d/status.$i"
  i=$((i + 1))
done
)";

// The probe: the cursor at the top left of a cleared screen (its shape set first to the
// DECSCUSR number given, if any),
// the answers to the cursor shape and device attributes queries (read until half a second
// passes without a byte), then the bytes of the keys typed once "keysready" is there (read
// until two seconds pass without one).
constexpr std::string_view kProbeScript = R"(d="$1"; n="$2"
[ -n "${3-}" ] && printf '\033[%s q' "$3"
printf '\033[H\033[2J'
old=$(stty -g)
stty raw -echo min 0 time 5
printf '\033P$q q\033\\\033[c'
dd bs=256 count=20 of="$d/shape.$n" 2>/dev/null
stty min 0 time 20
: > "$d/keysready.$n"
dd bs=256 count=100 of="$d/keys.$n" 2>/dev/null
stty "$old"
)";

}  // namespace

ScriptedTerminal::ScriptedTerminal() {
  script_ = dir_.file("runner.sh");
  writeFileAtomically(script_, kRunnerScript);
  ::chmod(script_.c_str(), 0755);
  writeFileAtomically(dir_.file("probe.sh"), kProbeScript);
}

ScriptedTerminal::~ScriptedTerminal() {
  for (int run = 1; run <= run_; ++run) {
    const std::string status = dir_.file("status." + std::to_string(run));
    if (::access(status.c_str(), F_OK) == 0) continue;
    removeFaketimeLeftovers(std::atoi(readFile(dir_.file("pid." + std::to_string(run))).c_str()));
  }
}

void ScriptedTerminal::launch(FakeClock clock, bool pauseFirst) {
  launchCommand(programCommand(clock), pauseFirst);
}

void ScriptedTerminal::launchCommand(const std::string& command, bool pauseFirst) {
  ++run_;
  // The shell that runs the command execs the clock wrapper: its pid is the wrapper's.
  writeFileAtomically(runFile("cmd"), "echo $$ > '" + runFile("pid") + "'\n" + command + "\n");
  if (pauseFirst) {
    // Typed ahead: the key waits in the terminal's input until the program reads it.
    pressPause();
    sleepMs(150);
  }
  writeFileAtomically(runFile("go"), "");
}

RunRecord ScriptedTerminal::waitEnd(int timeoutMs) {
  RunRecord record;
  const std::string status = runFile("status");
  const Deadline deadline(timeoutMs);
  while (::access(status.c_str(), F_OK) != 0) {
    if (deadline.passed()) return record;
    sleepMs(20);
  }
  record.finished = true;
  record.status = std::atoi(readFile(status).c_str());
  record.ttyBefore = readFile(runFile("before"));
  record.ttyAfter = readFile(runFile("after"));
  return record;
}

std::string ScriptedTerminal::settingSeen() {
  std::istringstream lines(readFile(dir_.file("setting")));
  std::string size;
  std::string term;
  std::string colorterm;
  std::getline(lines, size);
  std::getline(lines, term);
  std::getline(lines, colorterm);
  const std::size_t blank = size.find(' ');
  if (blank != std::string::npos) size = size.substr(0, blank) + "x" + size.substr(blank + 1);
  return size + " TERM=" + term + " COLORTERM=" + colorterm;
}

Probe ScriptedTerminal::probe(CursorFirst cursor) {
  Probe probe;
  launchCommand("sh '" + dir_.file("probe.sh") + "' '" + dir_.path() + "' " +
                    std::to_string(run_ + 1) +
                    (cursor == CursorFirst::SteadyBar          ? " 6"
                     : cursor == CursorFirst::TerminalsDefault ? " 0"
                                                               : ""),
                false);
  const std::string ready = runFile("keysready");
  const Deadline deadline(5000);
  while (::access(ready.c_str(), F_OK) != 0) {
    if (deadline.passed()) return probe;
    sleepMs(20);
  }
  probe.cursorPixels = cursorCellPixels();
  for (const Key key : kProbeKeys) {
    press(key);
    type(",");
  }
  if (!waitEnd(8000).finished) return probe;
  probe.done = true;
  probe.keys = readFile(runFile("keys"));
  probe.shapeAnswer = readFile(runFile("shape"));
  return probe;
}

bool ScriptedTerminal::signalProgram(int sig) {
  // The run's shell execs the clock wrapper, which starts the program.
  const pid_t wrapper = std::atoi(readFile(runFile("pid")).c_str());
  pid_t program = 0;
  const Deadline deadline(2000);
  while (wrapper > 0 && (program = programIn(wrapper)) <= 0 && !deadline.passed()) sleepMs(10);
  return program > 0 && ::kill(program, sig) == 0;
}

bool ScriptedTerminal::waitRunnerStarted(int timeoutMs, const std::function<bool()>& alive) {
  const std::string setting = dir_.file("setting");
  const Deadline deadline(timeoutMs);
  while (::access(setting.c_str(), F_OK) != 0) {
    if (deadline.passed() || !alive()) return false;
    sleepMs(20);
  }
  return true;
}

std::string programCommand(FakeClock clock) {
  std::string command = "exec";
  const std::vector<std::string> env = clockEnvironment(clock);
  if (!env.empty()) command += " env";
  for (const std::string& entry : env) command += " " + entry;
  std::vector<std::string> args = clockWrapper(clock);
  args.emplace_back(RUGANDOR_BINARY);
  for (const std::string& arg : args) command += " '" + arg + "'";
  return command;
}

void ScriptedTerminal::typeInRuns(std::string_view keys,
                                   const std::function<void(const std::string&)>& literal,
                                   const std::function<void(bool enter)>& named) {
  std::string run;
  for (char ch : keys) {
    if (ch == '\r' || ch == '\x1b') {
      if (!run.empty()) literal(run);
      run.clear();
      named(ch == '\r');
    } else {
      run += ch;
    }
  }
  if (!run.empty()) literal(run);
}

}  // namespace rug::e2e
