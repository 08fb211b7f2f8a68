// The slices of a text: what a count or position beyond the text gives, and the illegal
// function call of a negative count or a position below 1.
#include "core/text_slices.hpp"

#include <gtest/gtest.h>

#include "core/program_stop.hpp"
#include "test_support.hpp"

namespace rug {
namespace {

int sliceStop(const auto& slice) {
  const auto stop = testing::stopOf([&] { (void)slice(); });
  if (!stop) return 0;
  EXPECT_EQ(stop->address.segment, kAddrTextSlice.segment);
  EXPECT_EQ(stop->address.offset, kAddrTextSlice.offset);
  return stop->error;
}

TEST(TextSlices, KeepToTheText) {
  const Text date = "03-07-2024";
  EXPECT_EQ(midText(date, 11, 2), "");
  EXPECT_EQ(midText(date, 10, 0), "");
  EXPECT_EQ(midText(date, 9, 5), "24");
  EXPECT_EQ(midText(date, 1, 10), date);
  EXPECT_EQ(leftText(date, 12), date);
  EXPECT_EQ(leftText(date, 0), "");
  EXPECT_EQ(rightText(date, 0), "");
  EXPECT_EQ(rightText(date, 11), date);
  EXPECT_EQ(rightText(date, 1), "4");
  EXPECT_EQ(leftText("", 3), "");
  EXPECT_EQ(rightText("", 3), "");
  EXPECT_EQ(midText("", 1, 3), "");
  EXPECT_EQ(sliceStop([&] { return midText(date, 0, 2); }), kIllegalFunctionCall);
  EXPECT_EQ(sliceStop([&] { return midText(date, -5, 2); }), kIllegalFunctionCall);
  EXPECT_EQ(sliceStop([&] { return midText(date, 1, -1); }), kIllegalFunctionCall);
  EXPECT_EQ(sliceStop([&] { return leftText(date, -1); }), kIllegalFunctionCall);
  EXPECT_EQ(sliceStop([&] { return rightText(date, -1); }), kIllegalFunctionCall);
}

}  // namespace
}  // namespace rug
