// The prompt cycle: where the prompt, the refusal messages and the next attempt land on
// screen, what is stored, and the ways an entry ends other than with a number.
#include "console/number_prompt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/program_stop.hpp"
#include "core/screen_model.hpp"
#include "console/text_console.hpp"
#include "tests/unit/fake_terminal.hpp"
#include "test_support.hpp"

namespace rug {
namespace {

using rug::testing::FakeTerminal;

// An entry typed after this prompt starts in column 32, so 49 characters reach column 80 and the
// next one wraps. The expected rows below split 60 typed characters into 49 and 11 for that
// reason.
const std::string kPay = "Quanto guadagni all'anno? Euro ";  // 31 characters
const std::string kDays = "Quanti giorni lavori all'anno? ";

// Keys of one byte, the key with that code.
const std::string kCtrlC = "\x03";
// Held as separate strings because a hex escape takes in the hex digits that follow it: "\x0b9"
// would be one character, while kCtrlK + "9" is the key and then a 9.
const std::string kCtrlK = "\x0b";  // Home
const std::string kCtrlR = "\x12";  // Insert
const std::string kCtrlRightBracket = "\x1d";  // Left

using testing::expectScreen;
using testing::Rows;

// A console whose keys are the bytes of a redirected input: 13 is Enter, 11 Home.
struct Session {
  // The tests of a break pass false for keys that do not come from a redirected input; the plain
  // output test sets both flags.
  explicit Session(bool redirected = true, bool plainOutput = false)
      : term(redirected, plainOutput), console(term) {
    // The expected rows count from an empty screen, and tests that do not move the cursor rely on
    // the first prompt landing on row 1.
    console.screen.clearScreen();
  }
  // Must stay declared before console: members are built in declaration order, and console is
  // constructed from term.
  FakeTerminal term;
  TextConsole console;
};


struct CycleCase {
  std::string name;
  std::string input;
  std::int32_t value;  // stored at last
  Rows rows;           // every row that is not blank
  int row;             // the cursor at the end, always in column 1
  // Where the cursor stands before the call, not necessarily where the prompt ends up. From row 23
  // a refusal would need rows 25, 26 and 27; the screen moves up three, leaving the prompt on 20,
  // the message on 22, the new attempt on 23 and the cursor on 24.
  int promptRow = 1;
};

TEST(NumberPrompt, RefusalsAndTheNextAttemptOnScreen) {
  const std::string p = kPay;
  const std::vector<CycleCase> cases = {
      {.name = "accepted: the cursor goes to column 1 below", .input = "30000\r", .value = 30000,
       .rows = {{1, p + "30000"}}, .row = 2},
      {.name = "refused: Redo from start on r+2, the prompt on r+3", .input = "30,000\r5\r",
       .value = 5, .rows = {{1, p + "30,000"}, {3, "Redo from start"}, {4, p + "5"}}, .row = 5},
      {.name = "refused with Overflow: message r+2, Redo r+3, prompt r+4",
       .input = "2147483648\r5\r", .value = 5,
       .rows = {{1, p + "2147483648"}, {3, "Overflow"}, {4, "Redo from start"}, {5, p + "5"}},
       .row = 6},
      {.name = "refused with Type mismatch", .input = "40000%\r-7\r", .value = -7,
       .rows = {{1, p + "40000%"}, {3, "Type mismatch"}, {4, "Redo from start"}, {5, p + "-7"}},
       .row = 6},
      {.name = "refused twice", .input = "abc\r1e400\r12\r", .value = 12,
       .rows = {{10, p + "abc"}, {12, "Redo from start"}, {13, p + "1e400"}, {15, "Overflow"},
                {16, "Redo from start"}, {17, p + "12"}},
       .row = 18, .promptRow = 10},
      {.name = "near the bottom the rows move up instead", .input = "abc\r5\r", .value = 5,
       .rows = {{20, p + "abc"}, {22, "Redo from start"}, {23, p + "5"}}, .row = 24,
       .promptRow = 23},
      {.name = "a message on the last row", .input = "1e400\r5\r", .value = 5,
       .rows = {{19, p + "1e400"}, {21, "Overflow"}, {22, "Redo from start"}, {23, p + "5"}},
       .row = 24, .promptRow = 24},
      {.name = "Enter on the second row of a two-row text", .input = std::string(60, 'x') + "\r1\r",
       .value = 1,
       .rows = {{1, p + std::string(49, 'x')}, {2, std::string(11, 'x')}, {4, "Redo from start"},
                {5, p + "1"}},
       .row = 6},
      {.name = "Enter on the first row of a two-row text: no row passed over",
       .input = std::string(60, 'x') + kCtrlK + "\r1\r", .value = 1,
       .rows = {{1, p + std::string(49, 'x')}, {2, std::string(11, 'x')}, {3, "Redo from start"},
                {4, p + "1"}},
       .row = 5},
      {.name = "a line feed ends an entry of a redirected input", .input = "abc\n42\n",
       .value = 42, .rows = {{1, p + "abc"}, {3, "Redo from start"}, {4, p + "42"}}, .row = 5},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.console.screen.moveCursor(c.promptRow, 1);
    s.term.type(c.input);
    // No case expects -99, so a call that stores nothing fails the comparison.
    std::int32_t target = -99;
    NumberPrompt(s.console, kPay, target);
    EXPECT_EQ(target, c.value);
    expectScreen(s.console.screen.model(), c.rows);
    EXPECT_EQ(s.console.screen.model().row, c.row);
    EXPECT_EQ(s.console.screen.model().col, 1);
    // Keys left over would mean that the cycle ended before the last attempt was read.
    EXPECT_TRUE(s.term.scriptDone());
  }
}

TEST(NumberPrompt, SingleTargets) {
  Session s;
  // Two different refusals before the accepted value: the comma is left over after the 7, which
  // brings only Redo from start, while 1e39 is a well-formed number beyond the single range and
  // gets Overflow first.
  s.term.type("7,5\r1e39\r7.5\r");
  float target = -1.0f;
  NumberPrompt(s.console, kDays, target);
  EXPECT_EQ(target, 7.5f);
  expectScreen(s.console.screen.model(), {{1, kDays + "7,5"},
                                    {3, "Redo from start"},
                                    {4, kDays + "1e39"},
                                    {6, "Overflow"},
                                    {7, "Redo from start"},
                                    {8, kDays + "7.5"}});
}

TEST(NumberPrompt, CrLfIsOneEnterSoTheNextPromptGetsItsOwnLine) {
  Session s;
  // Were the line feed after the carriage return taken as a second Enter, it would end the entry
  // for the days before 272 was read.
  s.term.type("30000\r\n272\r\n");
  std::int32_t pay = 0;
  float days = 0.0f;
  NumberPrompt(s.console, kPay, pay);
  NumberPrompt(s.console, kDays, days);
  EXPECT_EQ(pay, 30000);
  EXPECT_EQ(days, 272.0f);
  expectScreen(s.console.screen.model(), {{1, kPay + "30000"}, {2, kDays + "272"}});
}

TEST(NumberPrompt, EverythingIsWrittenInTheCurrentColour) {
  Session s;
  s.console.screen.setColour(14);
  s.term.type("abc\r5\r");
  std::int32_t target = 0;
  NumberPrompt(s.console, kPay, target);
  const ScreenModel& screen = s.console.screen.model();
  EXPECT_EQ(screen.at(1, 1).fg, 14);   // the prompt
  // Column 32 holds the a of the refused abc, the first character after the 31 of the prompt.
  EXPECT_EQ(screen.at(1, 32).fg, 14);  // the echo
  EXPECT_EQ(screen.at(3, 1).fg, 14);   // Redo from start
  EXPECT_EQ(screen.fg, 14);
}

TEST(NumberPrompt, ANewAttemptStartsEmptyInOverwriteMode) {
  // Ctrl+R switches insert mode on in the refused attempt; in the next one Home and 9
  // overwrite the 1 of 12.
  Session s;
  s.term.type("ab" + kCtrlR + "\r12" + kCtrlK + "9\r");
  std::int32_t target = 0;
  NumberPrompt(s.console, kPay, target);
  // Insert mode carried over would give 912, and a text carried over would still hold the ab.
  EXPECT_EQ(target, 92);
  EXPECT_EQ(rowTrimmed(s.console.screen.model(), 4), kPay + "92");
}

TEST(NumberPrompt, CtrlCMovesTheCursorToTheEndThenBreaks) {
  // 49 characters end in column 80: the end of the text is column 1 of row 2.
  Session s(false);
  // Home first takes the cursor back to the start of the entry, so its final place on row 2 can
  // only come from the move made on Ctrl+C.
  s.term.type(std::string(49, '1') + "\x1b[H" + kCtrlC);
  std::int32_t target = 77;
  // value() also checks that the call stopped at all, since there is nothing to take the kind from
  // if it returned normally.
  EXPECT_EQ(testing::stopOf([&] { NumberPrompt(s.console, kPay, target); }).value().kind,
            StopKind::Break);
  // An entry that is broken off leaves the target as it was, although the typed ones are a number
  // by themselves.
  EXPECT_EQ(target, 77);
  EXPECT_EQ(s.console.screen.model().row, 2);
  EXPECT_EQ(s.console.screen.model().col, 1);
  EXPECT_EQ(s.console.screen.model().cursor, CursorShape::Hidden);
}

TEST(NumberPrompt, ABreakRequestWhileWaitingStops) {
  Session s(false);
  s.term.type("12");
  // The script holds neither Enter nor Ctrl+C, so the stop has to come from this request.
  s.term.interrupt = true;
  std::int32_t target = 77;
  EXPECT_EQ(testing::stopOf([&] { NumberPrompt(s.console, kPay, target); }).value().kind,
            StopKind::Break);
  EXPECT_EQ(target, 77);
}

TEST(NumberPrompt, TheEndOfARedirectedInputBeforeEnterIsError62) {
  // The input ends in the middle of an entry with "12", and with "abc\r" only in the second
  // attempt, after a refusal. The unfinished 12 must not be stored.
  for (const std::string input : {"", "12", "abc\r"}) {
    SCOPED_TRACE(input);
    Session s;
    s.term.type(input);
    s.term.endInput();
    std::int32_t target = 77;
    const ProgramStop stop =
        testing::stopOf([&] { NumberPrompt(s.console, kPay, target); }).value();
    EXPECT_EQ(stop.error, kInputPastEnd);
    EXPECT_EQ(stop.address.segment, kAddrNumberEntry.segment);
    EXPECT_EQ(stop.address.offset, kAddrNumberEntry.offset);
    EXPECT_EQ(target, 77);
  }
}

TEST(NumberPrompt, APlainOutputGetsEachSettledLineOnce) {
  // The edits made while typing reach the screen only; the stream gets the final line.
  Session s(true, true);
  // The backspace removes the 3, two steps left go back over 4x, and the 5 overwrites the 4. The
  // line settles as 5x, which is refused, and 7 is accepted.
  s.term.type("3\b4x" + kCtrlRightBracket + kCtrlRightBracket + "5\r7\r");
  std::int32_t target = 0;
  NumberPrompt(s.console, kPay, target);
  s.console.screen.flush();
  EXPECT_EQ(target, 7);
  // The second line break after 5x is the row left blank between a refused entry and its message.
  // Neither the 3 nor the 4 appears.
  EXPECT_EQ(s.term.written, kPay + "5x\r\n\r\nRedo from start\r\n" + kPay + "7\r\n");
}

}  // namespace
}  // namespace rug
