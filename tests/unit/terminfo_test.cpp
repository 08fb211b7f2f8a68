// Compiled terminfo descriptions read without a library: the colour count of small byte
// fixtures in both number formats, damaged files refused, the files searched for a TERM and
// the names refused; then the colour depth that follows from the count.
#include "console/terminal/terminfo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/terminal/colour_map.hpp"

namespace rug {
namespace {

// A compiled description built field by field, as term(5) lays it out.
struct Entry {
  unsigned magic = 0432;  // 01036 for numbers of 32 bits
  std::string names = "rug|a test terminal";
  int booleans = 3;  // names and booleans of odd length: the numbers need a pad byte
  std::vector<int> numbers = {80, 8, 24, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 64};
  int offsets = 2;
  std::vector<int> stringAt;  // each string's offset into the table; empty: all 0
  std::string table = "\x1b[H";

  std::string bytes() const {
    std::string out;
    const auto put = [&out](std::uint32_t v, int width) {
      for (int i = 0; i < width; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const int width = magic == 01036 ? 4 : 2;
    for (std::size_t v : {std::size_t{magic}, names.size() + 1, static_cast<std::size_t>(booleans),
                          numbers.size(), static_cast<std::size_t>(offsets), table.size()}) {
      put(static_cast<std::uint32_t>(v), 2);
    }
    out += names;
    out += '\0';
    out.append(static_cast<std::size_t>(booleans), '\1');
    if (out.size() % 2 != 0) out += '\0';
    for (int n : numbers) put(static_cast<std::uint32_t>(n), width);
    for (int i = 0; i < offsets; ++i) {
      put(static_cast<std::uint32_t>(stringAt.empty() ? 0 : stringAt[static_cast<std::size_t>(i)]), 2);
    }
    return out + table;
  }
};

Entry withColours(int colours, unsigned magic = 0432) {
  Entry e;
  e.magic = magic;
  e.numbers[13] = colours;
  return e;
}

TEST(Terminfo, ColourCountInBothNumberFormats) {
  Entry even;
  even.names = "rug";  // 12 + 4 + 2 bytes: the numbers follow without a pad byte
  even.booleans = 2;
  Entry fewNumbers;
  fewNumbers.numbers.resize(13);  // the list ends before the colours
  Entry noStrings;
  noStrings.offsets = 0;
  noStrings.table.clear();
  struct Case {
    const char* name;
    Entry entry;
    int colours;
  };
  const Case cases[] = {
      {"8, after a pad byte", withColours(8), 8},
      {"8, no pad byte", even, 8},
      {"256", withColours(256), 256},
      {"absent", withColours(-1), 0},
      {"cancelled", withColours(-2), 0},
      {"not in the list", fewNumbers, 0},
      {"32-bit 256", withColours(256, 01036), 256},
      {"32-bit direct colour", withColours(0x1000000, 01036), 0x1000000},
      {"32-bit absent", withColours(-1, 01036), 0},
      {"no strings", noStrings, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminfoColours(c.entry.bytes()), std::optional<int>(c.colours)) << c.name;
  }
}

// The keypad's transmit strings, smkx (string 89) and rmkx (88); absent (-1), cancelled (-2),
// beyond the table or without its NUL, a string is empty.
TEST(Terminfo, KeypadTransmitStrings) {
  Entry st;
  st.offsets = 90;
  st.stringAt.assign(90, -1);
  st.table = std::string("\x1b[?1h\x1b=\0\x1b[?1l\x1b>\0", 16);
  st.stringAt[89] = 0;
  st.stringAt[88] = 8;
  const std::optional<TerminfoFacts> facts = terminfoFacts(st.bytes());
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->keypadOn, "\x1b[?1h\x1b=");
  EXPECT_EQ(facts->keypadOff, "\x1b[?1l\x1b>");
  EXPECT_EQ(facts->colours, 8);
  for (const int at : {-1, -2, 16}) {  // absent, cancelled, past the table
    Entry broken = st;
    broken.stringAt[89] = at;
    const std::optional<TerminfoFacts> got = terminfoFacts(broken.bytes());
    ASSERT_TRUE(got.has_value()) << at;
    EXPECT_EQ(got->keypadOn, "") << at;
    EXPECT_EQ(got->keypadOff, "\x1b[?1l\x1b>") << at;
  }
  Entry noNul = st;  // rmkx runs to the table's end without its NUL
  noNul.table.pop_back();
  EXPECT_EQ(terminfoFacts(noNul.bytes())->keypadOff, "");
  Entry fewStrings = st;  // the list ends before smkx
  fewStrings.offsets = 89;
  fewStrings.stringAt.resize(89);
  EXPECT_EQ(terminfoFacts(fewStrings.bytes())->keypadOn, "");
  EXPECT_EQ(terminfoFacts(fewStrings.bytes())->keypadOff, "\x1b[?1l\x1b>");
}

TEST(Terminfo, DamagedOrForeignFilesAreNoDescription) {
  const std::string whole = withColours(256).bytes();
  // Cut anywhere, even after the colours: the sections no longer fit the header's sizes.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_EQ(terminfoColours(whole.substr(0, size)), std::nullopt) << size << " bytes";
  }
  std::string noNul = whole;
  noNul[12 + 19] = 'x';  // the names' NUL
  std::string negative = whole;
  negative[7] = '\xFF';  // the count of numbers as -1 or so
  Entry emptyNames;
  emptyNames.names.clear();
  std::string noNames = emptyNames.bytes();
  noNames[2] = 0;  // a names section of no bytes, not even the NUL
  const std::string cases[] = {
      noNul,
      negative,
      noNames,
      withColours(8, 0433).bytes(),               // another magic number
      "vt100|a text description,\n\tcols#80,\n",  // a source file, not a compiled one
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(terminfoColours(bytes), std::nullopt) << ::testing::PrintToString(bytes);
  }
}

TEST(Terminfo, FilesSearchedInOrder) {
  const TerminfoPlaces places{"/opt/ti", "/home/u", "/a::/b"};
  const std::vector<std::string> want = {
      "/opt/ti/x/xterm", "/opt/ti/78/xterm",
      "/home/u/.terminfo/x/xterm", "/home/u/.terminfo/78/xterm",
      "/a/x/xterm", "/a/78/xterm",
      "/b/x/xterm", "/b/78/xterm",
      "/etc/terminfo/x/xterm", "/etc/terminfo/78/xterm",
      "/lib/terminfo/x/xterm", "/lib/terminfo/78/xterm",
      "/usr/share/terminfo/x/xterm", "/usr/share/terminfo/78/xterm",
      "/usr/lib/terminfo/x/xterm", "/usr/lib/terminfo/78/xterm",
      "/usr/local/share/terminfo/x/xterm", "/usr/local/share/terminfo/78/xterm",
      "/usr/pkg/share/terminfo/x/xterm", "/usr/pkg/share/terminfo/78/xterm",
      "/opt/homebrew/share/terminfo/x/xterm", "/opt/homebrew/share/terminfo/78/xterm",
  };
  EXPECT_EQ(terminfoFiles("xterm", places), want);
  // Nothing set: the system's folders alone; a capital letter is 41 to 5a in hexadecimal.
  const std::vector<std::string> system = terminfoFiles("Eterm", TerminfoPlaces{});
  ASSERT_EQ(system.size(), 14u);
  EXPECT_EQ(system[0], "/etc/terminfo/E/Eterm");
  EXPECT_EQ(system[1], "/etc/terminfo/45/Eterm");
}

TEST(Terminfo, NamesThatCouldLeaveTheFoldersAreRefused) {
  const std::string refused[] = {
      "", "../../etc/passwd", "x/../../y", "/etc/passwd", "a/b", "..", "vt100..",
      std::string("vt100\0/x", 8), std::string(256, 'x'),
  };
  for (const std::string& term : refused) {
    EXPECT_FALSE(terminfoNameUsable(term)) << term;
    EXPECT_TRUE(terminfoFiles(term, TerminfoPlaces{"/t", "/h", "/d"}).empty()) << term;
  }
  const std::string usable[] = {"xterm-256color", "vt100", ".x", "x.y", std::string(255, 'x')};
  for (const std::string& term : usable) {
    EXPECT_TRUE(terminfoNameUsable(term)) << term;
  }
}

TEST(ColourMap, DepthFromTheDescriptionsColourCount) {
  struct Case {
    const char* colorterm;
    const char* term;
    const char* noColor;
    std::optional<int> colours;
    ColourDepth depth;
  };
  const Case cases[] = {
      {"", "vt100", "", 0, ColourDepth::NoColour},
      {"", "xterm-256color", "", 0, ColourDepth::NoColour},  // the description, not the name
      {"", "x", "", 2, ColourDepth::NoColour},
      // 8 colours: the bright codes where the name is no console's.
      {"", "x", "", 8, ColourDepth::Ansi16},
      {"", "xterm", "", 15, ColourDepth::Ansi16},
      {"", "linux", "", 8, ColourDepth::Ansi8},
      {"", "ansi", "", 8, ColourDepth::Ansi8},
      {"", "x", "", 16, ColourDepth::Ansi16},
      {"", "x", "", 88, ColourDepth::Ansi16},
      {"", "x", "", 256, ColourDepth::Palette256},
      {"", "x", "", 0x1000000, ColourDepth::Palette256},
      {"truecolor", "vt100", "", 0, ColourDepth::TrueColour},  // COLORTERM still decides
      {"", "xterm-256color", "1", 256, ColourDepth::NoColour},  // and so does NO_COLOR
      // No description found: the guess from the name.
      {"", "xterm-256color", "", std::nullopt, ColourDepth::Palette256},
      {"", "vt100", "", std::nullopt, ColourDepth::Ansi8},
      {"", "xterm", "", std::nullopt, ColourDepth::Ansi16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colourDepthFor(c.colorterm, c.term, c.noColor, c.colours), c.depth)
        << c.term << " " << c.colours.value_or(-1);
  }
}

TEST(ColourMap, PaletteTableIsTheNearestEntryOfEachColour) {
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(colourParameters(ColourDepth::Palette256, colour),
              "38;5;" + std::to_string(nearestPaletteEntry(colour)))
        << colour;
  }
}

}  // namespace
}  // namespace rug
