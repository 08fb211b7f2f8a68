// Refused figures on a real terminal: where the messages and the repeated prompts land.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

const std::string kPayRow = texts::trimmed(texts::kPayPrompt);
const std::string kDaysRowStart = texts::trimmed(texts::kDaysPrompt);

// A row with `left` from column 1 and a hint from column 40.
std::string withHint(const std::string& left, const std::string& hint) {
  // `left` may have 39 characters at most, as the subtraction is unsigned. With 32 characters it
  // gets 7 blanks, and the hint starts at column 40.
  return left + std::string(39 - left.size(), ' ') + hint;
}

// Has to stay below kDaysRowStart: objects at namespace scope are initialised in the order they
// are written.
const std::string kDaysRow = withHint(kDaysRowStart, texts::kDaysHint);

LaunchOptions frozen() {
  LaunchOptions options;
  options.clock = FakeClock::Frozen;
  return options;
}

struct RefusedPay {
  const char* name;
  const char* typed;
  std::vector<std::string> rows;  // rows 1 on, as the refusal leaves them
};

void PrintTo(const RefusedPay& c, std::ostream* out) { *out << c.typed; }

class RefusedPayE2E : public ::testing::TestWithParam<RefusedPay> {};

TEST_P(RefusedPayE2E, PrintsItsMessagesAndAsksAgainBelow) {
  const RefusedPay param = GetParam();
  Session s(frozen());
  ASSERT_TRUE(passTitle(s)) << s.dump();
  s.send(std::string(param.typed) + "\r");
  // The last expected row is the repeated prompt, so the number of rows is also the row where the
  // cursor must wait: 4 for the comma, 5 for the overflow.
  const int promptRow = static_cast<int>(param.rows.size());
  // rowText trims trailing blanks, so the text alone cannot show where typing starts; the cursor's
  // column does.
  ASSERT_TRUE(s.waitFor([&] {
    return s.rowText(promptRow) == kPayRow && s.cursor().visible &&
           s.cursor().row == promptRow && s.cursor().col == 32;
  })) << s.dump();
  for (int row = 1; row <= promptRow; ++row) {
    EXPECT_EQ(s.rowText(row), param.rows[static_cast<std::size_t>(row - 1)]) << "row " << row;
  }
  for (int row = promptRow + 1; row <= 25; ++row) EXPECT_EQ(s.rowText(row), "") << "row " << row;

  // The next attempt is accepted; the days are still asked on row 2.
  s.send("27200\r");
  // Row 2 was blank after the refusal. The cursor goes back up to it instead of going on below the
  // repeated prompt.
  ASSERT_TRUE(s.waitFor([&] {
    return s.rowText(2) == kDaysRow && s.cursor().row == 2 && s.cursor().col == 32;
  })) << s.dump();
  EXPECT_EQ(s.rowText(promptRow), kPayRow + " 27200");
}

// 2147483648 is one above the largest signed 32-bit number. Its refusal has the extra line
// "Overflow", which pushes the repeated prompt one row further down than the comma does.
INSTANTIATE_TEST_SUITE_P(
    Typed, RefusedPayE2E,
    ::testing::Values(
        RefusedPay{"Comma", "30,000",
                   {kPayRow + " 30,000", "", "Redo from start", kPayRow}},
        RefusedPay{"TooLarge", "2147483648",
                   {kPayRow + " 2147483648", "", "Overflow", "Redo from start", kPayRow}}),
    [](const ::testing::TestParamInfo<RefusedPay>& c) { return std::string(c.param.name); });

TEST(EntryE2E, RefusedDaysAskAgainBelowWhileTheHoursKeepTheirRow) {
  Session s(frozen());
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(answerPay(s, "27200")) << s.dump();
  ASSERT_TRUE(s.waitFor([&] { return s.rowText(2) == kDaysRow && s.cursor().visible; }))
      << s.dump();
  s.send("7,5\r");
  // The whole row is compared, so the repeated prompt must come without the hint that the first
  // one has at column 40.
  ASSERT_TRUE(s.waitFor([&] {
    return s.rowText(5) == kDaysRowStart && s.cursor().visible && s.cursor().row == 5 &&
           s.cursor().col == 32;
  })) << s.dump();
  EXPECT_EQ(s.rowText(2), withHint(kDaysRowStart + " 7,5", texts::kDaysHint));
  EXPECT_EQ(s.rowText(3), "");
  EXPECT_EQ(s.rowText(4), "Redo from start");

  s.send("272\r");
  // The hours are asked on row 3, the blank row between the refused days and the message, so rows
  // 4 and 5 must come through untouched.
  ASSERT_TRUE(s.waitFor([&] {
    return s.cursor().visible && s.cursor().row == 3 && s.cursor().col == 30;
  })) << s.dump();
  EXPECT_EQ(s.rowText(3), withHint(texts::trimmed(texts::kHoursPrompt), texts::kHoursHint));
  EXPECT_EQ(s.rowText(4), "Redo from start");
  EXPECT_EQ(s.rowText(5), kDaysRowStart + " 272");
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(s.rowText(row), "") << "row " << row;

  s.send("8\r");
  ASSERT_TRUE(waitLive(s)) << s.dump();
  // 27200 / (272 * 8) = 12.50, so the accepted 272 is what counts and the refused "7,5" leaves no
  // trace in the sum.
  EXPECT_EQ(s.rowText(6), "Guadagno all'ora:    Euro        12.50");
}

}  // namespace
}  // namespace rug::e2e
