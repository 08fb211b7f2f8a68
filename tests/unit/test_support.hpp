// Small helpers shared by the unit tests: which stop an action ended in, a screen
// compared row by row, and keys written short and printed readably.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/key.hpp"
#include "core/program_stop.hpp"
#include "core/screen_model.hpp"

namespace rug {

// How a failed check shows a key.
inline void PrintTo(Key key, std::ostream* os) {
  switch (key.kind) {
    case Key::Kind::None: *os << "no key"; break;
    case Key::Kind::Character: *os << "character " << int{key.code}; break;
    case Key::Kind::Extended: *os << "extended " << int{key.code}; break;
  }
}

}  // namespace rug

namespace rug::testing {

// A key that types the character `c`, and one with an extended code.
constexpr Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
constexpr Key ext(int code) { return Key::extended(static_cast<std::uint8_t>(code)); }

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
