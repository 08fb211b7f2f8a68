// The ways a run stops or halts on a real terminal: the error reports with their final key
// wait, the break (from the keyboard and as SIGINT), the pause, and keys that change nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <regex>
#include <string>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

const char* const kBreakKey = "\x1b[57362;5u";  // Ctrl+Pause in the kitty keyboard form
const char* const kPauseKey = "\x1b[57362u";

LaunchOptions withClock(FakeClock clock) {
  LaunchOptions options;
  options.clock = clock;
  return options;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The run waits for a key; after it the process ends with status 0, the report still on
// screen and the terminal as it was before the run.
void expectEndAfterKey(Session& s) {
  // Keys typed during the short pause before the wait are discarded, so the key comes
  // well after it.
  s.pump(800);
  ASSERT_TRUE(s.running());
  const std::string before = s.dump();
  s.send("k");
  const ExitStatus status = s.waitExit();
  EXPECT_TRUE(status.isExitCode(0)) << status;
  std::string after = s.dump();
  // Only the cursor may differ: it is shown again, on the row below the waiting line.
  EXPECT_EQ(before.substr(0, before.rfind("cursor")), after.substr(0, after.rfind("cursor")));
  EXPECT_TRUE(s.cursor().visible);
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
}

struct ErrorCase {
  const char* name;
  const char* pay;
  const char* days;
  const char* hours;
  const char* dailyPay;  // the field of the day line, the last line before the report
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class ErrorStopE2E : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorStopE2E, ReportsBelowTheDayLineAndWaitsForAKey) {
  const ErrorCase param = GetParam();
  Session s(withClock(FakeClock::Frozen));
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(answerPay(s, param.pay)) << s.dump();
  ASSERT_TRUE(answerTimes(s, param.days, param.hours)) << s.dump();
  s.send("x");  // typed ahead of the final wait: discarded, it does not end the run
  ASSERT_TRUE(s.waitForRow(9, kHitAnyKey)) << s.dump();

  EXPECT_EQ(s.rowText(5), std::string("Guadagno al giorno:  Euro ") + param.dailyPay);
  EXPECT_EQ(s.rowText(6), "");
  const std::regex report(std::string(param.message) +
                          " in line No line number in module RUGANDOR at address "
                          "[0-9A-F]{4}:[0-9A-F]{4}");
  EXPECT_TRUE(std::regex_match(s.rowText(7), report)) << s.dump();
  EXPECT_EQ(s.rowText(8), "");
  for (int row = 10; row <= 25; ++row) EXPECT_EQ(s.rowText(row), "") << "row " << row;
  expectEndAfterKey(s);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, ErrorStopE2E,
    ::testing::Values(
        ErrorCase{"NoDays", "27200", "0", "8", "       74.52", "Division by zero"},
        ErrorCase{"NoHours", "27200", "272", "0", "       74.52", "Division by zero"},
        ErrorCase{"NoPayNoDays", "0", "0", "8", "        0.00", "Overflow"},
        ErrorCase{"NoPayNoHours", "0", "272", "0", "        0.00", "Overflow"},
        ErrorCase{"HourlyTooLarge", "1000000", "1E-20", "1E-20", "     2739.73", "Overflow"}),
    [](const ::testing::TestParamInfo<ErrorCase>& c) { return std::string(c.param.name); });

// Typed in the short pause between the report and the key wait, a key is discarded whatever
// it is: a letter, an arrow, and an Esc, which the program still holds at that moment as
// the possible start of a sequence.
class KeyInTheShortPause : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyInTheShortPause, IsDiscarded) {
  Session s(withClock(FakeClock::Frozen));
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(answerPay(s, "27200")) << s.dump();
  ASSERT_TRUE(answerTimes(s, "0", "8")) << s.dump();
  ASSERT_TRUE(s.waitForRow(9, kHitAnyKey)) << s.dump();  // the pause has begun
  s.send(GetParam());
  expectEndAfterKey(s);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyInTheShortPause, ::testing::Values("x", "\x1b[A", "\x1b"),
                         [](const ::testing::TestParamInfo<const char*>& c) {
                           return std::string(c.index == 0 ? "Letter" : c.index == 1 ? "Arrow" : "Esc");
                         });

struct BreakCase {
  const char* name;
  std::function<void(Session&)> request;
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class BreakStopE2E : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakStopE2E, WritesBreakAtTheCursorDuringTheLiveCounter) {
  Session s(withClock(FakeClock::Frozen));
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(enterFigures(s, "27200", "272", "8")) << s.dump();

  GetParam().request(s);
  s.send("x");  // typed ahead of the final wait: discarded, it does not end the run
  // The live lines leave the cursor at row 3, column 1.
  ASSERT_TRUE(s.waitFor([&] {
    return s.rowText(3) == "*Break*" && startsWith(s.rowText(4), kHitAnyKey);
  })) << s.dump();
  EXPECT_EQ(s.rowText(1), "Data: 07/03/2024 - Ora: 09:05:03");
  EXPECT_EQ(s.rowText(15), kOptionRows[2]);
  expectEndAfterKey(s);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BreakStopE2E,
    ::testing::Values(BreakCase{"CtrlPause", [](Session& s) { s.send(kBreakKey); }},
                      BreakCase{"Sigint", [](Session& s) { s.signalProgram(SIGINT); }}),
    [](const ::testing::TestParamInfo<BreakCase>& c) { return std::string(c.param.name); });

// A stop while the terminal is smaller than the screen: its notice stays, and the report
// comes below it (as far as the width goes), is seen during the last key wait, and is what
// stays after the end.
TEST(StopsE2E, ReportShownOnATerminalTooSmallForTheScreen) {
  Session s;
  ASSERT_TRUE(reach(s, RunState::Entry)) << s.dump();
  s.resize(20, 60);
  ASSERT_TRUE(s.waitFor([&] { return s.rowText(1).starts_with(kNoticeStart); })) << s.dump();
  s.send("\b\b0\r8\r");  // no working days: a division by zero
  ASSERT_TRUE(s.waitFor([&] { return s.anyRowHas(kHitAnyKey); })) << s.dump();
  EXPECT_TRUE(s.anyRowHas("Division by zero in line")) << s.dump();
  EXPECT_TRUE(s.rowText(1).starts_with(kNoticeStart)) << s.dump();
  s.pump(400);
  s.send("x");
  EXPECT_TRUE(s.waitExit().isExitCode(0));
  EXPECT_TRUE(s.anyRowHas(kHitAnyKey)) << "the report did not stay:" << s.dump();
}

TEST(StopsE2E, BreakWhileTypingAFigure) {
  Session s(withClock(FakeClock::Frozen));
  ASSERT_TRUE(passTitle(s)) << s.dump();
  s.send("123");
  ASSERT_TRUE(s.waitForRow(1, "Quanto guadagni all'anno? Euro 123")) << s.dump();
  s.send(kBreakKey);
  ASSERT_TRUE(s.waitFor([&] {
    return s.rowText(1) == "Quanto guadagni all'anno? Euro 123*Break*" &&
           s.rowText(2) == kHitAnyKey;
  })) << s.dump();
  expectEndAfterKey(s);
}

TEST(StopsE2E, CtrlCWhileTypingAFigureBreaksAtTheEndOfTheText) {
  Session s(withClock(FakeClock::Frozen));
  ASSERT_TRUE(passTitle(s)) << s.dump();
  s.send("123");
  ASSERT_TRUE(s.waitForRow(1, "Quanto guadagni all'anno? Euro 123")) << s.dump();
  s.send("\x1b[D\x1b[D");  // two to the left: the break still writes after the text
  ASSERT_TRUE(s.waitFor([&] { return s.cursor().col == 33; })) << s.dump();
  s.send("\x03");
  ASSERT_TRUE(s.waitFor([&] {
    return s.rowText(1) == "Quanto guadagni all'anno? Euro 123*Break*" &&
           s.rowText(2) == kHitAnyKey;
  })) << s.dump();
  expectEndAfterKey(s);
}

// Rows 1 and 2 of the live counter: the clock and the running amount.
std::string liveRows(const Session& s) { return s.rowText(1) + "\n" + s.rowText(2); }

// Reads the screen until it has not changed for `quietMs`.
bool waitQuiet(Session& s, int quietMs, int timeoutMs) {
  std::string last = liveRows(s);
  int quiet = 0;
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    s.pump(50);
    const std::string now = liveRows(s);
    quiet = now == last ? quiet + 50 : 0;
    last = now;
    if (quiet >= quietMs) return true;
  }
  return false;
}

TEST(StopsE2E, PauseFreezesTheLiveCounterAndAKeyResumesItWithoutBeingSeen) {
  Session s(withClock(FakeClock::Running));
  ASSERT_TRUE(passTitle(s)) << s.dump();
  // One euro a second: the precise field changes every hundredth of a second.
  ASSERT_TRUE(enterFigures(s, "31536000", "272", "8")) << s.dump();
  const std::string first = liveRows(s);
  ASSERT_TRUE(s.waitFor([&] { return liveRows(s) != first; })) << s.dump();
  const int bells = s.bells();

  s.send(kPauseKey);
  ASSERT_TRUE(waitQuiet(s, 400, 5000)) << "the live counter did not stop" << s.dump();
  const std::string frozen = liveRows(s);
  s.pump(1600);  // the clock on row 1 would have moved by now
  EXPECT_EQ(liveRows(s), frozen);
  EXPECT_TRUE(s.running());

  s.send("r");  // resumes; the key itself is not seen, so the entry does not start again
  ASSERT_TRUE(s.waitFor([&] { return s.rowText(1) != frozen.substr(0, frozen.find('\n')); }))
      << "the clock did not move again" << s.dump();
  const std::string resumed = liveRows(s);
  ASSERT_TRUE(s.waitFor([&] { return liveRows(s) != resumed; })) << s.dump();
  EXPECT_TRUE(startsWith(s.rowText(1), "Data: ")) << s.dump();
  EXPECT_TRUE(startsWith(s.rowText(2), kLiveLine + " ")) << s.dump();
  EXPECT_EQ(s.rowText(15), kOptionRows[2]);
  EXPECT_FALSE(s.cursor().visible);
  EXPECT_EQ(s.bells(), bells);
}

TEST(StopsE2E, OtherKeysDuringTheLiveCounterChangeNothing) {
  Session s(withClock(FakeClock::Frozen));
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(enterFigures(s, "27200", "272", "8")) << s.dump();
  const std::string screen = s.dump();
  const int bells = s.bells();

  struct Key {
    const char* name;
    const char* bytes;
  };
  for (const Key key : {Key{"Ctrl+C", "\x03"}, Key{"Up", "\x1b[A"}, Key{"F1", "\x1bOP"},
                        Key{"x", "x"}}) {
    SCOPED_TRACE(key.name);
    s.send(key.bytes);
    s.pump(300);
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.dump(), screen);
    EXPECT_EQ(s.bells(), bells);
  }
  // The live counter still answers its keys.
  s.send("\x1b");
  const ExitStatus status = s.waitExit();
  EXPECT_TRUE(status.isExitCode(0)) << status;
}

}  // namespace
}  // namespace rug::e2e
