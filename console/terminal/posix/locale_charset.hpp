// The terminal's character set from the locale: LC_CTYPE only, so that the C library's
// number functions keep the point as the decimal separator.
#pragma once

#include "console/terminal/screen_charset.hpp"

namespace rug {

// Takes LC_CTYPE from the environment and returns its character set: UTF-8, or the 8-bit
// set its single bytes make (a set of several bytes a character gives ASCII alone).
ScreenCharset localeCharset();

}  // namespace rug
