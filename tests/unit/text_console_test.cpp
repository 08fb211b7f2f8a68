// The console's keyboard: keys in typing order, the redirected input's bytes and end,
// and the break and pause requests acted on between two steps.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/error_stop.hpp"
#include "console/line_editor.hpp"
#include "core/program_stop.hpp"
#include "console/step_check.hpp"
#include "console/text_console.hpp"
#include "fake_terminal.hpp"
#include "test_support.hpp"

namespace rug {
namespace {

using testing::ch;
using testing::ext;
using testing::FakeTerminal;

// The characters of the keys polled until none is waiting.
std::string polledCharacters(TextConsole& console) {
  std::string keys;
  for (Key key = console.keys.pollKey(); !key.empty(); key = console.keys.pollKey()) {
    keys += static_cast<char>(key.code);
  }
  return keys;
}

// The kind of stop the step check ends in; nothing when it returns.
std::optional<StopKind> stopKindOf(TextConsole& console) {
  const auto stop = testing::stopOf([&] { stepCheck(console.keys); });
  return stop ? std::optional<StopKind>(stop->kind) : std::nullopt;
}

TEST(TextConsole, KeysComeOnePerPollInTypingOrder) {
  FakeTerminal term;
  term.type("m\x1b[A");
  term.type("\x1b[11~r");
  TextConsole console(term);
  EXPECT_EQ(console.keys.pollKey(), ch('m'));
  EXPECT_EQ(console.keys.pollKey(), ext(72));
  EXPECT_EQ(console.keys.pollKey(), ext(59));
  EXPECT_EQ(console.keys.pollKey(), ch('r'));
  EXPECT_EQ(console.keys.pollKey(), Key{});
}

TEST(TextConsole, ALoneEscapeIsEscOnceTheWaitIsOver) {
  FakeTerminal term;
  term.type("\x1b");
  TextConsole console(term);
  EXPECT_EQ(console.keys.pollKey(), Key{});  // it could still be the start of a sequence
  console.keys.waitForInput(30 * kNsPerMs);
  EXPECT_EQ(console.keys.pollKey(), kEscKey);
}

// The rest of a sequence that came while the program was busy past the ESC wait (drawing,
// or behind a long backlog) finishes it: the wait is over only when no byte has come.
TEST(TextConsole, ASequenceFinishedWhileTheProgramWasBusyIsOneKey) {
  FakeTerminal term;
  term.type("\x1b");
  term.typeAt(5, "[A");
  TextConsole console(term);
  EXPECT_EQ(console.keys.pollKey(), Key{});
  term.sleepMs(40);  // busy: no read until long after the ESC wait
  EXPECT_EQ(console.keys.pollKey(), ext(72));  // Up
  EXPECT_EQ(console.keys.pollKey(), Key{});
}

TEST(TextConsole, TheTerminalsAnswersStayInThePortAndItsStringsAreNoKeys) {
  FakeTerminal term;
  term.type("a\x1b[?1u\x1b]11;rgb:0000/0000/0000\x1b\\b\x1b[?62;22c");
  TextConsole console(term);
  EXPECT_EQ(console.keys.pollKey(), ch('a'));
  EXPECT_EQ(console.keys.pollKey(), ch('b'));
  EXPECT_EQ(console.keys.pollKey(), Key{});
  EXPECT_EQ(term.replies, (std::vector<std::string>{"\x1b[?1u", "\x1b[?62;22c"}));
}

TEST(TextConsole, RedirectedInputIsBytesAndItsEndIsTheNormalEnd) {
  FakeTerminal term(/*bytesAreKeys=*/true);
  term.type("\x1b[A\r\n\n");
  term.endInput();
  TextConsole console(term);
  for (const char key : {'\x1b', '[', 'A', '\r', '\n'}) {  // CR LF is one Enter
    EXPECT_EQ(console.keys.pollKey(), ch(key));
  }
  try {
    (void)console.keys.pollKey();
    ADD_FAILURE() << "no end at the end of the input";
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.kind, StopKind::End);
  }
}

TEST(TextConsole, BreakAndPauseNeverEnterTheQueue) {
  FakeTerminal term;
  term.type("a\x1b[57362;5ub");  // Ctrl+Pause between two keys
  TextConsole console(term);
  EXPECT_TRUE(console.keys.keyWaiting());
  EXPECT_EQ(console.keys.takeKey(), ch('a'));
  EXPECT_EQ(console.keys.takeKey(), ch('b'));
  EXPECT_EQ(stopKindOf(console), StopKind::Break);
}

TEST(TextConsole, AnInterruptFromOutsideIsABreakRequest) {
  FakeTerminal term;
  TextConsole console(term);
  term.interrupt = true;
  (void)console.keys.pollKey();
  EXPECT_EQ(stopKindOf(console), StopKind::Break);
}

TEST(TextConsole, PauseHoldsUntilAKeyOtherThanModifiersAndThatKeyIsDropped) {
  FakeTerminal term;
  term.type("\x1b[57362u");          // Pause
  term.type("\x1b[57441u");          // Shift alone: still paused
  term.type("\x1b[2~");              // Insert: still paused
  term.type("r");                    // resumes, and is not seen
  term.type("x");
  TextConsole console(term);
  (void)console.keys.pollKey();
  EXPECT_EQ(stopKindOf(console), std::nullopt);
  EXPECT_FALSE(console.keys.paused());
  EXPECT_EQ(console.keys.pollKey(), ch('x'));  // the key that resumed is not seen
  EXPECT_TRUE(term.scriptDone());
}

// The terminal's suspend key stops the program as it arrives and is no key, in a pause too
// (which goes on); the line editor takes it as a character. Another suspend character
// leaves Ctrl+Z a key.
TEST(TextConsole, TheSuspendKeyStopsButInAnEntryIsACharacter) {
  FakeTerminal term;
  term.suspendCode = 26;
  term.type("a\x1a" "b");
  term.type("\x1b[57362u");  // Pause
  term.type("\x1a");
  term.type("r");  // resumes
  term.type("\x1a" "7\r");
  term.type("\x1a");
  TextConsole console(term);
  EXPECT_EQ(console.keys.pollKey(), ch('a'));
  EXPECT_EQ(console.keys.pollKey(), ch('b'));
  EXPECT_EQ(term.suspends, 1);
  (void)console.keys.pollKey();
  EXPECT_EQ(stopKindOf(console), std::nullopt);
  EXPECT_EQ(term.suspends, 2);
  EXPECT_EQ(editLine(console.screen, console.keys), "\x1a" "7");
  EXPECT_EQ(term.suspends, 2);
  EXPECT_EQ(console.keys.pollKey(), Key{});
  EXPECT_EQ(term.suspends, 3);

  FakeTerminal other;
  other.suspendCode = 25;  // Ctrl+Y
  other.type("\x1a\x19");
  TextConsole otherConsole(other);
  EXPECT_EQ(otherConsole.keys.pollKey(), ch('\x1a'));
  EXPECT_EQ(otherConsole.keys.pollKey(), Key{});
  EXPECT_EQ(other.suspends, 1);
}

TEST(TextConsole, BreakWhilePausedOnlyEndsThePause) {
  FakeTerminal term;
  term.type("\x1b[57362u");
  term.type("\x1b[57362;5u");
  TextConsole console(term);
  (void)console.keys.pollKey();
  EXPECT_EQ(stopKindOf(console), std::nullopt);
}

TEST(TextConsole, ABurstOfAnySizeComesOutWholeInOrderAndABreakBehindItIsCaughtAtOnce) {
  FakeTerminal term;
  std::string burst;
  for (int i = 0; i < 20000; ++i) burst += static_cast<char>('a' + i % 26);
  term.type(burst + "\x1b[27u" + "\x1b[57362;5u");  // the keys, Esc, then Ctrl+Break
  TextConsole console(term);
  console.keys.collectInput(0);
  EXPECT_TRUE(console.keys.takeBreak());
  EXPECT_EQ(polledCharacters(console), burst + "\x1b");
}

TEST(TextConsole, WaitingKeysAreTakenWithoutReadingTheTerminalYetABreakBehindThemComes) {
  FakeTerminal term;
  term.type(std::string(1000, 'x'));
  term.type("\x1b[57362;5u");  // Ctrl+Break, arriving behind the flood
  TextConsole console(term);
  int passes = 0;
  while (!console.keys.takeBreak()) {
    ASSERT_EQ(console.keys.pollKey(), ch('x'));
    ASSERT_LT(++passes, 1000) << "the break never came through";
  }
  // Of the passes that took a waiting key, only one in many read the terminal again.
  EXPECT_LE(term.reads, 1 + passes / 32);
  EXPECT_EQ(term.passes, passes);  // and each still brought the terminal up to date
}

TEST(TextConsole, AtItsBoundTheQueueLeavesTheRestInTheTerminalInsteadOfDroppingIt) {
  FakeTerminal term;
  term.type(std::string(KeyInput::kMaxWaitingKeys, 'k') + "m");
  TextConsole console(term);
  for (int i = 0; i < 100; ++i) console.keys.collectInput(0);
  EXPECT_FALSE(term.scriptDone());  // the "m" still waits in the terminal
  EXPECT_EQ(polledCharacters(console), std::string(KeyInput::kMaxWaitingKeys, 'k') + "m");
}

struct StopCase {
  ProgramStop stop;
  bool interactive;
  std::string written;  // the report as a byte stream
  int keyWaits;         // keys consumed by the final wait
};

TEST(ErrorStop, ReportsAndTheFinalKeyWait) {
  const StopCase cases[] = {
      {{StopKind::Error, kDivisionByZero, {0x1A2F, 0x01C4}},
       false,
       "\r\nDivision by zero in line No line number in module RUGANDOR at address 1A2F:01C4\r\n",
       0},
      {{StopKind::Error, kOverflow, {0x00AB, 0x0C0D}},
       true,
       "\r\nOverflow in line No line number in module RUGANDOR at address 00AB:0C0D\r\n"
       "\r\nHit any key to return to system\r\n",
       1},
      {{StopKind::Break, 0, {}}, false, "*Break*", 0},
      {{StopKind::Break, 0, {}}, true, "*Break*\r\nHit any key to return to system\r\n", 1},
      {{StopKind::End, 0, {}}, true, "", 0},
  };
  for (const StopCase& c : cases) {
    FakeTerminal term(false, /*wantsText=*/true);
    term.type("zz");            // typed before the stop: dropped, it does not end the wait
    term.typeAt(100, "y");      // typed during the short pause: dropped too
    term.typeAt(1000, "q");     // ends the wait
    TextConsole console(term);
    (void)console.keys.keyWaiting();
    finishRun(console.screen, console.keys, c.stop, c.interactive);
    EXPECT_EQ(term.written, c.written) << c.stop.error;
    EXPECT_EQ(term.scriptDone(), c.keyWaits > 0) << c.stop.error;
  }
}

// A key typed during the short pause is dropped whatever it is: an Esc too, which the port
// still holds when the keys are discarded, since it could begin a sequence.
TEST(ErrorStop, EveryKeyTypedDuringThePauseIsDropped) {
  for (const std::string_view key : {"y", "\x1b", "\x1b[A", "\x1b\x1b"}) {
    FakeTerminal term;
    term.typeAt(100, key);
    term.typeAt(1000, "q");  // the only key that may end the wait
    TextConsole console(term);
    finishRun(console.screen, console.keys, {StopKind::Error, kDivisionByZero, {}}, /*interactive=*/true);
    EXPECT_TRUE(term.scriptDone()) << "the wait ended before q, after " << ::testing::PrintToString(key);
    EXPECT_GE(term.monotonicMs(), 1000) << ::testing::PrintToString(key);
  }
}

// A terminal's answer that has begun is waited for longer than a key, so one split on the
// way (its rest 40 ms later) is still no key; a lone Esc is still Esc after the ESC wait,
// and a begun answer whose rest never comes holds the key behind it only so long.
TEST(TextConsole, ABegunAnswerWaitsLongerThanAKey) {
  struct Case {
    const char* name;
    std::string first;
    std::string rest;  // 40 ms later
    std::string keys;  // the characters the polls give until 1 s, one after another
  };
  const Case cases[] = {
      {"device attributes", "\x1b[?62;", "22c", "x"},
      {"colour answer", "\x1b]11;rgb:00", "00/0000/0000\x1b\\", "x"},
      {"no rest: given up", "\x1b]11;rgb:00", "", "x"},
      {"lone esc", "\x1b", "", "\x1bx"},
  };
  for (const Case& c : cases) {
    FakeTerminal term;
    term.type(c.first);
    if (!c.rest.empty()) term.typeAt(40, c.rest);
    term.typeAt(400, "x");
    TextConsole console(term);
    std::string keys;
    long long escAt = -1;
    while (term.monotonicMs() < 1000) {
      const Key key = console.keys.pollKey(5);
      if (key == kEscKey) escAt = term.monotonicMs();
      if (!key.empty()) keys += static_cast<char>(key.code);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    if (c.first == "\x1b") {
      EXPECT_LE(escAt, kEscapeWaitMs + 5) << "a lone Esc waited too long";
    }
  }
}

}  // namespace
}  // namespace rug
