// Real terminals for the end-to-end tests: rugandor run inside tmux, and inside xterm and kitty
// on a private X server, each behind one interface that launches the program, types keys and
// looks at the screen through what the terminal offers (its own text dump and its pixels).
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.hpp"

namespace rug::e2e {

// ---- Helper programs ----------------------------------------------------------------------

struct ToolRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  bool timedOut = false;
  std::string out;
  std::string err;
};
// Runs a program to its end (killed after `timeoutMs`) with exactly the environment given.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                int timeoutMs = 5000);
// baseEnvironment() with a UTF-8 locale, which the terminals need.
std::vector<std::string> plainEnvironment();
bool haveProgram(std::string_view name);

// A long-running helper process with its output in a log file; ended (by its id) on destruction.
class Background {
 public:
  Background() = default;
  // `passFd`, when given, reaches the program as its descriptor 3.
  Background(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& logFile, int passFd = -1);
  ~Background();
  Background(Background&& other) noexcept;
  Background& operator=(Background&& other) noexcept;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  void stop();              // SIGTERM, then SIGKILL if it lingers
  std::string log() const;  // the last lines it wrote

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string logFile_;
};

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);  // empty when missing
bool writeFileAtomically(const std::string& path, std::string_view contents);
// Compiles the terminfo `entries` (written to `sourceFile` first) into `folder` with tic; true
// when `entryFile` (such as "x/xterm-16color") is there afterwards.
bool compileTerminfo(std::string_view entries, const std::string& sourceFile,
                     const std::string& folder, std::string_view entryFile);

// ---- Screens as a terminal tells them -----------------------------------------------------

struct TextCell {
  std::string text = " ";
  Rgb fg;
  bool defaultFg = true;  // no colour set: the terminal's own foreground
  int palette = -1;       // the palette entry named, where one was
  bool bold = false;
  std::optional<Rgb> bg;  // the background, where the terminal tells it
};

struct TextScreen {
  std::vector<std::vector<TextCell>> rows;
  std::string rowText(int row) const;            // 1-based, trailing blanks trimmed
  const TextCell& cell(int row, int col) const;  // 1-based
};

// Reads a dump of the screen with SGR colour sequences (tmux's `capture-pane -p -e`, kitty's
// `get-text --ansi`, xterm's print-immediate): one line per row, with ';' or ':' between
// parameters.
TextScreen parseSgrScreen(std::string_view dump, int rows, int cols);
// The xterm 256-colour palette: the 16 ANSI colours as xterm shows them, the 6x6x6 cube and
// the grey ramp.
Rgb paletteRgb(int index);

// ---- Pictures -----------------------------------------------------------------------------

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom
  Rgb at(int x, int y) const;
};
std::optional<Image> readPpm(std::string_view bytes);

// The screen's 80x25 cells laid over a picture of the terminal's window, the first cell at
// the top left corner (no border or padding).
struct CellGrid {
  int cellWidth = 0;
  int cellHeight = 0;
};
CellGrid gridFor(const Image& image, int rows = 25, int cols = 80);
// The most intense pixel of a cell: a glyph's fully covered pixels show its colour exactly.
Rgb brightestPixel(const Image& image, const CellGrid& grid, int row, int col);
// The pixels of one row of cells, for telling whether that row has changed.
std::string rowPixels(const Image& image, const CellGrid& grid, int row);

// ---- What a look at a terminal gives --------------------------------------------------------

struct Sight {
  std::optional<TextScreen> text;  // the terminal's own account of its cells
  std::optional<Image> picture;    // what it shows, pixel by pixel
  CellGrid grid;
};

// A piece of a row: text from a column on, in one of the sixteen colours.
struct Span {
  int col = 1;
  std::string text;
  int colour = 7;
};

// How a terminal shows the sixteen colours, and how closely its pixels match them.
struct ColourRendering {
  Rgb shown[16];
  // A written cell's most intense pixel is its colour scaled by a coverage of at least
  // `minCoverage` (1: exactly the colour, as bitmap fonts draw), to within `pixelTolerance`
  // per channel (for antialiased fonts).
  double minCoverage = 1.0;
  int pixelTolerance = 0;
};

// Compares a row with the spans: the text and colour of every cell they cover, and where
// `restBlank` the rest of the row blank. From pixels, a cell counts as written when its most
// intense pixel has the span's colour (any colour when `colour` < 0), and as blank when it is
// dark. Returns what differs, or the empty text.
std::string rowMismatch(const Sight& sight, const ColourRendering& rendering, int row,
                        const std::vector<Span>& spans, bool restBlank);
// Something that changes whenever row `row` changes on screen.
std::string rowFingerprint(const Sight& sight, int row);
// The screen as text (when the terminal gives it) for failure messages.
std::string describe(const Sight& sight);

// ---- Terminals under test -------------------------------------------------------------------

struct RunRecord {
  bool finished = false;
  int status = -1;
  std::string ttyBefore;  // the terminal's settings before the program ran (stty -g)
  std::string ttyAfter;   // and after it ended
};

class TerminalUnderTest {
 public:
  virtual ~TerminalUnderTest() = default;
  virtual std::string name() const = 0;
  // Starts rugandor on the terminal under the clock. With `pauseFirst` the terminal's pause
  // key is typed before the program starts, so the title stays on its first pass.
  virtual void launch(FakeClock clock, bool pauseFirst) = 0;
  // Printable characters, '\r' for Enter and '\x1b' for Esc, typed as keys.
  virtual void type(std::string_view keys) = 0;
  virtual void pressPause() = 0;
  virtual void pressBreak() = 0;
  virtual Sight look() = 0;
  // Waits for the end of the run started last.
  virtual RunRecord waitEnd(int timeoutMs) = 0;
  // The size and the colour settings that the program finds on this terminal, as
  // "25x80 TERM=... COLORTERM=...".
  virtual std::string settingSeen() = 0;
  // Every byte the program wrote in the run started last, where the terminal can tell.
  virtual std::optional<std::string> received() { return std::nullopt; }
  // Sends a signal to the program from outside; false where the terminal cannot.
  virtual bool signalProgram(int sig) {
    (void)sig;
    return false;
  }
};

// A private X server (Xvfb on a display number it picks itself) with a window manager, so that
// new windows get the keyboard focus.
class XDisplay {
 public:
  // Null, with the reason in `whyNot`, when no X server can be started here.
  static std::unique_ptr<XDisplay> start(const std::string& logDir, std::string& whyNot);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  const std::string& name() const { return name_; }  // ":N"
  std::vector<std::string> environment() const;      // plainEnvironment() with DISPLAY

 private:
  XDisplay() = default;
  std::string name_;
  Background server_;
  Background windowManager_;
};

// Each returns null, with the reason in `whyNot`, when the terminal cannot start here.
// How the libvterm terminal is set up and what the program finds in its environment.
struct LibvtermSetup {
  std::string term = "xterm-256color";
  std::string colorterm = "truecolor";
  std::string locale = "C.UTF-8";  // LANG
  std::vector<std::pair<std::string, std::string>> extraEnv;
  bool utf8 = true;         // the terminal reads UTF-8, else ISO 8859-1
  bool lightTheme = false;  // its own colours are black on white
};
// libvterm through the pty harness: by default TERM=xterm-256color, COLORTERM=truecolor.
std::unique_ptr<TerminalUnderTest> startLibvterm(std::string& whyNot,
                                                 const LibvtermSetup& setup = {});
// tmux on its own server: TERM=tmux-256color, no COLORTERM; read with capture-pane -p -e.
std::unique_ptr<TerminalUnderTest> startTmux(std::string& whyNot);
// xterm as it comes (TERM=xterm, no COLORTERM: 16 colours, its own default palette), with Alt
// sending ESC so that Ctrl+Alt+P and Ctrl+Alt+B reach the program; read through its
// print-immediate action and from its pixels.
std::unique_ptr<TerminalUnderTest> startXterm(const XDisplay& display, std::string& whyNot);
// kitty (TERM=xterm-kitty, COLORTERM=truecolor) with remote control: read with get-text --ansi
// and from its pixels; real Pause and Ctrl+Pause key presses.
std::unique_ptr<TerminalUnderTest> startKitty(const XDisplay& display, std::string& whyNot);

// The command line that runs rugandor under the clock (for a shell).
std::string programCommand(FakeClock clock);

}  // namespace rug::e2e
