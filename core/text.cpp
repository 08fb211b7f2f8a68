/*
 * Converts case and codes byte by byte, without regard to the locale.
 */
#include "core/text.hpp"

#include "core/program_stop.hpp"

namespace rug {

Text upperCase(const Text& text) {
  Text out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Text charFromCode(int code) {
  if (code < 0 || code > 255) raiseError(kIllegalFunctionCall, kAddrCharFromCode);
  // Codes 128-255 go through unsigned char, so the byte is the same where char is signed.
  return Text(1, static_cast<char>(static_cast<unsigned char>(code)));
}

}  // namespace rug
