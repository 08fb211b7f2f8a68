#include "console/terminal/posix/locale_charset.hpp"

#include <langinfo.h>

#include <clocale>
#include <string>
#include <cwchar>
#include <string_view>

#include "console/terminal/environment.hpp"

namespace rug {

namespace {

bool namesUtf8(std::string_view codeset) {
  std::string folded;
  for (char ch : codeset) {
    if (ch != '-' && ch != '_') folded += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  }
  return folded == "UTF8";
}

// The name of the locale that sets the character type, as the C library looks for it:
// LC_ALL, then LC_CTYPE, then LANG.
std::string_view ctypeLocaleName() {
  for (const char* setting : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string_view value = environmentSetting(setting);
    if (!value.empty()) return value;
  }
  return {};
}

// The codeset of a locale name "language_TERRITORY.codeset@modifier"; empty without one.
std::string_view codesetOf(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view rest = locale.substr(dot + 1);
  return rest.substr(0, rest.find('@'));
}

}  // namespace

ScreenCharset localeCharset() {
  // A name that says UTF-8 needs no locale file read; any other is looked up, for the
  // character type alone.
  // A bare "UTF-8", which macOS sends over ssh as LC_CTYPE and Linux has no locale of,
  // names the character set alone.
  const std::string_view name = ctypeLocaleName();
  if (namesUtf8(codesetOf(name)) || namesUtf8(name)) return ScreenCharset{};
  std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset != nullptr && namesUtf8(codeset)) return ScreenCharset{};
  std::array<char32_t, 256> unicodeOfByte{};
#if defined(__STDC_ISO_10646__)
  // wchar_t holds Unicode values here, so each byte's wide character is its Unicode value.
  for (int byte = 0x80; byte < 256; ++byte) {
    const char ch = static_cast<char>(byte);
    std::mbstate_t state{};
    wchar_t wide = 0;
    if (std::mbrtowc(&wide, &ch, 1, &state) == 1 && wide >= 0x80) {
      unicodeOfByte[static_cast<std::size_t>(byte)] = static_cast<char32_t>(wide);
    }
  }
#endif
  return ScreenCharset::eightBit(unicodeOfByte);
}

}  // namespace rug
