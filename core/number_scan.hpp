// Reading a typed line as a number: the scan of one number (decimal, or with a &H/&O/&
// base prefix) and the rules that turn a whole line into a value of the target's type.
// Pure functions, no screen and no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rug {

struct NumberScan {
  std::int32_t wholeValue = 0;
  bool isWhole = false;      // wholeValue holds the number exactly
  double realValue = 0.0;
  bool tooLarge = false;     // the magnitude reached the double overflow limit
  bool digitsOverflow = false;  // a base-prefixed number whose digits need more than 32 bits
  std::size_t endIndex = 0;  // first character after the number
};

// Reads one number from `text` starting at `start` in base 10, 16 or 8 (for 16 and 8,
// `start` is the first character after the prefix).
NumberScan scanNumber(std::string_view text, std::size_t start, int base);

enum class EntryVerdict : std::uint8_t {
  Accepted,
  Refused,        // "Redo from start" alone
  Overflow,       // "Overflow", then "Redo from start"
  TypeMismatch,   // "Type mismatch", then "Redo from start"
};

struct IntegerReading {
  EntryVerdict verdict = EntryVerdict::Refused;
  std::int32_t value = 0;
};

struct SingleReading {
  EntryVerdict verdict = EntryVerdict::Refused;
  float value = 0.0f;
};

// A whole typed line read into a 32-bit signed integer or an IEEE single.
IntegerReading readInteger(std::string_view line);
SingleReading readSingle(std::string_view line);

}  // namespace rug
