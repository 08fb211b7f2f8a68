// Fuzzing the reading of compiled terminfo descriptions: any bytes give a colour count that
// is not negative or no description, bytes after a description (its extensions) change
// nothing, and the same bytes as a TERM name give only files inside the folders searched.
#include "console/terminal/terminfo.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<int> colours = rug::terminfoColours(bytes);
  // The keypad's strings come from inside the description, and with the colours.
  const std::optional<rug::TerminfoFacts> facts = rug::terminfoFacts(bytes);
  check(facts.has_value() == colours.has_value());
  if (facts) check(facts->keypadOn.size() < size && facts->keypadOff.size() < size);
  if (colours) {
    check(*colours >= 0);
    check(rug::terminfoColours(std::string(bytes) + "\x1a\x01 more") == colours);
  }

  const std::string_view folders[] = {"/t",
                                      "/h/.terminfo",
                                      "/d1",
                                      "/d2",
                                      "/etc/terminfo",
                                      "/lib/terminfo",
                                      "/usr/share/terminfo",
                                      "/usr/lib/terminfo",
                                      "/usr/local/share/terminfo",
                                      "/usr/pkg/share/terminfo",
                                      "/opt/homebrew/share/terminfo"};
  for (const std::string& file : rug::terminfoFiles(bytes, {"/t", "/h", "/d1::/d2"})) {
    bool inside = false;
    for (std::string_view folder : folders) {
      // FOLDER/letter/NAME, with NAME free of '/' and ".."
      if (file.rfind(std::string(folder) + "/", 0) != 0) continue;
      const std::string_view rest = std::string_view(file).substr(folder.size() + 1);
      const std::size_t slash = rest.find('/');
      inside = slash != std::string_view::npos && slash <= 2 &&
               rest.substr(slash + 1) == bytes && rest.find("..") == std::string_view::npos;
      if (inside) break;
    }
    check(inside);
  }
  return 0;
}
