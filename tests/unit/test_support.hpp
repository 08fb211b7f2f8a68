// Small helpers shared by the unit tests: which stop an action ended in, and a screen
// compared row by row.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/program_stop.hpp"
#include "core/screen_model.hpp"

namespace rug::testing {

// Runs `action` and returns the stop that ended it; nothing when it returned.
template <class Action>
std::optional<ProgramStop> stopOf(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const ProgramStop& stop) {
    return stop;
  }
  return std::nullopt;
}

// Every row that is not blank, with its trailing blanks dropped.
using Rows = std::vector<std::pair<int, std::string>>;

inline void expectScreen(const ScreenModel& screen, const Rows& rows) {
  for (int r = 1; r <= kRows; ++r) {
    std::string want;
    for (const auto& [row, text] : rows) {
      if (row == r) want = text;
    }
    EXPECT_EQ(rowTrimmed(screen, r), want) << "row " << r;
  }
}

}  // namespace rug::testing
