// The live counter on a running clock that passes midnight: the amount keeps growing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"

namespace rug::e2e {
namespace {

// The precise field "(Euro #########.########)" of row 2 as a number.
bool preciseAmount(const std::string& row2, double& amount) {
  const std::size_t open = row2.find("(Euro ");
  const std::size_t close = row2.find(')', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return false;
  try {
    amount = std::stod(row2.substr(open + 6, close - open - 6));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

TEST(ClockE2E, RunningAmountKeepsGrowingPastMidnight) {
  LaunchOptions options;
  options.clock = FakeClock::Running;  // from 2024-03-07 23:59:58 on
  Session s(options);
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(enterFigures(s, "31536000", "272", "8")) << s.dump();  // one euro a second

  double beforeMidnight = -1.0;
  std::vector<double> amounts;
  std::string trouble;
  const bool passed = s.waitFor(
      [&] {
        double amount = 0.0;
        const std::string row1 = s.rowText(1);
        if (!preciseAmount(s.rowText(2), amount)) {
          trouble = "no amount on row 2";
          return true;
        }
        if (!amounts.empty() && amount < amounts.back()) {
          trouble = "the amount went down";
          return true;
        }
        amounts.push_back(amount);
        if (row1.rfind("Data: 07/03/2024", 0) == 0) beforeMidnight = amount;
        return row1.rfind("Data: 08/03/2024", 0) == 0 && beforeMidnight >= 0.0 &&
               amount > beforeMidnight;
      },
      10000);
  ASSERT_TRUE(passed) << "the date did not change" << s.dump();
  EXPECT_EQ(trouble, "") << s.dump();
  EXPECT_GE(amounts.front(), 0.0);
  EXPECT_GT(amounts.back(), beforeMidnight);
  EXPECT_EQ(s.rowText(2).find('-'), std::string::npos) << s.dump();
  // Two seconds or so after the start the amount is about two euro.
  EXPECT_GT(amounts.back(), 0.5);
  EXPECT_LT(amounts.back(), 60.0);
}

}  // namespace
}  // namespace rug::e2e
