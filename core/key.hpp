// One key as the program reads it, from the key decoder to the flow: no key, a key that
// types a character (its code 0-255), or a key without a character (its extended key
// code). Compared whole with the named keys below and the codes of key_codes.hpp.
#pragma once

#include <cstdint>

#include "core/key_codes.hpp"

namespace rug {

struct Key {
  enum class Kind : std::uint8_t { None, Character, Extended };
  Kind kind = Kind::None;
  std::uint8_t code = 0;  // the character code, or the extended key code

  static constexpr Key character(std::uint8_t code) { return {Kind::Character, code}; }
  static constexpr Key extended(std::uint8_t code) { return {Kind::Extended, code}; }

  constexpr bool empty() const { return kind == Kind::None; }
  constexpr bool isCharacter() const { return kind == Kind::Character; }
  constexpr bool isExtended() const { return kind == Kind::Extended; }
  friend constexpr bool operator==(Key, Key) = default;
};

// The keys the program names where it reads them.
inline constexpr Key kEscKey = Key::character(key::kEsc);
inline constexpr Key kEnterKey = Key::character(key::kEnter);

// The key with a to z made A to Z; every other key as it is.
constexpr Key upperCase(Key k) {
  if (k.isCharacter() && k.code >= 'a' && k.code <= 'z') {
    k.code = static_cast<std::uint8_t>(k.code - 'a' + 'A');
  }
  return k;
}

}  // namespace rug
