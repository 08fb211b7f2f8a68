// Whole-program figures of rugandor, run as a user runs it, in a pseudo-terminal: the time
// from exec to the first cleared screen, the CPU and the bytes of the title loop and of the
// live counter, the clock steps the live counter shows and how late, the time from a key to
// its bell, and the peak memory over a whole road. Prints one "name value" line per figure.
//
//   pty_figures PROGRAM [start TRIES] [road SECONDS KEY_TRIES] [floor SECONDS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Ns = long long;

Ns clockNs(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<Ns>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}
Ns monoNs() { return clockNs(CLOCK_MONOTONIC); }
Ns realNs() { return clockNs(CLOCK_REALTIME); }

constexpr Ns kMs = 1'000'000;
constexpr int kRows = 25;
constexpr int kCols = 80;

// The part of a terminal these figures need: the characters on screen, the cursor with
// its pending wrap after column 80, and the bells. Moves that go back on the screen
// (up, or left on the same row) mark the end of one update: the program sends every
// update from top left to bottom right, so its next update starts with a move back.
class ScreenTracker {
 public:
  std::function<void()> onUpdateEnd;

  void feed(std::string_view bytes) {
    for (char ch : bytes) step(static_cast<unsigned char>(ch));
  }
  int bells() const { return bells_; }
  int clears() const { return clears_; }
  // Characters of row r from column c, `count` cells; other than ASCII shows as '?'.
  std::string text(int r, int c, int count) const {
    std::string out;
    for (int i = 0; i < count && c + i <= kCols; ++i) {
      const char32_t ch = cells_[index(r, c + i)];
      out += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    return out;
  }
  std::string row(int r) const { return text(r, 1, kCols); }
  bool rowStartsWith(int r, std::string_view prefix) const {
    return row(r).compare(0, prefix.size(), prefix) == 0;
  }

 private:
  static std::size_t index(int r, int c) {
    return static_cast<std::size_t>((r - 1) * kCols + (c - 1));
  }

  void put(char32_t ch) {
    if (col_ > kCols) {  // the wrap waits for the next character
      col_ = 1;
      lineFeed();
    }
    cells_[index(row_, col_)] = ch;
    ++col_;
  }
  void lineFeed() {
    if (row_ < kRows) {
      ++row_;
      return;
    }
    std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
    std::fill(cells_.end() - kCols, cells_.end(), U' ');
  }
  void moveTo(int r, int c) {
    r = std::clamp(r, 1, kRows);
    c = std::clamp(c, 1, kCols);
    if (r < row_ || (r == row_ && c < col_)) {
      if (onUpdateEnd) onUpdateEnd();
    }
    row_ = r;
    col_ = c;
  }
  int param(std::size_t i, int fallback) const {
    return i < params_.size() && params_[i] > 0 ? params_[i] : fallback;
  }

  void csi(char final) {
    if (private_) return;  // modes, queries, cursor shapes: nothing on screen
    switch (final) {
      case 'H':
      case 'f': moveTo(param(0, 1), param(1, 1)); break;
      case 'C': moveTo(row_, std::min(col_, kCols) + param(0, 1)); break;
      case 'D': moveTo(row_, std::min(col_, kCols) - param(0, 1)); break;
      case 'A': moveTo(row_ - param(0, 1), std::min(col_, kCols)); break;
      case 'B': moveTo(row_ + param(0, 1), std::min(col_, kCols)); break;
      case 'G': moveTo(row_, param(0, 1)); break;
      case 'd': moveTo(param(0, 1), std::min(col_, kCols)); break;
      case 'J':
        if (param(0, 0) == 2) {
          cells_.fill(U' ');
          ++clears_;
        } else if (param(0, 0) == 0) {
          std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(index(row_, std::min(col_, kCols))),
                    cells_.end(), U' ');
        }
        break;
      case 'K': {
        const int from = param(0, 0) == 0 ? std::min(col_, kCols) : 1;
        const int to = param(0, 0) == 1 ? std::min(col_, kCols) : kCols;
        for (int c = from; c <= to; ++c) cells_[index(row_, c)] = U' ';
        break;
      }
      case 'X':
        for (int c = col_, n = 0; c <= kCols && n < param(0, 1); ++c, ++n) {
          cells_[index(row_, c)] = U' ';
        }
        break;
      default: break;  // colours and the rest change no character
    }
  }

  void step(unsigned char b) {
    switch (state_) {
      case State::Escape:
        if (b == '[') {
          state_ = State::Csi;
          params_.assign(1, 0);
          private_ = false;
          intermediate_ = false;
        } else {
          state_ = State::Ground;
        }
        return;
      case State::Csi:
        if (b >= '0' && b <= '9') {
          params_.back() = params_.back() * 10 + (b - '0');
        } else if (b == ';' || b == ':') {
          params_.push_back(0);
        } else if (b == '?' || b == '>' || b == '<' || b == '=') {
          private_ = true;
        } else if (b >= 0x20 && b <= 0x2F) {
          intermediate_ = true;
        } else if (b >= 0x40 && b <= 0x7E) {
          state_ = State::Ground;
          if (!intermediate_) csi(static_cast<char>(b));
        }
        return;
      case State::Utf8:
        codepoint_ = (codepoint_ << 6) | (b & 0x3F);
        if (--pending_ == 0) {
          state_ = State::Ground;
          put(codepoint_);
        }
        return;
      case State::Ground: break;
    }
    if (b == 0x1B) {
      state_ = State::Escape;
    } else if (b == 0x07) {
      ++bells_;
    } else if (b == '\r') {
      col_ = 1;
    } else if (b == '\n') {
      lineFeed();
    } else if (b == '\b') {
      if (col_ > 1) col_ = std::min(col_, kCols) - 1;
    } else if (b >= 0xC0) {
      pending_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      codepoint_ = b & (0x3F >> pending_);
      state_ = State::Utf8;
    } else if (b >= 0x20) {
      put(b);
    }
  }

  enum class State { Ground, Escape, Csi, Utf8 };
  State state_ = State::Ground;
  std::vector<int> params_;
  bool private_ = false;
  bool intermediate_ = false;
  int pending_ = 0;
  char32_t codepoint_ = 0;
  std::array<char32_t, kRows * kCols> cells_ = [] {
    std::array<char32_t, kRows * kCols> a{};
    a.fill(U' ');
    return a;
  }();
  int row_ = 1;
  int col_ = 1;
  int bells_ = 0;
  int clears_ = 0;
};

// CPU time used so far: utime + stime from /proc/<pid>/stat (clock ticks) and the
// scheduler's nanosecond figure from /proc/<pid>/schedstat.
struct CpuTime {
  long long ticks = 0;
  Ns onCpu = 0;
};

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

CpuTime cpuTime(pid_t pid) {
  CpuTime t;
  const std::string all = procFile(pid, "stat");
  const auto close = all.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) t.ticks += std::stoll(field);
    }
  }
  t.onCpu = std::atoll(procFile(pid, "schedstat").c_str());
  return t;
}

// A number field of /proc/<pid>/status; the sizes there are in KiB.
long long statusNumber(pid_t pid, std::string_view key) {
  std::istringstream status(procFile(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
        line[key.size()] == ':') {
      return std::atoll(line.c_str() + key.size() + 1);
    }
  }
  return -1;
}

// The program on the slave side of a pseudo-terminal of 25 rows by 80 columns, with
// TERM=xterm-256color and no COLORTERM; the driver reads everything it writes.
class Session {
 public:
  // Runs `program` with at most one argument.
  explicit Session(const std::string& program, const char* argument = nullptr) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kCols;
    forkNs_ = monoNs();
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::setenv("TERM", "xterm-256color", 1);
      ::unsetenv("COLORTERM");
      ::unsetenv("TERM_PROGRAM");
      ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
      const int error = errno;
      (void)!::write(ready[1], &error, sizeof error);
      ::_exit(127);
    }
    ::close(ready[1]);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // The pipe closes when exec has replaced the child; it carries errno if exec failed.
    for (;;) {
      int error = 0;
      const ssize_t n = ::read(ready[0], &error, sizeof error);
      if (n < 0 && errno == EINTR) continue;
      execNs_ = monoNs();
      ::close(ready[0]);
      if (n > 0) throw std::runtime_error("exec failed: " + std::string(std::strerror(error)));
      break;
    }
  }
  ~Session() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  pid_t pid() const { return pid_; }
  Ns execNs() const { return execNs_; }
  Ns forkNs() const { return forkNs_; }
  const std::string& output() const { return output_; }
  std::size_t bytes() const { return output_.size(); }
  ScreenTracker& screen() { return screen_; }
  Ns lastReadMono() const { return lastReadMono_; }
  Ns lastReadReal() const { return lastReadReal_; }
  bool closed() const { return closed_; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error("write to the pty failed");
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Waits at most `timeoutMs` for output and takes what there is; true when some came.
  bool pump(int timeoutMs) {
    if (closed_) return false;
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0) return false;
    lastReadMono_ = monoNs();
    lastReadReal_ = realNs();
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
      closed_ = true;  // EIO: the slave side is closed, the program has gone
      return false;
    }
    const std::string_view got(buffer, static_cast<std::size_t>(n));
    output_.append(got);
    screen_.feed(got);
    if (screen_.onUpdateEnd) screen_.onUpdateEnd();
    return true;
  }

  // Reads until the condition holds or `timeoutMs` has passed.
  bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const Ns end = monoNs() + timeoutMs * kMs;
    while (!condition()) {
      const Ns left = end - monoNs();
      if (left <= 0 || closed_) return condition();
      pump(static_cast<int>(std::max<Ns>(1, left / kMs)));
    }
    return true;
  }
  // Reads everything that comes for `ms` milliseconds.
  void pumpFor(Ns ms) {
    const Ns end = monoNs() + ms * kMs;
    for (Ns left = end - monoNs(); left > 0 && !closed_; left = end - monoNs()) {
      pump(static_cast<int>(std::max<Ns>(1, left / kMs)));
    }
  }

  // Waits for the end of the process; its exit status, or -1 after a signal or time-out.
  int waitExit(int timeoutMs = 5000) {
    const Ns end = monoNs() + timeoutMs * kMs;
    int status = 0;
    while (monoNs() < end) {
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (!pump(5) && closed_) ::usleep(1000);
    }
    return -1;
  }

  void terminate() {
    if (reaped_) return;
    ::kill(pid_, SIGTERM);
    waitExit(2000);
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  bool closed_ = false;
  Ns forkNs_ = 0;
  Ns execNs_ = 0;
  Ns lastReadMono_ = 0;
  Ns lastReadReal_ = 0;
  std::string output_;
  ScreenTracker screen_;
};

void figure(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

[[noreturn]] void fail(const std::string& what, Session* session = nullptr) {
  std::fprintf(stderr, "pty_figures: %s\n", what.c_str());
  if (session != nullptr) {
    for (int r = 1; r <= kRows; ++r) {
      std::fprintf(stderr, "%2d|%s|\n", r, session->screen().row(r).c_str());
    }
  }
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

// Exec to the first "ESC [ 2 J" on the pty, over `tries` starts.
void measureStart(const std::string& program, int tries) {
  std::vector<double> fromExec;
  std::vector<double> fromFork;
  for (int i = 0; i < tries; ++i) {
    Session s(program);
    if (!s.waitFor([&] { return s.output().find("\x1b[2J") != std::string::npos; }, 5000)) {
      fail("no cleared screen after start", &s);
    }
    fromExec.push_back(static_cast<double>(s.lastReadMono() - s.execNs()) / kMs);
    fromFork.push_back(static_cast<double>(s.lastReadMono() - s.forkNs()) / kMs);
    s.terminate();
  }
  figure("start_median_ms", median(fromExec));
  figure("start_worst_ms", worst(fromExec));
  figure("start_from_fork_median_ms", median(fromFork));
}

constexpr std::string_view kInvitation = "                         PREMI UN TASTO PER COMINCIARE";
constexpr std::string_view kPayPrompt = "Quanto guadagni all'anno? Euro ";
constexpr std::string_view kDaysPrompt = "Quanti giorni lavori all'anno? ";
constexpr std::string_view kHoursPrompt = "Quante ore lavori al giorno? ";
constexpr std::string_view kLastHelp = "         ' R ' Modifica tutti i dati";

// The live counter is running: the summary's last line and an amount on row 2.
bool liveShown(ScreenTracker& screen) {
  const std::string row2 = screen.row(2);
  return screen.rowStartsWith(15, kLastHelp) &&
         row2.compare(0, 26, "Ora stai guadagnando Euro ") == 0 && row2[37] >= '0' &&
         row2[37] <= '9' && row2[62] >= '0' && row2[62] <= '9';
}

void enterTimes(Session& s) {
  if (!s.waitFor([&] { return s.screen().rowStartsWith(2, kDaysPrompt); })) {
    fail("no days prompt", &s);
  }
  s.send("272\r");
  if (!s.waitFor([&] { return s.screen().rowStartsWith(3, kHoursPrompt); })) {
    fail("no hours prompt", &s);
  }
  s.send("8\r");
  if (!s.waitFor([&] { return liveShown(s.screen()); })) fail("no live counter", &s);
}

void enterAll(Session& s) {
  if (!s.waitFor([&] { return s.screen().rowStartsWith(1, kPayPrompt); })) {
    fail("no pay prompt", &s);
  }
  s.send("27200\r");
  enterTimes(s);
}

// CPU share of one core and bytes per second while the program runs by itself.
struct Window {
  double cpuStatPercent = 0;   // utime + stime
  double cpuSchedPercent = 0;  // schedstat
  double bytesPerSecond = 0;
  double wakeupsPerSecond = 0;  // voluntary context switches: each wait that slept
  Ns startReal = 0;
  Ns endReal = 0;
};

Window runWindow(Session& s, Ns ms) {
  static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  Window w;
  const std::size_t bytesBefore = s.bytes();
  const long long switchesBefore = statusNumber(s.pid(), "voluntary_ctxt_switches");
  const CpuTime before = cpuTime(s.pid());
  const Ns start = monoNs();
  w.startReal = realNs();
  s.pumpFor(ms);
  const CpuTime after = cpuTime(s.pid());
  const long long switchesAfter = statusNumber(s.pid(), "voluntary_ctxt_switches");
  const Ns elapsed = monoNs() - start;
  w.endReal = realNs();
  const double seconds = static_cast<double>(elapsed) / 1e9;
  w.cpuStatPercent = 100.0 * static_cast<double>(after.ticks - before.ticks) /
                     static_cast<double>(ticksPerSecond) / seconds;
  w.cpuSchedPercent = 100.0 * static_cast<double>(after.onCpu - before.onCpu) / 1e9 / seconds;
  w.bytesPerSecond = static_cast<double>(s.bytes() - bytesBefore) / seconds;
  w.wakeupsPerSecond = static_cast<double>(switchesAfter - switchesBefore) / seconds;
  return w;
}

// A change of a field on screen, with the wall-clock time of the read that brought it.
struct Change {
  Ns at = 0;
};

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

// One pass of a loop: its wait for a key (1 ms) and a redraw, with room for the wake-up.
constexpr double kOnePassMs = 2.0;

StepFigures matchSteps(const std::vector<Change>& changes, Ns from, Ns to, Ns period, Ns offset) {
  StepFigures f;
  std::vector<double> lags;
  Ns first = (from - offset) / period * period + offset + period;
  std::size_t next = 0;
  for (Ns b = first; b + period <= to; b += period) {
    ++f.expected;
    while (next < changes.size() && changes[next].at < b) ++next;
    int inStep = 0;
    std::size_t k = next;
    for (; k < changes.size() && changes[k].at < b + period; ++k) ++inStep;
    if (inStep > 0) {
      ++f.shown;
      lags.push_back(static_cast<double>(changes[next].at - b) / kMs);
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

// The cost of waiting alone: a loop that only waits up to 1 ms for a key, as a loop pass
// with a 1-ms wait does, on the same kind of terminal and measured the same way. Run as
// "pty_figures --wait-loop" in the pty.
[[noreturn]] void waitLoop() {
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ::poll(&p, 1, 1);
  }
}

void measureWaitFloor(int seconds) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) fail("cannot find this program");
  self[n] = '\0';
  Session s(self, "--wait-loop");
  s.pumpFor(100);
  const Window w = runWindow(s, seconds * 1000LL);
  figure("floor_cpu_percent", w.cpuStatPercent);
  figure("floor_cpu_sched_percent", w.cpuSchedPercent);
  figure("floor_wakeups_per_s", w.wakeupsPerSecond);
  s.terminate();
}

void measureRoad(const std::string& program, int seconds, int keyTries) {
  Session s(program);
  ScreenTracker& screen = s.screen();

  // Title loop.
  if (!s.waitFor([&] { return screen.rowStartsWith(15, kInvitation); })) fail("no title", &s);
  s.pumpFor(200);
  const Window title = runWindow(s, seconds * 1000LL);
  figure("title_cpu_percent", title.cpuStatPercent);
  figure("title_cpu_sched_percent", title.cpuSchedPercent);
  figure("title_bytes_per_s", title.bytesPerSecond);
  figure("title_wakeups_per_s", title.wakeupsPerSecond);

  // Entry and summary, then the live counter with the fields watched.
  s.send(" ");
  enterAll(s);
  s.pumpFor(200);
  std::vector<Change> amountChanges;
  std::vector<Change> secondChanges;
  std::string lastAmount = screen.text(2, 40, 25);
  std::string lastTime = screen.text(1, 25, 8);
  screen.onUpdateEnd = [&] {
    const std::string amount = screen.text(2, 40, 25);
    const std::string time = screen.text(1, 25, 8);
    if (amount != lastAmount) {
      amountChanges.push_back({s.lastReadReal()});
      lastAmount = amount;
    }
    if (time != lastTime) {
      secondChanges.push_back({s.lastReadReal()});
      lastTime = time;
    }
  };
  const Window live = runWindow(s, seconds * 1000LL);
  screen.onUpdateEnd = nullptr;
  figure("live_cpu_percent", live.cpuStatPercent);
  figure("live_cpu_sched_percent", live.cpuSchedPercent);
  figure("live_bytes_per_s", live.bytesPerSecond);
  figure("live_wakeups_per_s", live.wakeupsPerSecond);
  const StepFigures hundredths =
      matchSteps(amountChanges, live.startReal, live.endReal, 10 * kMs, 0);
  figure("steps_expected", hundredths.expected);
  figure("steps_shown", hundredths.shown);
  figure("steps_extra", hundredths.extra);
  figure("steps_median_lag_ms", hundredths.medianLagMs);
  figure("steps_worst_lag_ms", hundredths.worstLagMs);
  figure("steps_late", hundredths.late);
  // The time text rounds to the second, so it steps when the hundredths reach 50 (local
  // time differs from UTC by whole seconds, so that is half a second past each second).
  const StepFigures secondsSteps =
      matchSteps(secondChanges, live.startReal, live.endReal, 1000 * kMs, 500 * kMs);
  figure("seconds_expected", secondsSteps.expected);
  figure("seconds_shown", secondsSteps.shown);
  figure("seconds_extra", secondsSteps.extra);
  figure("seconds_worst_lag_ms", secondsSteps.worstLagMs);

  // Key M: from the key to its bell; then the days and hours again.
  std::vector<double> reactions;
  for (int i = 0; i < keyTries; ++i) {
    s.pumpFor(10 + i % 7);
    const int bells = screen.bells();
    const Ns sent = monoNs();
    s.send("m");
    if (!s.waitFor([&] { return screen.bells() > bells; }, 2000)) fail("no bell after m", &s);
    reactions.push_back(static_cast<double>(s.lastReadMono() - sent) / kMs);
    enterTimes(s);
  }
  figure("key_median_ms", median(reactions));
  figure("key_worst_ms", worst(reactions));

  // Key R: everything again; then the peak memory of the whole road, and ESC.
  s.pumpFor(20);
  s.send("r");
  enterAll(s);
  s.pumpFor(200);
  figure("peak_rss_kib", static_cast<double>(statusNumber(s.pid(), "VmHWM")));
  figure("rss_kib", static_cast<double>(statusNumber(s.pid(), "VmRSS")));
  const int bellsBeforeEsc = screen.bells();
  s.send("\x1b[27u");
  const int status = s.waitExit(5000);
  s.pumpFor(20);
  figure("esc_exit_status", status);
  figure("esc_bell", screen.bells() > bellsBeforeEsc ? 1 : 0);
  if (status != 0) fail("the program did not end with status 0 after ESC", &s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--wait-loop") waitLoop();
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s PROGRAM [start TRIES] [road SECONDS KEY_TRIES] [floor SECONDS]\n",
                 argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string program = argv[1];
  try {
    for (int i = 2; i < argc; ++i) {
      const std::string what = argv[i];
      if (what == "start" && i + 1 < argc) {
        measureStart(program, std::atoi(argv[++i]));
      } else if (what == "road" && i + 2 < argc) {
        const int seconds = std::atoi(argv[++i]);
        const int tries = std::atoi(argv[++i]);
        measureRoad(program, seconds, tries);
      } else if (what == "floor" && i + 1 < argc) {
        measureWaitFloor(std::atoi(argv[++i]));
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
