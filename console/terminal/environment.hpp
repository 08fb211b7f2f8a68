// One setting of the program's environment, as the platform layer reads it: the empty text
// where it is not set.
#pragma once

#include <cstdlib>
#include <string_view>

namespace rug {

inline std::string_view environmentSetting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace rug
