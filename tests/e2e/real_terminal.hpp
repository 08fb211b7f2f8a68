// Real terminals for the end-to-end tests: rugandor run in libvterm, inside tmux, and in the
// terminal emulators of an X desktop on a private X server, each behind one interface that
// launches the program, types keys and looks at the screen through what the terminal offers
// (its own text dump, its pixels, or both).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/screen_sight.hpp"
#include "tests/e2e/terminal_keys.hpp"
#include "tests/e2e/x_display.hpp"

namespace rug::e2e {

struct RunRecord {
  bool finished = false;
  int status = -1;
  std::string ttyBefore;  // the terminal's settings before the program ran (stty -g)
  std::string ttyAfter;   // and after it ended
};

// What a terminal tells between two runs, for comparing before and after one: the bytes that
// `kProbeKeys` send, the answer to the cursor shape query and to the device attributes, and
// the cursor's cell on screen, with the cursor at the top left of a cleared screen.
struct Probe {
  bool done = false;
  std::string keys;         // what each key of kProbeKeys sent, one after another, with ',' between
  std::string shapeAnswer;  // DECRQSS for the cursor shape, then the device attributes
  std::string cursorPixels;  // the cursor's cell, where the terminal shows pixels
};

// The cursor shape that the probe sets before it looks.
enum class CursorFirst {
  AsItIs,
  SteadyBar,         // CSI 6 SP q
  TerminalsDefault,  // CSI 0 SP q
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
  virtual void press(Key key) = 0;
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
  // Runs the probe in place of the program, first setting the cursor's shape as told (as a
  // shell's prompt may). Not done where the terminal runs no shell.
  virtual Probe probe(CursorFirst cursor) {
    (void)cursor;
    return {};
  }
};

// How the libvterm terminal is set up and what the program finds in its environment.
struct LibvtermSetup {
  std::string term = "xterm-256color";
  std::string colorterm = "truecolor";
  std::string locale = "C.UTF-8";  // LANG
  std::vector<std::pair<std::string, std::string>> extraEnv;
  bool utf8 = true;         // the terminal reads UTF-8, else ISO 8859-1
  bool lightTheme = false;  // its own colours are black on white
};

// Each returns null, with the reason in `whyNot`, when the terminal cannot start here.
// libvterm through the pty harness: by default TERM=xterm-256color, COLORTERM=truecolor.
std::unique_ptr<TerminalUnderTest> startLibvterm(std::string& whyNot,
                                                 const LibvtermSetup& setup = {});
// tmux on its own server: TERM=tmux-256color, no COLORTERM; read with capture-pane -p -e;
// keys sent with send-keys.
std::unique_ptr<TerminalUnderTest> startTmux(std::string& whyNot);

// The terminal emulators on the X server, each started with its own defaults except for the
// size, the font where it has to be fixed, and black behind light grey; keys typed with
// xdotool.
enum class Emulator {
  Xterm,      // its text through its print-immediate action, and its pixels
  Kitty,      // its text through remote control, and its pixels
  Alacritty,  // pixels only, as for the rest
  Rxvt,
  St,
  Mlterm,
  Vte,    // sakura
  Putty,  // pterm, PuTTY's terminal window
  Konsole,
  Screen,       // GNU screen inside xterm: xterm's text and pixels
  TmuxInXterm,  // tmux inside xterm, as it comes
};
std::unique_ptr<TerminalUnderTest> startEmulator(Emulator which, const XDisplay& display,
                                                 std::string& whyNot);

// The command line that runs rugandor under the clock (for a shell).
std::string programCommand(FakeClock clock);

}  // namespace rug::e2e
