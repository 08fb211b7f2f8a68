// The colour depth each TERM gets from its terminfo description: the system's entries for
// terminals without colour, with 8 and with 256, and small entries compiled with tic into
// the folders that TERMINFO, HOME and TERMINFO_DIRS name, a TERM that tries to leave those
// folders, and COLORTERM above it all. Each is checked on the title as libvterm shows it
// (colours, bold, background) and in the SGR parameters sent.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal/colour_map.hpp"
#include "tests/e2e/compiled_terminfo.hpp"
#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/temp_dir.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

// Entries of our own, compiled with tic: each into its own folder, so that a row finds it
// only where that folder is searched.
constexpr const char* kInTerminfo = R"(rugandor-test|a terminal of 256 colours,
	cols#80, lines#24, colors#256, pairs#32767,
	bold=\E[1m, sgr0=\E[m, clear=\E[H\E[2J, cup=\E[%i%p1%d;%p2%dH,
	setaf=\E[38;5;%p1%dm,
xterm-256color|a terminal of that name without colours,
	cols#80, lines#24,
	bold=\E[1m, sgr0=\E[m, clear=\E[H\E[2J, cup=\E[%i%p1%d;%p2%dH,
)";
constexpr const char* kInHome = R"(rugandor-home|a terminal of 256 colours,
	cols#80, lines#24, colors#256, pairs#32767,
	bold=\E[1m, sgr0=\E[m, clear=\E[H\E[2J, cup=\E[%i%p1%d;%p2%dH,
	setaf=\E[38;5;%p1%dm,
)";
constexpr const char* kInDirs = R"(rugandor-dirs|a terminal without colours,
	cols#80, lines#24,
	bold=\E[1m, sgr0=\E[m, clear=\E[H\E[2J, cup=\E[%i%p1%d;%p2%dH,
)";

// The folders: TERMINFO, a HOME with .terminfo, two folders for TERMINFO_DIRS (the first
// missing), and the parent of TERMINFO, which holds rugandor-test too.
class Database {
 public:
  // Compiles the entries into their folders; nothing when tic fails or is missing.
  static std::unique_ptr<Database> make(std::string& whyNot) {
    auto db = std::make_unique<Database>();
    const struct {
      std::string folder;
      const char* source;
      const char* first;  // the first entry's file, there once it is compiled
    } parts[] = {{db->terminfo(), kInTerminfo, "r/rugandor-test"},
                 {db->home() + "/.terminfo", kInHome, "r/rugandor-home"},
                 {db->dirs(), kInDirs, "r/rugandor-dirs"},
                 {db->dir_.path(), kInTerminfo, "r/rugandor-test"}};
    const std::string source = db->dir_.file("entries.src");
    for (const auto& part : parts) {
      if (!compileTerminfo(part.source, source, part.folder, part.first)) {
        whyNot = "tic (package ncurses-bin) could not compile the entries into " + part.folder;
        return nullptr;
      }
    }
    return db;
  }
  std::string terminfo() const { return dir_.file("terminfo"); }
  std::string home() const { return dir_.file("home"); }
  std::string dirs() const { return dir_.file("dirs"); }
  std::string missing() const { return dir_.file("missing"); }

 private:
  TempDir dir_;
};

enum class Places {
  System,  // the system's folders alone (a HOME without .terminfo)
  Ours,    // TERMINFO, HOME and TERMINFO_DIRS naming our folders, then the system's
};

struct DepthCase {
  const char* name;
  std::string term;
  std::string colorterm;
  Places places;
  ColourDepth depth;
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

const DepthCase kDepths[] = {
    {"Vt100", "vt100", "", Places::System, ColourDepth::NoColour},
    {"XtermMono", "xterm-mono", "", Places::System, ColourDepth::NoColour},
    {"Linux", "linux", "", Places::System, ColourDepth::Ansi8},
    // Its entry has 8 colours; xterm and the emulators that take its name have the bright ones.
    {"Xterm", "xterm", "", Places::System, ColourDepth::Ansi16},
    {"Xterm256", "xterm-256color", "", Places::System, ColourDepth::Palette256},
    {"TruecolorAboveTheDescription", "vt100", "truecolor", Places::System,
     ColourDepth::TrueColour},
    {"InTerminfo", "rugandor-test", "", Places::Ours, ColourDepth::Palette256},
    {"TerminfoBeforeTheSystem", "xterm-256color", "", Places::Ours, ColourDepth::NoColour},
    {"InHome", "rugandor-home", "", Places::Ours, ColourDepth::Palette256},
    {"InTerminfoDirs", "rugandor-dirs", "", Places::Ours, ColourDepth::NoColour},
    // TERMINFO/./../r/rugandor-test would be the 256-colour entry: the name is refused and
    // the guess from it is 16 colours.
    {"NameOutsideTheFolders", "../r/rugandor-test", "", Places::Ours, ColourDepth::Ansi16},
};

// How libvterm shows PC colour `pc` at a depth: the palette entry (-1 for a direct colour or
// the terminal's own), bold, and for a direct colour its value. The terminal's own
// foreground is black here (a light theme).
struct Shown {
  int palette;
  bool bold;
  Rgb fg;
  friend bool operator==(const Shown&, const Shown&) = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{palette " << s.palette << (s.bold ? ", bold" : "") << ", " << s.fg << "}";
}

Shown expectedShown(ColourDepth depth, int pc) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const bool bright = pc >= 8;
  switch (depth) {
    case ColourDepth::TrueColour: return {-1, false, rgb(pcColourRgb(pc))};
    case ColourDepth::Palette256: return {nearestPaletteEntry(pc), false, {}};
    case ColourDepth::Ansi16: return {kAnsi[pc & 7] + (bright ? 8 : 0), false, {}};
    case ColourDepth::Ansi8: return {kAnsi[pc & 7], bright, {}};
    case ColourDepth::NoColour: return {-1, bright, rgb(0x000000)};
  }
  return {};
}

Shown shownOf(const Cell& cell) {
  return {cell.palette, cell.bold, cell.palette == -1 ? cell.fg : Rgb{}};
}

// Whether SGR parameter `p` belongs to a depth: only bold and the eight colours where there
// are eight, only bold where there are none.
bool parameterFits(ColourDepth depth, int p) {
  const bool plain = p == 0 || p == 1 || p == 22;
  const bool eight = plain || (p >= 30 && p <= 37) || p == 40;
  switch (depth) {
    case ColourDepth::NoColour: return plain;
    case ColourDepth::Ansi8: return eight;
    case ColourDepth::Ansi16: return eight || (p >= 90 && p <= 97);
    default: return true;
  }
}

// The first cell of a row that is not blank.
int firstText(const Session& t, int row) {
  for (int col = 1; col <= 80; ++col) {
    if (t.cell(row, col).text != " ") return col;
  }
  return 0;
}

class ColourDepthFromTerminfo : public ::testing::TestWithParam<DepthCase> {
 protected:
  static void SetUpTestSuite() { database_ = Database::make(whyNot_); }
  static void TearDownTestSuite() { database_.reset(); }
  static inline std::unique_ptr<Database> database_;
  static inline std::string whyNot_;
};

TEST_P(ColourDepthFromTerminfo, TitleInTheDepthOfTheDescription) {
  const DepthCase& c = GetParam();
  if (!database_) GTEST_SKIP() << whyNot_;
  LaunchOptions launch;
  launch.term = c.term;
  launch.colorterm = c.colorterm;
  launch.clock = FakeClock::Frozen;
  launch.lightTheme = true;
  if (c.places == Places::System) {
    launch.extraEnv = {{"HOME", database_->missing()}};
  } else {
    launch.extraEnv = {{"TERMINFO", database_->terminfo()},
                       {"HOME", database_->home()},
                       {"TERMINFO_DIRS", database_->missing() + ":" + database_->dirs()}};
  }
  Session t(launch);
  ASSERT_TRUE(t.waitFor([&] { return t.rowText(15) == kInvitation && firstText(t, 13) > 0; }))
      << t.dump();

  // The invitation in light green, the credits in light cyan and in cyan.
  const struct {
    int row;
    int col;
    int pc;
  } cells[] = {{15, 26, 10}, {12, firstText(t, 12), 11}, {13, firstText(t, 13), 3}};
  const Rgb background = c.depth == ColourDepth::NoColour ? rgb(0xFFFFFF) : rgb(0x000000);
  for (const auto& at : cells) {
    const Cell cell = t.cell(at.row, at.col);
    EXPECT_EQ(shownOf(cell), expectedShown(c.depth, at.pc))
        << "colour " << at.pc << " at " << at.row << "," << at.col;
    EXPECT_EQ(cell.bg, background) << "the background at " << at.row << "," << at.col;
  }

  static const std::regex kSgr("\x1b\\[([0-9;:]*)m");
  const std::string& out = t.output();
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kSgr); it != std::sregex_iterator();
       ++it) {
    std::stringstream parts((*it)[1].str());
    std::string part;
    while (std::getline(parts, part, ';')) {
      EXPECT_TRUE(parameterFits(c.depth, part.empty() ? 0 : std::stoi(part)))
          << "SGR " << (*it)[1].str() << " on " << c.term;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ColourDepthFromTerminfo, ::testing::ValuesIn(kDepths),
                         [](const ::testing::TestParamInfo<DepthCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace rug::e2e
