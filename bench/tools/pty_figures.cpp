// Whole-program figures of rugandor, run as a user runs it, in the tests' pseudo-terminal
// session (an emulated terminal of 25x80, TERM=xterm-256color, no COLORTERM), each beside a
// program that sets its reference, in the same kind of session and the same run: the time
// from the exec to the full first screen (rugandor as built and fully static, the ncurses
// reference, the static floor); the CPU, wake-ups and bytes of the title loop beside the
// least title loop, and of the live counter beside the floor and the ncurses reference, each
// as several windows; the clock steps the live counter shows and how late, beside the floor's;
// the time from a key to its bell beside the counting bell floor (the floor's live counter,
// ringing the bell for each key), and after a flood of keys typed ahead; the peak, the
// proportional and the private memory of each program, each measured alone (no other program
// measured runs meanwhile). Prints one "name value" line per figure; one run is one round of
// `make bench`, which takes the median of its rounds.
//
//   pty_figures REFERENCE PLAIN_REFERENCE FLOOR STATIC [start TRIES]
//               [road SECONDS WINDOWS KEY_TRIES FLOOD_TRIES] [live SECONDS WINDOWS [OTHER...]]
//
// `live` takes the live counter's CPU alone, beside the floor, straight from the summary:
// the quick look at a change of the live pass. With OTHERs (other builds of rugandor, the
// last words) every build counts in the same windows beside the same floor, each with its
// own ratio (the first other's figures named other1_live_..., and so on), so that the
// builds meet the same load.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace {

using rug::e2e::LaunchOptions;
using rug::e2e::Session;
using Ns = long long;

Ns clockNs(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<Ns>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}
Ns monoNs() { return clockNs(CLOCK_MONOTONIC); }
Ns realNs() { return clockNs(CLOCK_REALTIME); }

constexpr Ns kMs = 1'000'000;

// A whole file of /proc, read with one open and few reads (the files are small).
std::string procFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// The time the process has run on a CPU, in nanoseconds: the scheduler's own count
// (/proc/<pid>/schedstat), exact where utime and stime count whole clock ticks.
Ns onCpuNs(pid_t pid) { return std::atoll(procFile(pid, "schedstat").c_str()); }

// A number field of /proc/<pid>/status (or of another file of lines "Key: number ..."); the
// sizes there are in KiB.
long long statusNumber(pid_t pid, std::string_view key, const char* file = "status") {
  const std::string status = procFile(pid, file);
  std::size_t at = 0;
  while (at < status.size()) {
    const std::size_t end = std::min(status.find('\n', at), status.size());
    const std::string_view line(status.data() + at, end - at);
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
        line[key.size()] == ':') {
      return std::atoll(status.c_str() + at + key.size() + 1);
    }
    at = end + 1;
  }
  return -1;
}

// One program in a session, with the times of the reads that brought its output.
struct Run {
  Session session;
  Ns lastReadMono = 0;
  Ns lastReadReal = 0;
  std::function<void()> onPiece;  // after each piece of output, once the screen has it

  explicit Run(const LaunchOptions& options) : session(options) {
    session.onOutput([this] {
      // The moment of the read itself: a larger piece takes the emulator longer, which is
      // no part of the program's time.
      const Ns sinceRead = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - session.readTime())
                               .count();
      lastReadMono = monoNs() - sinceRead;
      lastReadReal = realNs() - sinceRead;
      if (onPiece) onPiece();
    });
  }
  pid_t pid() const { return session.pid(); }
  std::size_t bytes() const { return session.output().size(); }
  Ns execMono() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               session.execTime().time_since_epoch())
        .count();
  }
  // Characters of row r from column c, `count` cells (the row's text, blanks kept).
  std::string text(int r, int c, int count) const {
    std::string row = session.rowText(r);
    row.resize(80, ' ');
    return row.substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(count));
  }
};

// rugandor (empty `program`) or another program, as the figures run them.
LaunchOptions optionsFor(const std::string& program, const std::vector<std::string>& args = {}) {
  LaunchOptions options;
  options.program = program;
  options.colorterm.clear();  // 256 colours on every side
  options.noteExec = true;
  for (const std::string& a : args) {
    if (!a.empty()) options.args.push_back(a);
  }
  return options;
}

void figure(const std::string& name, double value) {
  std::printf("%s %.6g\n", name.c_str(), value);
}

[[noreturn]] void fail(const std::string& what, const Run* run = nullptr) {
  std::fprintf(stderr, "pty_figures: %s\n", what.c_str());
  if (run != nullptr) std::fprintf(stderr, "%s\n", run->session.dump().c_str());
  std::exit(1);
}

double worst(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The programs measured beside rugandor.
struct Programs {
  std::string reference;       // ncursesw with setlocale
  std::string plainReference;  // ncurses without setlocale
  std::string floor;           // the static floor (also the least title loop, and the bell floor)
  std::string staticSelf;      // rugandor linked fully statically
  std::vector<std::size_t> cores;  // set aside for the programs measured side by side (see pinTo)
};

// The last row of the summary, the other programs' first screen.
bool summaryShown(const Run& run) {
  return run.session.rowText(rug::texts::kOptionsTop + 2) == rug::texts::kOptionRows[2];
}

bool titleShown(const Run& run) {
  return run.session.rowText(15) == rug::texts::kInvitation &&
         run.session.rowText(rug::texts::kBannerTop + 5) == rug::texts::kBannerRows[5];
}

// Exec (stamped by the child right before it) to the read that completes the first screen,
// over `tries` starts of each program, taken in turns so that all meet the same load.
void measureStart(const Programs& programs, int tries) {
  struct Starts {
    std::string prefix;
    std::string program;
    bool title;  // rugandor's first screen is the title; the others' the summary
    std::vector<double> full;
  };
  Starts all[] = {{"", "", true, {}},
                  {"static_", programs.staticSelf, true, {}},
                  {"ref_", programs.reference, false, {}},
                  {"floor_", programs.floor, false, {}}};
  for (int i = 0; i < tries; ++i) {
    for (Starts& one : all) {
      Run run(optionsFor(one.program));
      const bool shown = run.session.waitFor([&] {
        return one.title ? titleShown(run) : summaryShown(run);
      });
      if (!shown) fail("no full first screen after the start of " + one.program, &run);
      one.full.push_back(static_cast<double>(run.lastReadMono - run.execMono()) / kMs);
    }
  }
  for (const Starts& one : all) {
    figure(one.prefix + "start_full_median_ms", median(one.full));
    figure(one.prefix + "start_full_worst_ms", worst(one.full));
  }
}

// CPU share of one core, bytes and wake-ups per second of one program in a window.
struct Window {
  double cpuPercent = 0;        // schedstat
  double bytesPerSecond = 0;
  double wakeupsPerSecond = 0;  // voluntary context switches: each wait that slept
  Ns startReal = 0;
  Ns endReal = 0;
};

// Reads every run for `ms` milliseconds, each in its own thread so that none waits for
// another.
void pumpTogether(const std::vector<Run*>& runs, int ms) {
  std::vector<std::thread> readers;
  for (Run* r : runs) readers.emplace_back([r, ms] { r->session.pump(ms); });
  for (std::thread& t : readers) t.join();
}

// The cores the measured programs run on, one each, kept apart from the driver's own
// threads (and the emulators they run). Left free to move, a program that wakes a hundred
// times a second costs half as much again or twice as much depending on where the scheduler
// wakes it and what else it finds there, which is no part of the program's own work; and
// one core is not another (a guest's cores differ by half). So each program has a core of
// its own, and the programs measured side by side trade their cores in turn within each
// window (a rotation), so that each spends the same time on each core and the window's
// figures hold whatever the cores cost. Empty where the machine has too few cores to spare
// (then the programs go where the scheduler puts them).
using Cores = std::vector<std::size_t>;

// Keeps the last `count` cores the driver may use for the measured programs, and the driver
// (with every thread and program it starts from now on) on the others; none with fewer than
// `count` + 2 cores.
Cores setAsideCores(std::size_t count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  Cores usable;
  for (std::size_t c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &allowed)) usable.push_back(c);
  }
  if (usable.size() < count + 2) return {};
  const Cores aside(usable.end() - static_cast<std::ptrdiff_t>(count), usable.end());
  usable.resize(usable.size() - count);
  cpu_set_t driver;
  CPU_ZERO(&driver);
  for (const std::size_t c : usable) CPU_SET(c, &driver);
  if (sched_setaffinity(0, sizeof driver, &driver) != 0) return {};
  return aside;
}

// Puts a measured program on one core (nothing when no cores are set aside).
void pinTo(pid_t pid, std::size_t core) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  sched_setaffinity(pid, sizeof one, &one);
}

// The figures of each run over the same window of `ms` milliseconds: with cores set aside,
// a rotation of as many parts as there are runs, in which each run spends one part on each
// of their cores.
std::vector<Window> runWindow(const std::vector<Run*>& runs, int ms, const Cores& cores) {
  struct Before {
    std::size_t bytes;
    long long switches;
    Ns onCpu;
  };
  const bool rotate = runs.size() <= cores.size();
  const int parts = rotate ? static_cast<int>(runs.size()) : 1;
  std::vector<Before> before;
  std::vector<Window> windows(runs.size());
  for (Run* r : runs) {
    before.push_back({r->bytes(), statusNumber(r->pid(), "voluntary_ctxt_switches"),
                      onCpuNs(r->pid())});
  }
  const Ns start = monoNs();
  const Ns startReal = realNs();
  for (int part = 0; part < parts; ++part) {
    if (rotate) {
      for (std::size_t i = 0; i < runs.size(); ++i) {
        pinTo(runs[i]->pid(), cores[(i + static_cast<std::size_t>(part)) % runs.size()]);
      }
    }
    const Ns elapsedMs = (monoNs() - start) / kMs;
    const Ns endMs = static_cast<Ns>(ms) * (part + 1) / parts;
    pumpTogether(runs, static_cast<int>(std::max<Ns>(1, endMs - elapsedMs)));
  }
  const double seconds = static_cast<double>(monoNs() - start) / 1e9;
  const Ns endReal = realNs();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    Run& r = *runs[i];
    Window& w = windows[i];
    w.cpuPercent = 100.0 * static_cast<double>(onCpuNs(r.pid()) - before[i].onCpu) / 1e9 / seconds;
    w.bytesPerSecond = static_cast<double>(r.bytes() - before[i].bytes) / seconds;
    w.wakeupsPerSecond =
        static_cast<double>(statusNumber(r.pid(), "voluntary_ctxt_switches") - before[i].switches) /
        seconds;
    w.startReal = startReal;
    w.endReal = endReal;
  }
  return windows;
}

// `count` windows of `ms` milliseconds each, one after the other: for each run, its
// windows in order.
std::vector<std::vector<Window>> runWindows(const std::vector<Run*>& runs, int count, int ms,
                                            const Cores& cores) {
  std::vector<std::vector<Window>> all(runs.size());
  for (int i = 0; i < count; ++i) {
    const std::vector<Window> one = runWindow(runs, ms, cores);
    for (std::size_t r = 0; r < runs.size(); ++r) all[r].push_back(one[r]);
  }
  return all;
}

double lowest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The CPU as the median of the windows with their spread, and the bytes and wake-ups over
// all of them.
void windowFigures(const std::string& prefix, const std::vector<Window>& windows) {
  std::vector<double> cpu;
  double bytes = 0;
  double wakeups = 0;
  for (const Window& w : windows) {
    cpu.push_back(w.cpuPercent);
    bytes += w.bytesPerSecond / static_cast<double>(windows.size());
    wakeups += w.wakeupsPerSecond / static_cast<double>(windows.size());
  }
  figure(prefix + "cpu_percent", median(cpu));
  figure(prefix + "cpu_min_percent", lowest(cpu));
  figure(prefix + "cpu_max_percent", worst(cpu));
  figure(prefix + "bytes_per_s", bytes);
  figure(prefix + "wakeups_per_s", wakeups);
}

// The ratio of two programs' CPU window by window (they ran in the same windows): median
// and spread.
void ratioFigures(const std::string& prefix, const std::vector<Window>& ours,
                  const std::vector<Window>& theirs) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    if (theirs[i].cpuPercent > 0) ratios.push_back(ours[i].cpuPercent / theirs[i].cpuPercent);
  }
  figure(prefix + "ratio_median", median(ratios));
  figure(prefix + "ratio_min", lowest(ratios));
  figure(prefix + "ratio_max", worst(ratios));
  // Over all the windows at once: for a loop that wakes about once a second, a window of
  // 2 s holds two or three of its wake-ups, and the other side's as many or one more.
  double oursTotal = 0;
  double theirsTotal = 0;
  for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    oursTotal += ours[i].cpuPercent;
    theirsTotal += theirs[i].cpuPercent;
  }
  if (theirsTotal > 0) figure(prefix + "ratio_total", oursTotal / theirsTotal);
}

// Peak, proportional and private memory of a running program: the private memory is what
// the program alone maps (Private_Clean + Private_Dirty), which does not depend on how many
// other processes map the same files, as long as no other copy of the program runs.
double memoryFigures(const std::string& prefix, pid_t pid) {
  const double privateKib =
      static_cast<double>(statusNumber(pid, "Private_Clean", "smaps_rollup") +
                          statusNumber(pid, "Private_Dirty", "smaps_rollup"));
  figure(prefix + "peak_rss_kib", static_cast<double>(statusNumber(pid, "VmHWM")));
  figure(prefix + "pss_kib", static_cast<double>(statusNumber(pid, "Pss", "smaps_rollup")));
  figure(prefix + "private_kib", privateKib);
  return privateKib;
}

// Ends a side program by a key (each of them ends on any key) and waits for its end.
void endByKey(Run& run, const std::string& key = "q") {
  run.session.send(key);
  if (!run.session.waitExit(5000).exited) fail("a side program did not end on a key", &run);
}

// A side program alone, counting from `countStart`: its memory after half a second.
void memoryAlone(const std::string& prefix, const std::string& program,
                 const std::string& countStart) {
  Run alone(optionsFor(program, {countStart}));
  if (!rug::e2e::waitLive(alone.session)) fail("no live counter from " + program, &alone);
  alone.session.pump(500);
  memoryFigures(prefix, alone.pid());
  endByKey(alone);
}

// From a key written to the pty to the read that brings the bell it rings: `tries` times,
// `between` run before each try, `after` after it.
std::vector<double> bellTimes(Run& run, const std::string& keys, int tries,
                              const std::function<void(int)>& between,
                              const std::function<void()>& after) {
  std::vector<double> times;
  Session& s = run.session;
  for (int i = 0; i < tries; ++i) {
    between(i);
    const int bells = s.bells();
    const Ns sent = monoNs();
    s.send(keys);
    if (!s.waitFor([&] { return s.bells() > bells; }, 5000)) fail("no bell after a key", &run);
    times.push_back(static_cast<double>(run.lastReadMono - sent) / kMs);
    after();
  }
  return times;
}

// For each clock step inside the window (a wall-clock boundary every `period`, at
// `offset` past it), whether the field changed before the next step, and how late.
struct StepFigures {
  int expected = 0;
  int shown = 0;
  int extra = 0;
  double medianLagMs = 0;
  double worstLagMs = 0;
  int late = 0;  // shown later than one pass after the step
};

// One pass of a loop: its wait for a key and a redraw, with room for the wake-up.
constexpr double kOnePassMs = 2.0;

// `changes`: the wall-clock times of the reads that brought a change of the field.
StepFigures matchSteps(const std::vector<Ns>& changes, Ns from, Ns to, Ns period, Ns offset) {
  StepFigures f;
  std::vector<double> lags;
  const Ns first = (from - offset) / period * period + offset + period;
  std::size_t next = 0;
  for (Ns b = first; b + period <= to; b += period) {
    ++f.expected;
    while (next < changes.size() && changes[next] < b) ++next;
    int inStep = 0;
    std::size_t k = next;
    for (; k < changes.size() && changes[k] < b + period; ++k) ++inStep;
    if (inStep > 0) {
      ++f.shown;
      lags.push_back(static_cast<double>(changes[next] - b) / kMs);
      f.extra += inStep - 1;
    }
    next = k;
  }
  f.medianLagMs = median(lags);
  f.worstLagMs = worst(lags);
  f.late = static_cast<int>(
      std::count_if(lags.begin(), lags.end(), [](double lag) { return lag > kOnePassMs; }));
  return f;
}

void stepFigures(const std::string& prefix, const StepFigures& f) {
  figure(prefix + "expected", f.expected);
  figure(prefix + "shown", f.shown);
  figure(prefix + "extra", f.extra);
  figure(prefix + "median_lag_ms", f.medianLagMs);
  figure(prefix + "worst_lag_ms", f.worstLagMs);
  figure(prefix + "late", f.late);
}

// How many of `samples` looks, each in the middle of a hundredth (when every program has
// drawn it and none the next), find the same precise amount on every screen.
int sameAmounts(const std::vector<Run*>& runs, int samples) {
  int same = 0;
  for (int i = 0; i < samples; ++i) {
    const Ns intoHundredth = realNs() % (10 * kMs);
    std::this_thread::sleep_for(std::chrono::nanoseconds((14 * kMs - intoHundredth) % (10 * kMs)));
    pumpTogether(runs, 3);
    bool all = true;
    for (Run* r : runs) all = all && r->text(2, 40, 25) == runs[0]->text(2, 40, 25);
    same += all ? 1 : 0;
  }
  return same;
}

void typeTimes(Run& run) {
  if (!rug::e2e::answerTimes(run.session, "272", "8")) fail("no days or hours prompt", &run);
  if (!rug::e2e::waitLive(run.session)) fail("no live counter", &run);
}

// Waits for the summary's last line and the live counter after it; returns the hundredth
// (of the wall clock, since the epoch) the program started its count in. It started its
// count just before it sent the summary's last line: the side programs count from the same
// hundredth (taken a little before that read, for the time the line took to reach the
// driver), so all show the same amounts at the same time and change the same digits.
std::string summaryCountStart(Run& run) {
  Session& s = run.session;
  if (!s.waitForRow(rug::texts::kOptionsTop + 2, rug::texts::kOptionRows[2])) fail("no summary", &run);
  const std::string countStart = std::to_string((run.lastReadReal - kMs / 10) / (10 * kMs));
  if (!rug::e2e::waitLive(s)) fail("no live counter", &run);
  return countStart;
}

// rugandor (or `program`, another build of it) from its start to the live counter.
std::string toLiveCounter(Run& run) {
  Session& s = run.session;
  if (!s.waitFor([&] { return titleShown(run); })) fail("no title", &run);
  s.send(" ");
  if (!rug::e2e::answerPay(s, "27200") || !rug::e2e::answerTimes(s, "272", "8")) {
    fail("no prompt", &run);
  }
  return summaryCountStart(run);
}

// The live counter's CPU alone: rugandor (and the `others`, other builds of it) counting
// beside the floor in the same windows.
void measureLive(const Programs& programs, int seconds, int windowCount,
                 const std::vector<std::string>& others) {
  const int windowMs = seconds * 1000 / windowCount;
  Run run(optionsFor(""));
  const std::string countStart = toLiveCounter(run);
  std::vector<Run*> runs{&run};
  std::vector<std::unique_ptr<Run>> otherRuns;
  for (const std::string& other : others) {
    otherRuns.push_back(std::make_unique<Run>(optionsFor(other)));
    toLiveCounter(*otherRuns.back());
    runs.push_back(otherRuns.back().get());
  }
  Run floor(optionsFor(programs.floor, {countStart}));
  if (!rug::e2e::waitLive(floor.session)) fail("no live counter from the floor", &floor);
  runs.push_back(&floor);
  pumpTogether(runs, 200);
  const auto lives = runWindows(runs, windowCount, windowMs, programs.cores);
  windowFigures("live_", lives.front());
  windowFigures("floor_live_", lives.back());
  ratioFigures("live_", lives.front(), lives.back());
  for (std::size_t i = 1; i <= otherRuns.size(); ++i) {
    const std::string prefix = "other" + std::to_string(i) + "_live_";
    windowFigures(prefix, lives[i]);
    ratioFigures(prefix, lives[i], lives.back());
  }
  endByKey(floor);
}

void measureRoad(const Programs& programs, int seconds, int windowCount, int keyTries,
                 int floodTries) {
  const int windowMs = seconds * 1000 / windowCount;
  Run run(optionsFor(""));
  Session& s = run.session;

  // Title loop, beside the title's floor.
  Run floorTitle(optionsFor(programs.floor, {"title"}));
  if (!s.waitFor([&] { return titleShown(run); })) fail("no title", &run);
  if (!floorTitle.session.waitForRow(15, rug::texts::kInvitation)) {
    fail("no title from the floor", &floorTitle);
  }
  pumpTogether({&run, &floorTitle}, 200);
  const auto titles = runWindows({&run, &floorTitle}, windowCount, windowMs, programs.cores);
  windowFigures("title_", titles[0]);
  windowFigures("floor_title_", titles[1]);
  ratioFigures("title_", titles[0], titles[1]);
  endByKey(floorTitle, " ");

  // Entry and summary, then the live counter with the fields watched, while the ncurses
  // reference and the floor count in the same windows.
  s.send(" ");
  if (!rug::e2e::answerPay(s, "27200") || !rug::e2e::answerTimes(s, "272", "8")) {
    fail("no prompt", &run);
  }
  const std::string countStart = summaryCountStart(run);
  Run reference(optionsFor(programs.reference, {countStart}));
  Run floor(optionsFor(programs.floor, {countStart}));
  for (Run* other : {&reference, &floor}) {
    if (!rug::e2e::waitLive(other->session)) fail("no live counter from a side program", other);
  }
  pumpTogether({&run, &reference, &floor}, 200);  // all three read up to now

  // The reads that brought a change of the precise amount (rugandor's and the floor's) and
  // of the time text (rugandor's), stamped with the wall clock.
  struct Watch {
    std::vector<Ns> amountChanges;
    std::vector<Ns> secondChanges;
    std::string lastAmount;
    std::string lastTime;
  };
  Watch ours{{}, {}, run.text(2, 40, 25), run.text(1, 25, 8)};
  Watch floors{{}, {}, floor.text(2, 40, 25), floor.text(1, 25, 8)};
  const auto watch = [](Run& r, Watch& w) {
    r.onPiece = [&r, &w] {
      const std::string amount = r.text(2, 40, 25);
      const std::string time = r.text(1, 25, 8);
      if (amount != w.lastAmount) {
        w.amountChanges.push_back(r.lastReadReal);
        w.lastAmount = amount;
      }
      if (time != w.lastTime) {
        w.secondChanges.push_back(r.lastReadReal);
        w.lastTime = time;
      }
    };
  };
  watch(run, ours);
  watch(floor, floors);
  const auto lives = runWindows({&run, &reference, &floor}, windowCount, windowMs, programs.cores);
  run.onPiece = nullptr;
  floor.onPiece = nullptr;
  windowFigures("live_", lives[0]);
  windowFigures("ref_live_", lives[1]);
  windowFigures("floor_live_", lives[2]);
  ratioFigures("live_", lives[0], lives[2]);
  const Ns liveStart = lives[0].front().startReal;
  const Ns liveEnd = lives[0].back().endReal;
  figure("live_seconds", static_cast<double>(liveEnd - liveStart) / 1e9);
  figure("same_amounts_seen", sameAmounts({&run, &reference, &floor}, 10));
  if (const char* prefix = std::getenv("PTY_FIGURES_DUMP")) {
    // Everything each program wrote, for a look at the bytes themselves.
    const std::pair<const char*, Run*> dumps[] = {
        {".rugandor", &run}, {".reference", &reference}, {".floor", &floor}};
    for (const auto& [suffix, dumped] : dumps) {
      if (FILE* f = std::fopen((std::string(prefix) + suffix).c_str(), "wb")) {
        std::fwrite(dumped->session.output().data(), 1, dumped->session.output().size(), f);
        std::fclose(f);
      }
    }
  }
  for (Run* other : {&reference, &floor}) {
    // The side programs still show the live screen: they drew the same one.
    if (!rug::e2e::liveCounterRuns(other->session)) fail("a side program's screen changed", other);
  }

  for (Run* other : {&reference, &floor}) endByKey(*other);
  const StepFigures ourSteps = matchSteps(ours.amountChanges, liveStart, liveEnd, 10 * kMs, 0);
  const StepFigures floorSteps = matchSteps(floors.amountChanges, liveStart, liveEnd, 10 * kMs, 0);
  stepFigures("steps_", ourSteps);
  stepFigures("floor_steps_", floorSteps);
  if (floorSteps.medianLagMs > 0) figure("steps_lag_ratio", ourSteps.medianLagMs / floorSteps.medianLagMs);
  // The time text rounds to the second, so it steps when the hundredths reach 50 (the
  // sessions run in UTC, so that is half a second past each second).
  stepFigures("seconds_",
              matchSteps(ours.secondChanges, liveStart, liveEnd, 1000 * kMs, 500 * kMs));

  // Key M: from the key to its bell; then the days and hours again. Try by try in turn
  // with the counting bell floor, which counts as the floor does and rings for each key, so
  // that both meet the same load. Then the same after a flood of keys that the live counter
  // ignores, one a pass.
  Run bell(optionsFor(programs.floor, {"bell", countStart}));
  if (!rug::e2e::waitLive(bell.session)) fail("no live counter from the bell floor", &bell);
  const auto pumpBetween = [&s](int i) { s.pump(10 + i % 7); };
  const auto typeAgain = [&run] { typeTimes(run); };
  std::vector<double> reactions;
  std::vector<double> bellOnly;
  for (int i = 0; i < keyTries; ++i) {
    if (programs.cores.size() >= 2) {
      // Try by try each on the other's core, as the live windows trade them.
      pinTo(run.pid(), programs.cores[static_cast<std::size_t>(i % 2)]);
      pinTo(bell.pid(), programs.cores[static_cast<std::size_t>(1 - i % 2)]);
    }
    const auto one = [i](const std::function<void(int)>& between) {
      return [i, between](int) { between(i); };
    };
    reactions.push_back(bellTimes(run, "m", 1, one(pumpBetween), typeAgain).front());
    bellOnly.push_back(bellTimes(bell, "m", 1, one([&bell](int k) { bell.session.pump(10 + k % 7); }),
                                 [] {})
                           .front());
  }
  endByKey(bell, "\x1b");
  figure("key_median_ms", median(reactions));
  figure("key_worst_ms", worst(reactions));
  figure("bell_key_median_ms", median(bellOnly));
  figure("bell_key_worst_ms", worst(bellOnly));
  if (median(bellOnly) > 0) figure("key_ratio", median(reactions) / median(bellOnly));
  constexpr int kFloodKeys = 1000;
  const std::vector<double> floods =
      bellTimes(run, std::string(kFloodKeys, 'x') + "m", floodTries, pumpBetween, typeAgain);
  figure("flood_keys", kFloodKeys);
  figure("flood_median_ms", median(floods));
  figure("flood_key_us", (median(floods) - median(reactions)) * 1000.0 / kFloodKeys);

  // Key R: everything again; then the peak memory of the whole road, and ESC.
  s.pump(20);
  s.send("r");
  if (!rug::e2e::answerPay(s, "27200")) fail("no pay prompt", &run);
  typeTimes(run);
  s.pump(200);
  const double ourPrivate = memoryFigures("", run.pid());
  figure("rss_kib", static_cast<double>(statusNumber(run.pid(), "VmRSS")));
  if (const char* path = std::getenv("PTY_FIGURES_SMAPS")) {
    // Where the memory is, mapping by mapping.
    if (FILE* f = std::fopen(path, "wb")) {
      const std::string smaps = procFile(run.pid(), "smaps");
      std::fwrite(smaps.data(), 1, smaps.size(), f);
      std::fclose(f);
    }
  }
  const int bellsBeforeEsc = s.bells();
  s.send("\x1b[27u");
  const rug::e2e::ExitStatus status = s.waitExit(5000);
  figure("esc_exit_status", status.exited ? status.code : -1);
  figure("esc_bell", s.bells() > bellsBeforeEsc ? 1 : 0);
  if (!status.isExitCode(0)) fail("the program did not end with status 0 after ESC", &run);

  // The others' memory, each alone and counting as it did beside the program.
  {
    Run floorAlone(optionsFor(programs.floor, {countStart}));
    if (!rug::e2e::waitLive(floorAlone.session)) fail("no live counter from the floor", &floorAlone);
    floorAlone.session.pump(500);
    const double floorPrivate = memoryFigures("floor_", floorAlone.pid());
    endByKey(floorAlone);
    if (floorPrivate > 0) figure("private_ratio", ourPrivate / floorPrivate);
  }
  memoryAlone("ref_", programs.reference, countStart);
  memoryAlone("plain_ref_", programs.plainReference, countStart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: %s REFERENCE PLAIN_REFERENCE FLOOR STATIC [start TRIES] "
                 "[road SECONDS WINDOWS KEY_TRIES FLOOD_TRIES] [live SECONDS WINDOWS [OTHER...]]\n",
                 argv[0]);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // The cores are set aside before any thread or program starts, so that all inherit the rest.
  const Programs programs{argv[1], argv[2], argv[3], argv[4], setAsideCores(3)};
  figure("cores_aside", static_cast<double>(programs.cores.size()));
  try {
    for (int i = 5; i < argc; ++i) {
      const std::string what = argv[i];
      if (what == "start" && i + 1 < argc) {
        measureStart(programs, std::atoi(argv[++i]));
      } else if (what == "road" && i + 4 < argc) {
        const int seconds = std::atoi(argv[++i]);
        const int windows = std::max(1, std::atoi(argv[++i]));
        const int tries = std::atoi(argv[++i]);
        const int floods = std::atoi(argv[++i]);
        measureRoad(programs, seconds, windows, tries, floods);
      } else if (what == "live" && i + 2 < argc) {
        const int seconds = std::atoi(argv[++i]);
        const int windows = std::max(1, std::atoi(argv[++i]));
        // Other builds: the words after it.
        std::vector<std::string> others(argv + i + 1, argv + argc);
        i = argc;
        measureLive(programs, seconds, windows, others);
      } else {
        std::fprintf(stderr, "pty_figures: unknown figure %s\n", what.c_str());
        return 2;
      }
    }
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return 0;
}
