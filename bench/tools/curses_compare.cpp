// Bytes sent for the same screens by the program's renderer and by ncurses: the summary,
// then one live frame per hundredth of a second for ten simulated seconds, drawn by the
// program's own screen functions over a fake clock. After every frame the same screen
// model goes to the renderer (bytes counted as it produces them) and, cell by cell, into
// ncurses, whose refresh writes to a pseudo-terminal that this program drains and counts.
// Prints one "name value" line per figure.
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/pay_arithmetic.hpp"
#include "app/working_screens.hpp"
#include "console/terminal/colour_map.hpp"
#include "console/terminal/cp437.hpp"
#include "console/terminal/renderer.hpp"
#include "console/system_clock.hpp"
#include "console/terminal/terminal_port.hpp"
#include "console/text_console.hpp"

namespace {

constexpr int kFramesPerSecond = 100;
constexpr int kSimulatedSeconds = 10;

// A clock that shows what it is set to.
class SetClock : public rug::Clock {
 public:
  rug::ClockReading now;
  rug::ClockReading read() override { return now; }
  void addHundredth() {
    if (++now.hundredth < 100) return;
    now.hundredth = 0;
    if (++now.second < 60) return;
    now.second = 0;
    if (++now.minute < 60) return;
    now.minute = 0;
    ++now.hour;
  }
};

// ncurses on the slave side of a pseudo-terminal of 25 by 80, as xterm-256color; every
// byte it writes is read back from the master side and counted.
class CursesScreen {
 public:
  CursesScreen() {
    winsize size{};
    size.ws_row = rug::kRows;
    size.ws_col = rug::kCols;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);  // the bytes arrive as ncurses wrote them
    ::tcsetattr(slave_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    out_ = ::fdopen(slave_, "w");
    in_ = ::fdopen(::dup(slave_), "r");
    screen_ = newterm("xterm-256color", out_, in_);
    if (screen_ == nullptr) throw std::runtime_error("newterm failed");
    set_term(screen_);
    start_color();
    for (int fg = 0; fg < 16; ++fg) {
      // The same palette entries as the renderer's, on the same black (entry 16).
      init_pair(static_cast<short>(fg + 1), static_cast<short>(rug::nearestPaletteEntry(fg)),
                  16);
    }
    noecho();
    nonl();
    scrollok(stdscr, FALSE);
  }
  ~CursesScreen() {
    endwin();
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
    ::close(master_);
  }
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  // Puts the model into ncurses' window and lets refresh send what changed.
  void show(const rug::ScreenModel& model) {
    for (int r = 1; r <= rug::kRows; ++r) {
      for (int c = 1; c <= rug::kCols; ++c) {
        const rug::Cell& cell = model.at(r, c);
        const bool blank = cell.code == ' ' || cell.code == 0 || cell.code == 0xFF;
        // A blank looks the same in any foreground: every blank goes in pair 0 (white on
        // black), so that ncurses need not repaint blanks whose colour no one can see.
        const short pair = blank ? 0 : static_cast<short>((cell.fg & 15) + 1);
        wchar_t glyph[2] = {L' ', L'\0'};
        if (!blank) {
          const std::string_view utf8 = rug::cp437Utf8(cell.code);
          std::mbstate_t state{};
          const std::size_t n = std::mbrtowc(&glyph[0], utf8.data(), utf8.size(), &state);
          if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) glyph[0] = L'?';
        }
        cchar_t cc{};
        setcchar(&cc, glyph, A_NORMAL, pair, nullptr);
        mvwadd_wch(stdscr, r - 1, c - 1, &cc);  // the last cell reports an error: ignored
      }
    }
    if (model.cursor == rug::CursorShape::Hidden) {
      curs_set(0);
      leaveok(stdscr, TRUE);
    } else {
      curs_set(model.cursor == rug::CursorShape::HalfBlock ? 2 : 1);
      leaveok(stdscr, FALSE);
      wmove(stdscr, model.row - 1, (model.col > rug::kCols ? rug::kCols : model.col) - 1);
    }
    wrefresh(stdscr);
    drain(0);
  }

  // Reads what has arrived; with `quietMs`, until nothing more comes for that long.
  void drain(int quietMs) {
    char buffer[65536];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, quietMs) <= 0) return;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      bytes_ += static_cast<std::size_t>(n);
      if (dump_ != nullptr) std::fwrite(buffer, 1, static_cast<std::size_t>(n), dump_);
    }
  }
  std::size_t bytes() const { return bytes_; }
  void dumpTo(FILE* file) { dump_ = file; }

 private:
  int master_ = -1;
  int slave_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  FILE* dump_ = nullptr;
  std::size_t bytes_ = 0;
};

// A terminal port that shows each update on both: the program's renderer, whose bytes it
// counts, and ncurses.
class TwinPort : public rug::TerminalPort {
 public:
  explicit TwinPort(CursesScreen& curses)
      : renderer_(rug::RendererOptions{rug::ColourDepth::Palette256, false, rug::kRows,
                                       rug::kCols}),
        curses_(curses) {}

  void present(const rug::ScreenModel& model, std::string_view, int bells, bool) override {
    out_.clear();
    renderer_.render(model, out_);
    bytes_ += out_.size() + static_cast<std::size_t>(bells);
    if (dump_ != nullptr) std::fwrite(out_.data(), 1, out_.size(), dump_);
    curses_.show(model);
  }
  void dumpTo(FILE* file) { dump_ = file; }
  bool readKeys(std::vector<rug::KeyEvent>&, std::size_t, int) override { return false; }
  bool wantsText() const override { return false; }
  bool keysAreBytes() const override { return false; }
  bool takeInterrupt() override { return false; }
  long long monotonicMs() override { return 0; }
  void sleepMs(int) override {}

  std::size_t bytes() const { return bytes_; }

 private:
  rug::Renderer renderer_;
  CursesScreen& curses_;
  std::string out_;
  FILE* dump_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  try {
    CursesScreen curses;
    TwinPort port(curses);
    // With an argument, both byte streams are also written to PREFIX.ours and PREFIX.ncurses.
    FILE* oursDump = nullptr;
    FILE* cursesDump = nullptr;
    if (argc > 1) {
      oursDump = std::fopen((std::string(argv[1]) + ".ours").c_str(), "wb");
      cursesDump = std::fopen((std::string(argv[1]) + ".ncurses").c_str(), "wb");
      port.dumpTo(oursDump);
      curses.dumpTo(cursesDump);
    }
    rug::TextConsole console(port);
    SetClock clock;
    clock.now = rug::ClockReading{2024, 3, 7, 9, 5, 3, 0};

    rug::PayProfile profile{27200, 272.0f, 8.0f};
    rug::RateSheet rates;
    rates.megasecondRate = rug::megasecondRate(profile.annualPay);
    rug::Text dateLabel;
    console.clearScreen();
    const rug::Stopwatch stopwatch = rug::drawSummary(console, clock, profile, rates, dateLabel);
    console.flush(true);
    curses.drain(100);
    const std::size_t oursSummary = port.bytes();
    const std::size_t cursesSummary = curses.bytes();

    const int frames = kFramesPerSecond * kSimulatedSeconds;
    for (int i = 0; i < frames; ++i) {
      clock.addHundredth();
      rug::drawLiveLines(console, clock, rates, stopwatch, dateLabel);
      console.flush(true);
    }
    curses.drain(100);

    const std::size_t oursLive = port.bytes() - oursSummary;
    const std::size_t cursesLive = curses.bytes() - cursesSummary;
    std::printf("frames %d\n", frames);
    std::printf("ours_summary_bytes %zu\n", oursSummary);
    std::printf("ncurses_summary_bytes %zu\n", cursesSummary);
    std::printf("ours_live_bytes %zu\n", oursLive);
    std::printf("ncurses_live_bytes %zu\n", cursesLive);
    std::printf("ours_total_bytes %zu\n", port.bytes());
    std::printf("ncurses_total_bytes %zu\n", curses.bytes());
    std::printf("ours_live_bytes_per_s %.1f\n", static_cast<double>(oursLive) / kSimulatedSeconds);
    std::printf("ncurses_live_bytes_per_s %.1f\n",
                static_cast<double>(cursesLive) / kSimulatedSeconds);
    if (oursDump != nullptr) std::fclose(oursDump);
    if (cursesDump != nullptr) std::fclose(cursesDump);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "curses_compare: %s\n", e.what());
    return 1;
  }
  return 0;
}
