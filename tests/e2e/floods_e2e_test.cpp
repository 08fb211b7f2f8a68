// Floods of input: a megabyte of random bytes into the title, an entry and the live
// counter, and a long paste into an entry. Whatever arrives, the program must end by one
// of its own roads or keep answering keys, and hand the pty back as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

const std::string kEsc = "\x1b[27u";  // Esc, told apart from the start of a sequence

constexpr std::size_t kFloodBytes = 1 << 20;
constexpr int kFloodMs = 15000;   // bound for taking the whole flood in
constexpr int kSettleMs = 10000;  // bound for reaching the end afterwards
constexpr int kBacklogMs = 60000;  // bound for taking a whole flood's keys one per pass

// ---------------------------------------------------------------------------------------
// The program on a pty, fed without pause: the session keeps reading the program's output
// while it writes, so neither side ever waits on a full pty.

class FloodedSession : public Session {
 public:
  FloodedSession() : Session(flooding()) {
    onOutput([this] {
      if (!shownEnd_) shownEnd_ = anyRowHas(kHitAnyKey) || screenCleared();
    });
  }
  // Whether the screen has shown one of the ends since the flood began: a stop's report
  // with its last key wait, or the screen that ESC clears. Latched, because once the
  // program has handed the terminal back, flood bytes still on their way are echoed by
  // the terminal itself and may scroll the last screen away.
  bool shownEnd() const { return shownEnd_; }
  void forgetEnd() { shownEnd_ = false; }

 private:
  static LaunchOptions flooding() {
    LaunchOptions options;
    options.readWhileWriting = true;
    return options;
  }
  bool screenCleared() const {
    for (int row = 1; row <= 24; ++row) {
      if (!rowText(row).empty()) return false;
    }
    return true;
  }
  bool shownEnd_ = false;
};

// Random bytes from a fixed seed (the engine's output is the same everywhere), leaving
// out the codes in `without`, and the codes in `notAfterEsc` right after an ESC.
std::string randomBytes(std::size_t count, std::uint32_t seed, std::string_view without = {},
                        std::string_view notAfterEsc = {}) {
  std::mt19937 engine(seed);
  std::string bytes;
  bytes.reserve(count);
  while (bytes.size() < count) {
    const char b = static_cast<char>(engine() & 0xFF);
    if (without.find(b) != std::string_view::npos) continue;
    if (!bytes.empty() && bytes.back() == '\x1b' && notAfterEsc.find(b) != std::string_view::npos) {
      continue;
    }
    bytes += b;
  }
  return bytes;
}

// After a flood, takes the run to its end by the roads it offers: a key for the last key
// wait of a stop, Esc for the live counter, Esc and Enter in an entry (empty lines read as
// 0, which leads to the live counter or to a stop), Esc for anything else (a pause, say).
// Returns the road taken, for messages.
std::string settle(FloodedSession& p) {
  std::string road;
  const Deadline deadline(kSettleMs);
  while (p.running() && !deadline.passed()) {
    const auto gone = [&] { return !p.running(); };
    if (p.anyRowHas(kHitAnyKey)) {
      road += "last key wait: a key; ";
      p.send("x");
      p.waitFor(gone, 500);  // a key during the short pause before the wait is dropped
    } else if (liveCounterRuns(p)) {
      road += "live counter: Esc; ";
      p.send(kEsc);
      p.waitFor(gone, 1000);
    } else if (p.cursor().visible) {
      road += "entry: Esc, Enter; ";
      const CursorState before = p.cursor();
      p.send(kEsc + "\r");
      p.waitFor([&] { return gone() || p.cursor().row != before.row; }, 1000);
    } else {
      road += "busy or paused: Esc; ";
      p.send(kEsc);
      p.pump(50);
    }
  }
  return road;
}

// ---------------------------------------------------------------------------------------
// A megabyte of random bytes. Among them are Ctrl+C (a break stop in an entry), Enter,
// Esc and the letters M and R, so the run may stop, go from screen to screen or end; every
// one of these is a road of its own, and each must end in exit status 0 with the pty as
// found, never in a signal or a hang. Ctrl+Z, the suspend key, is left out: it hands the
// terminal back to stop the program, and in the session leader's group, where no shell
// waits and the stop is void, the flood's Ctrl+Backslash would meet the terminal's own
// signal keys in the moment before the program takes the terminal again.


class RandomFlood : public ::testing::TestWithParam<RunState> {};

TEST_P(RandomFlood, EndsByADefinedRoadWithThePtyHandedBack) {
  FloodedSession p;
  ASSERT_TRUE(reach(p, GetParam())) << p.dump();
  ASSERT_NE(p.slaveTermios(), p.termiosAtStart()) << "the program never took the pty";
  const std::string flood = randomBytes(kFloodBytes, 20240307U, "\x1a");
  const Deadline timer(0);  // only for the time taken
  p.forgetEnd();  // the first clearing of the screen, before the title, is no end
  const std::size_t given = p.feed(flood, kFloodMs);
  const bool ranOut = given == flood.size() || !p.running();
  ASSERT_TRUE(ranOut) << "took only " << given << " bytes in " << kFloodMs << " ms" << p.dump();
  const std::string road = p.running() ? settle(p) : "ended while the flood came in";
  ASSERT_FALSE(p.running()) << "still running after: " << road << p.dump();
  EXPECT_TRUE(p.status().isExitCode(0)) << p.status() << " after " << given << " bytes, "
                                         << road << p.dump();
  EXPECT_EQ(p.slaveTermios(), p.termiosAtStart());
  // The ends there are: a stop's report and last key wait, which a key ended, or ESC in
  // the live counter, which clears the screen.
  EXPECT_TRUE(p.shownEnd()) << road << p.dump();
  RecordProperty("road", std::to_string(given) + " bytes taken; " + road + "; " +
                             std::to_string(timer.msGone()) + " ms");
}

INSTANTIATE_TEST_SUITE_P(States, RandomFlood,
                         ::testing::Values(RunState::Title, RunState::Entry,
                                           RunState::Live),
                         [](const ::testing::TestParamInfo<RunState>& test) {
                           return nameOf(test.param);
                         });

// Megabytes without the keys that leave the state at once, so that all of it goes through
// the line editor or through the live counter's key queue; afterwards the program still
// answers Esc.

// No Enter and no Ctrl+C; no ESC before Ctrl+B or Ctrl+P, which would be Ctrl+Alt+B and
// Ctrl+Alt+P, the fallback break and pause keys, and no 0xC2, whose U+0082 and U+0090 are
// the same keys from a terminal that sends Alt as the eighth bit. All the other editing
// keys and escape sequences stay in.
TEST(FloodWithoutLeaving, TheLineEditorTakesAMegabyteAndStillAnswersEsc) {
  FloodedSession p;
  ASSERT_TRUE(reach(p, RunState::Entry)) << p.dump();
  const std::string flood = randomBytes(kFloodBytes, 20240308U, "\x03\r\xC2", "\x02\x10");
  ASSERT_EQ(p.feed(flood, kFloodMs), flood.size()) << p.dump();
  ASSERT_TRUE(p.running()) << p.status();
  // The wait after which a sequence cut off by the end of the flood counts as typed: a begun
  // terminal answer waits longest, 300 ms.
  p.pump(350);
  // Esc clears the line the flood left, then Ctrl+C breaks with the line empty. Both wait
  // behind the whole backlog, since no key is lost, so the screen is read only at the stop.
  p.send(kEsc);
  p.send("\x03");
  ASSERT_TRUE(p.waitFor([&] { return p.rowText(3) == kHitAnyKey; }, kBacklogMs)) << p.dump();
  EXPECT_EQ(p.rowText(2), kDaysPrompt + "*Break*");
  for (int row = 4; row <= 24; ++row) EXPECT_EQ(p.rowText(row), "") << "row " << row;
  const std::string road = settle(p);
  ASSERT_FALSE(p.running()) << road;
  EXPECT_TRUE(p.status().isExitCode(0)) << p.status();
  EXPECT_EQ(p.slaveTermios(), p.termiosAtStart());
}

// No ESC at all, no M and no R, no 0xC2 (Ctrl+Alt+B and Ctrl+Alt+P with Alt as the eighth
// bit), and no Ctrl+Z, the terminal's suspend key, which stops the program. The live counter takes one key per pass and loses none, so an Esc sent after
// the flood is answered once the whole backlog has been taken, which under the sanitizers
// takes several seconds. Esc is sent again now and then, in case the flood ended inside a
// sequence that swallowed the first one.
TEST(FloodWithoutLeaving, TheLiveCounterTakesAMegabyteAndStillEndsOnEsc) {
  FloodedSession p;
  ASSERT_TRUE(reach(p, RunState::Live)) << p.dump();
  const std::string flood = randomBytes(kFloodBytes, 20240309U, "\x1bmMrR\xC2\x1a");
  ASSERT_EQ(p.feed(flood, kFloodMs), flood.size()) << p.dump();
  ASSERT_TRUE(p.running()) << p.status();
  EXPECT_TRUE(liveCounterRuns(p)) << p.dump();
  const Deadline deadline(kBacklogMs);
  while (p.running() && !deadline.passed()) {
    p.send(kEsc);
    p.waitFor([&] { return !p.running(); }, 1000);
  }
  ASSERT_FALSE(p.running()) << "Esc not answered after the backlog" << p.dump();
  EXPECT_TRUE(p.status().isExitCode(0)) << p.status();
  EXPECT_EQ(p.slaveTermios(), p.termiosAtStart());
}

// ---------------------------------------------------------------------------------------
// A long paste of digits into the yearly pay: the line keeps at most 255 of them, refusing
// the rest with beeps, and the next key is answered at once.

// The entry as the screen shows it: every cell from just after the prompt on row 1 up to
// the last one that is not blank in rows 1-24.
std::string entryOnScreen(const Session& s) {
  std::string cells;
  for (int row = 1; row <= 24; ++row) {
    for (int col = row == 1 ? static_cast<int>(kPayPrompt.size()) + 1 : 1; col <= 80; ++col) {
      cells += s.cell(row, col).text;
    }
  }
  return cells.substr(0, cells.find_last_not_of(' ') + 1);
}

TEST(Paste, AHundredKilobytesOfDigitsKeepAtMost255AndTheNextKeyIsAnswered) {
  Session s;
  ASSERT_TRUE(passTitle(s)) << s.dump();
  std::string paste;
  for (std::size_t i = 0; i < 100 * 1024; ++i) paste += static_cast<char>('0' + (i + 1) % 10);
  s.send(paste);
  // Groups of up to 16 typed-ahead characters go in whole or not at all, so the line
  // fills to 240 characters at least.
  ASSERT_TRUE(s.waitFor([&] { return entryOnScreen(s).size() >= 240; })) << s.dump();
  s.pump(100);
  // Up to 240 every group fits, so that much is the paste's start; what follows comes
  // from groups further on that still fitted.
  const std::string shown = entryOnScreen(s);
  EXPECT_LE(shown.size(), 255U) << s.dump();
  EXPECT_EQ(shown.substr(0, 240), paste.substr(0, 240)) << s.dump();
  EXPECT_EQ(shown.find_first_not_of("0123456789"), std::string::npos) << s.dump();
  EXPECT_GT(s.bells(), 0);

  s.send(kEsc);
  EXPECT_TRUE(s.waitFor(
      [&] {
        const CursorState c = s.cursor();
        return entryOnScreen(s).empty() && s.rowText(1) == trimmed(kPayPrompt) &&
               c.visible && c.row == 1 && c.col == static_cast<int>(kPayPrompt.size()) + 1;
      },
      1000))
      << s.dump();

  s.send("\x03");  // a break stop; its last key wait ends on a key
  ASSERT_TRUE(s.waitFor([&] { return s.rowText(2) == kHitAnyKey; })) << s.dump();
  EXPECT_EQ(s.rowText(1), kPayPrompt + "*Break*");
  s.pump(400);     // past the short pause, whose keys are dropped
  s.send("x");
  EXPECT_TRUE(s.waitExit().isExitCode(0));
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
}

}  // namespace
}  // namespace rug::e2e
