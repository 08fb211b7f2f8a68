// Amounts of money rendered through print masks: literal text around one numeric field,
// with the two-stage rounding (to 16 significant digits, then to the field).
#pragma once

#include <string>
#include <string_view>

namespace rug {

struct AmountMask {
  std::string prefix;
  int integerPositions = 2;  // at least 2; the minus sign shares them
  int decimalPlaces = 1;     // at least 1
  std::string suffix;
};

// Parses a mask text: prefix, a run of "#", ".", a run of "#", suffix. Throws
// std::invalid_argument for a text that is no such mask.
AmountMask parseMask(std::string_view maskText);

// The line text: prefix, field text, suffix. A 32-bit amount shows the digits of its
// own exact value and an exponent with "E"; a 64-bit amount one with "D". Throws
// std::invalid_argument for a mask whose field breaks the rules of parseMask.
std::string formatAmount(const AmountMask& mask, float amount);
std::string formatAmount(const AmountMask& mask, double amount);

}  // namespace rug
