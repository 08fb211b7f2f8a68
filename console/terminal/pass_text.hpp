// The printed text that a byte stream gets from one update: a loop that redraws its lines
// pass after pass would repeat the same text, so a pass that repeats the last one adds none.
#pragma once

#include <string>
#include <string_view>

namespace rug {

// True when `text` is to be written; `lastPass` keeps the last pass's text between calls.
inline bool passAddsText(std::string& lastPass, std::string_view text, bool passEnd) {
  if (!passEnd) {
    lastPass.clear();
  } else if (text == lastPass) {
    return false;
  } else {
    lastPass.assign(text);
  }
  return !text.empty();
}

}  // namespace rug
