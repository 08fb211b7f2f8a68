/*
 * Lists the paths where a compiled terminal description may lie and parses the bytes of one. The
 * parser reads the six header numbers, derives from them where each section starts, and checks
 * that the sections fit before it reads any value from them. Colours come from the number section
 * and the two keypad strings from the string table, reached through their offsets. A malformed
 * layout gives no result, while a value missing from a sound description gives 0 or an empty
 * string.
 */
#include "console/terminal/terminfo.hpp"

#include <cstddef>
#include <cstdint>

namespace rug {

namespace {

constexpr std::size_t kHeaderSize = 12;          // six 16-bit numbers
constexpr unsigned kMagicShortNumbers = 0432;    // numbers of 16 bits
constexpr unsigned kMagicLongNumbers = 01036;    // numbers of 32 bits
constexpr std::size_t kColoursIndex = 13;        // max_colors among the numbers
constexpr std::size_t kKeypadLocalIndex = 88;    // rmkx among the strings
constexpr std::size_t kKeypadXmitIndex = 89;     // smkx
constexpr std::size_t kNameMax = 255;            // the longest file name

constexpr std::string_view kSystemFolders[] = {
    "/etc/terminfo",         "/lib/terminfo",           "/usr/share/terminfo",
    "/usr/lib/terminfo",     "/usr/local/share/terminfo", "/usr/pkg/share/terminfo",
    "/opt/homebrew/share/terminfo"};

// A little-endian number of `width` bytes, and the same bits as a signed number.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  // Runs from the last byte to the first, so the bytes 1A 01 give 0x011A, which is octal 0432. The
  // caller makes sure that at + width lies within the bytes.
  for (std::size_t i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}
int signedOf(std::uint32_t value, std::size_t width) {
  // Narrowing to 16 bits first keeps the sign: FF FF becomes -1, not 65535.
  if (width == 2) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(value);
}

// The strings of a description: their offsets into the table, negative when absent or
// cancelled, and the table, where each ends with a NUL. A string that runs past the table
// is empty.
struct StringSection {
  std::string_view offsets;
  std::string_view table;

  std::string at(std::size_t index) const {
    // A description may hold fewer strings than the index asks for: index 88 needs 178 bytes of
    // offsets, and a shorter section counts as an absent string.
    if (2 * index + 2 > offsets.size()) return {};
    const int start = signedOf(littleEndian(offsets, 2 * index, 2), 2);
    if (start < 0 || static_cast<std::size_t>(start) >= table.size()) return {};
    const auto from = static_cast<std::size_t>(start);
    const std::size_t nul = table.find('\0', from);
    if (nul == std::string_view::npos) return {};
    return std::string(table.substr(from, nul - from));
  }
};

void addEntryFiles(std::vector<std::string>& files, std::string_view folder,
                   std::string_view term) {
  // An empty folder would turn into a path from the root, such as "/x/xterm". The name must not be
  // empty, since its first character is read below; terminfoFiles checks that beforehand.
  if (folder.empty()) return;
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term.front());
  const std::string letter(1, term.front());
  // For "xterm" the letter is x, code 0x78, so the two paths end in "x/xterm" and "78/xterm".
  const std::string hex{kHex[first >> 4], kHex[first & 15]};
  for (const std::string& sub : {letter, hex}) {
    std::string path(folder);
    path += '/';
    path += sub;
    path += '/';
    path += term;
    files.push_back(std::move(path));
  }
}

}  // namespace

bool terminfoNameUsable(std::string_view term) {
  // The set of refused characters is given with its length of 2, because a plain literal would end
  // at its NUL and let that byte through.
  return !term.empty() && term.size() <= kNameMax &&
         term.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos &&
         term.find("..") == std::string_view::npos;
}

std::vector<std::string> terminfoFiles(std::string_view term, const TerminfoPlaces& places) {
  std::vector<std::string> files;
  if (!terminfoNameUsable(term)) return files;
  addEntryFiles(files, places.terminfo, term);
  if (!places.home.empty()) addEntryFiles(files, std::string(places.home) + "/.terminfo", term);
  // Takes one folder per turn; without a colon left, the rest is the last folder. In "a::b" the
  // empty middle part adds no files.
  for (std::string_view dirs = places.terminfoDirs; !dirs.empty();) {
    const std::size_t colon = dirs.find(':');
    addEntryFiles(files, dirs.substr(0, colon), term);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  for (std::string_view folder : kSystemFolders) addEntryFiles(files, folder, term);
  return files;
}

std::optional<TerminfoFacts> terminfoFacts(std::string_view entry) {
  if (entry.size() < kHeaderSize) return std::nullopt;
  const std::uint32_t magic = littleEndian(entry, 0, 2);
  std::size_t width = 0;
  if (magic == kMagicShortNumbers) width = 2;
  if (magic == kMagicLongNumbers) width = 4;
  if (width == 0) return std::nullopt;
  // Names, booleans, numbers, string offsets, string table.
  std::size_t counts[5] = {};
  // The counts follow the magic number at bytes 2, 4, 6, 8 and 10. A negative one is refused
  // before the cast, which would make it a huge size.
  for (std::size_t i = 0; i < 5; ++i) {
    const int count = signedOf(littleEndian(entry, 2 + 2 * i, 2), 2);
    if (count < 0) return std::nullopt;
    counts[i] = static_cast<std::size_t>(count);
  }
  const auto [nameSize, booleans, numbers, offsets, tableSize] = counts;
  // The names end with a NUL; the numbers start at an even offset.
  if (nameSize == 0) return std::nullopt;
  std::size_t numbersAt = kHeaderSize + nameSize + booleans;
  // With 11 bytes of names and 38 booleans the sum is 12 + 11 + 38 = 61, so one padding byte puts
  // the numbers at 62.
  numbersAt += numbersAt % 2;
  const std::size_t offsetsAt = numbersAt + numbers * width;
  const std::size_t tableAt = offsetsAt + offsets * 2;
  const std::size_t end = tableAt + tableSize;
  // Each count is at most 32767, so the sums above cannot overflow, and this one test covers every
  // section read below. Bytes after the string table are accepted.
  if (end > entry.size() || entry[kHeaderSize + nameSize - 1] != '\0') return std::nullopt;
  TerminfoFacts facts;
  // With fewer than 14 numbers the colour count is not in the description and stays 0.
  if (numbers > kColoursIndex) {
    const int colours =
        signedOf(littleEndian(entry, numbersAt + kColoursIndex * width, width), width);
    facts.colours = colours < 0 ? 0 : colours;
  }
  const StringSection strings{entry.substr(offsetsAt, offsets * 2),
                              entry.substr(tableAt, tableSize)};
  facts.keypadOn = strings.at(kKeypadXmitIndex);
  facts.keypadOff = strings.at(kKeypadLocalIndex);
  return facts;
}

std::optional<int> terminfoColours(std::string_view entry) {
  const std::optional<TerminfoFacts> facts = terminfoFacts(entry);
  // Keeps an unreadable description, which gives nothing, apart from a readable one without
  // colours, which gives 0.
  if (!facts) return std::nullopt;
  return facts->colours;
}

}  // namespace rug
