// The few standard library pieces that an older library lacks (the web build's, for one):
// bit casts and exact conversions between doubles and decimal text. Where the library
// has them they are used as they are; elsewhere the C library's exact conversions stand in.
#pragma once

#include <charconv>
#include <cstdint>
#include <system_error>
#include <version>

#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#endif

namespace rug {

// The bits of `from` read as a `To` of the same size.
template <class To, class From>
constexpr To bitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}

// Writes `value` in scientific form with `precision` digits after the point
// (d.ddde+XX, at least two exponent digits), correctly rounded from the binary value.
// Returns the end of what was written; the buffer must hold precision + 8 characters.
inline char* writeScientific(char* first, char* last, double value, int precision) {
#if defined(__cpp_lib_to_chars)
  return std::to_chars(first, last, value, std::chars_format::scientific, precision).ptr;
#else
  const int written = std::snprintf(first, static_cast<std::size_t>(last - first), "%.*e",
                                    precision, value);
  return written < 0 ? first : first + (written < last - first ? written : last - first - 1);
#endif
}

// Reads the decimal number in [first, last) (digits, an optional point and exponent),
// correctly rounded. False when it lies beyond the range of a double either way (too
// large, or so small that it rounds to zero); `value` is then left as it was.
inline bool readDouble(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value).ec != std::errc::result_out_of_range;
#else
  const std::string text(first, last);
  errno = 0;
  const double read = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE && (read == 0.0 || std::isinf(read))) return false;
  value = read;
  return true;
#endif
}

}  // namespace rug
