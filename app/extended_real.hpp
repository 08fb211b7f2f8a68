// The pay arithmetic's extended step: every intermediate carried with a 64-bit
// significand (round to nearest, ties to even) and rounded once more when it is stored
// into its single or double. Pure integer arithmetic, the same on every machine.
#pragma once

#include <cstdint>

#include "core/program_stop.hpp"

namespace rug {

// A value with a 64-bit significand: (-1)^negative × significand × 2^exponent.
// Zero has significand 0; any other value has the top bit of the significand set.
struct ExtendedReal {
  bool negative = false;
  std::uint64_t significand = 0;
  int exponent = 0;
};

// Exact conversions. A NaN or an infinity has no place in the pay arithmetic: it
// raises error 6 (Overflow) at `where`.
ExtendedReal extendedFromInteger(std::int64_t value);
ExtendedReal extendedFromReal(double value, FaultAddress where);

// Operations on extended values, each rounded to a 64-bit significand.
ExtendedReal extendedSum(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal extendedDifference(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal extendedProduct(const ExtendedReal& a, const ExtendedReal& b);
// A non-zero dividend over zero raises error 11 (Division by zero), zero over zero
// error 6 (Overflow), both at `where`.
ExtendedReal extendedQuotient(const ExtendedReal& dividend, const ExtendedReal& divisor,
                              FaultAddress where);

// The store: rounded once to the type (nearest, ties to even, through the subnormal
// range down to a signed zero). A magnitude beyond the type's largest finite value
// after rounding raises error 6 (Overflow) at `where`.
float storeSingle(const ExtendedReal& value, FaultAddress where);
double storeDouble(const ExtendedReal& value, FaultAddress where);

}  // namespace rug
