/*
 * Cuts parts out of a text, checking the arguments before they become unsigned.
 */
#include "core/text_slices.hpp"

#include <algorithm>
#include <cstddef>

#include "core/program_stop.hpp"

namespace rug {
namespace {

void checkSlice(int position, int count) {
  // A negative count let through would turn into a huge size and take the whole text.
  if (count < 0 || position < 1) raiseError(kIllegalFunctionCall, kAddrTextSlice);
}

}  // namespace

Text leftText(const Text& text, int count) {
  checkSlice(1, count);
  return text.substr(0, static_cast<std::size_t>(count));
}

Text rightText(const Text& text, int count) {
  checkSlice(1, count);
  // Capped so the subtraction below cannot wrap: 5 of "abc" keeps 3, from index 0.
  const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(count));
  return text.substr(text.size() - kept);
}

Text midText(const Text& text, int position, int count) {
  checkSlice(position, count);
  const auto start = static_cast<std::size_t>(position - 1);
  // substr would throw for a start beyond the end.
  if (start >= text.size()) return Text();
  return text.substr(start, static_cast<std::size_t>(count));
}

}  // namespace rug
