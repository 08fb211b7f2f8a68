// The terminal emulators on the X server: each run in a window of 80x25 cells, with keys
// typed by xdotool and its pixels read with ImageMagick's import.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/scripted_terminal.hpp"
#include "tests/e2e/tool_run.hpp"

namespace rug::e2e {

namespace {

// What sets an emulator apart: how it is started and which keys pause and break there.
struct EmulatorSetup {
  std::string name;
  // The program it needs, followed by its Debian package where the names differ; faketime
  // is needed besides.
  std::vector<std::string> tools;
  // Its command line, which runs "@command" (a shell command line) in a window of 80x25 cells
  // with the title "@title"; "@folder" is the test's folder, where it keeps its files.
  std::vector<std::string> args;
  Key pause = Key::CtrlAltP;  // the terminal's pause key: Pause where it sends one
  Key brk = Key::CtrlAltB;
  std::vector<std::string> extraEnv;
  std::vector<std::pair<std::string, std::string>> files;  // written into the folder first
};

// `text` with each "@name" of `values` replaced.
std::string filledIn(std::string text,
                     const std::vector<std::pair<std::string_view, std::string>>& values) {
  for (const auto& [name, value] : values) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

// A terminal window on the X server, driven with real key presses through xdotool.
class XTerminal : public ScriptedTerminal {
 public:
  XTerminal(const XDisplay& display, EmulatorSetup setup)
      : env_(display.environment()), setup_(std::move(setup)) {}

  std::string name() const override { return setup_.name; }

  void type(std::string_view keys) override {
    focus();
    typeInRuns(
        keys, [&](const std::string& literal) { xdotool({"type", "--delay", "30", "--", literal}); },
        [&](bool enter) { xdotool({"key", enter ? "Return" : "Escape"}); });
  }
  void press(Key key) override {
    focus();
    xdotool({"key", spelling(key).xdotool});
  }
  void pressPause() override { press(setup_.pause); }
  void pressBreak() override { press(setup_.brk); }

  Sight look() override {
    Sight sight;
    sight.picture = screenshot();
    if (sight.picture) sight.grid = grid_;
    return sight;
  }

  // Starts the terminal, finds its window by the unique title and lays the cells over it.
  bool open(std::string& whyNot) {
    std::vector<std::string> tools = setup_.tools;
    tools.emplace_back("faketime");
    for (const std::string& tool : tools) {
      const std::size_t blank = tool.find(' ');
      const std::string program = tool.substr(0, blank);
      if (!haveProgram(program)) {
        whyNot = program + " is not installed (Debian package " +
                 (blank == std::string::npos ? program : tool.substr(blank + 1)) + ")";
        return false;
      }
    }
    std::vector<std::string> env = env_;
    env.insert(env.end(), setup_.extraEnv.begin(), setup_.extraEnv.end());
    // Their settings, caches and sockets in the test's folder, never the user's.
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
          "KITTY_CONFIG_DIRECTORY", "KITTY_CACHE_DIRECTORY"}) {
      env.push_back(std::string(name) + "=" + dir_.path());
    }
    for (const auto& [name, contents] : setup_.files) {
      writeFileAtomically(dir_.file(name), contents);
    }
    std::vector<std::string> args;
    for (const std::string& arg : setup_.args) {
      args.push_back(filledIn(arg, {{"@title", title_},
                                    {"@command", "sh " + script_ + " " + dir_.path()},
                                    {"@folder", dir_.path()}}));
    }
    process_ = Background(args, env, dir_.file("terminal.log"));
    const Deadline deadline(15000);
    while (window_.empty() && !deadline.passed() && process_.running()) {
      // By the start of its name: some add their own after the title.
      const ToolRun found = xdotool({"search", "--name", "^" + title_});
      std::istringstream ids(found.out);
      ids >> window_;
      if (window_.empty()) sleepMs(100);
    }
    if (window_.empty()) {
      whyNot = name() + " opened no window: " + process_.log();
      return false;
    }
    // Shown on screen, or its pixels cannot be read.
    bool visible = false;
    for (int attempt = 0; attempt < 40 && !visible; ++attempt) {
      visible = xdotool({"search", "--onlyvisible", "--name", "^" + title_}).out.find(window_) !=
                std::string::npos;
      if (!visible) {
        if (attempt % 10 == 9) xdotool({"windowmap", window_});
        sleepMs(50);
      }
    }
    if (!visible) {
      whyNot = name() + "'s window is not shown";
      return false;
    }
    if (!waitRunnerStarted(15000, [&] { return process_.running(); })) {
      whyNot = "the shell inside " + name() + " did not start: " + process_.log();
      return false;
    }
    focus();
    if (!layCells()) {
      whyNot = "no cells found in " + name() + "'s window";
      return false;
    }
    return true;
  }

 protected:
  // The screen cleared with the cursor hidden, then its first and last cell in reverse video,
  // until the grid is known from what changed; then the screen is cleared and the cursor
  // shown again.
  bool layCells() {
    const auto waitFor = [&](const std::string& file) {
      const Deadline deadline(5000);
      while (::access(dir_.file(file).c_str(), F_OK) != 0) {
        if (deadline.passed()) return false;
        sleepMs(20);
      }
      return true;
    };
    const auto until = [&](const std::string& file) {
      return "while [ ! -e '" + dir_.file(file) + "' ]; do sleep 0.02; done\n";
    };
    launchCommand("printf '\\033[?25l\\033[H\\033[2J'; : > '" + dir_.file("cleared") + "'\n" +
                      until("draw") + "printf '\\033[7m \\033[25;80H \\033[m'\n" + until("laid") +
                      "printf '\\033[H\\033[2J\\033[?25h'",
                  false);
    std::optional<Image> blank;
    if (waitFor("cleared")) {
      sleepMs(300);  // drawn
      blank = screenshot();
    }
    writeFileAtomically(dir_.file("draw"), "");
    std::optional<CellGrid> grid;
    const Deadline deadline(8000);
    while (blank && !deadline.passed()) {
      const std::optional<Image> shot = screenshot();
      const std::optional<CellGrid> seen = shot ? gridFromCorners(*blank, *shot) : std::nullopt;
      // Both corners drawn: the box is about 80 by 25 cells of a sensible shape.
      if (seen && seen->cellWidth >= 4 && seen->cellHeight > seen->cellWidth &&
          seen->cellHeight < 4 * seen->cellWidth) {
        if (grid && grid->left == seen->left && grid->top == seen->top &&
            grid->cellWidth == seen->cellWidth && grid->cellHeight == seen->cellHeight) {
          break;
        }
        grid = seen;
      }
      sleepMs(100);
    }
    writeFileAtomically(dir_.file("laid"), "");
    if (!waitEnd(5000).finished || !grid) return false;
    grid_ = *grid;
    return true;
  }

  std::optional<Image> screenshot() {
    const ToolRun shot =
        runTool({"import", "-silent", "-window", window_, "-depth", "8", "ppm:-"}, env_, 5000);
    if (shot.status != 0) return std::nullopt;
    return readPpm(shot.out);
  }
  std::string cursorCellPixels() override {
    focus();
    sleepMs(200);  // drawn with the focus
    const std::optional<Image> shot = screenshot();
    return shot ? cellPixels(*shot, grid_, 1, 1) : std::string();
  }
  void focus() { xdotool({"windowfocus", "--sync", window_}); }
  ToolRun xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return runTool(args, env_, 5000);
  }

  std::string title_ = "rugandor-under-test-" + std::to_string(::getpid());
  std::vector<std::string> env_;
  EmulatorSetup setup_;
  std::string window_;
  CellGrid grid_;
  Background process_;
};

// xterm as it comes (TERM=xterm), with its built-in font and black behind light grey, named
// so that no X resources of the user change them; read also through its print-immediate
// action, which writes the screen's text with its colours as SGR sequences into a file.
class XtermTerminal : public XTerminal {
 public:
  using XTerminal::XTerminal;

  // Its pixels, and its text with colours.
  Sight look() override {
    Sight sight = XTerminal::look();
    sight.text = printScreen();
    return sight;
  }

  static constexpr const char* kPrintPrefix = "screen.";

 private:
  // The files of earlier prints: xterm names each after the time of day, to the second.
  std::vector<std::string> printFiles() const {
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path(), ignored)) {
      if (entry.path().filename().string().rfind(kPrintPrefix, 0) == 0) {
        files.push_back(entry.path().string());
      }
    }
    return files;
  }

  // Has xterm print its screen and reads the print once all 25 rows are in.
  std::optional<TextScreen> printScreen() {
    for (const std::string& old : printFiles()) std::filesystem::remove(old);
    focus();
    xdotool({"key", "shift+Home"});
    const Deadline deadline(3000);
    while (!deadline.passed()) {
      for (const std::string& file : printFiles()) {
        const std::string print = readFile(file);
        if (std::count(print.begin(), print.end(), '\n') >= 25) {
          return parseSgrScreen(print, 25, 80);
        }
      }
      sleepMs(10);
    }
    return std::nullopt;
  }
};

// kitty with remote control: read also with get-text --ansi.
class KittyTerminal : public XTerminal {
 public:
  using XTerminal::XTerminal;
  Sight look() override {
    Sight sight = XTerminal::look();
    const ToolRun text =
        runTool({"kitty", "@", "--to", socket(dir_.path()), "get-text", "--ansi"}, env_, 5000);
    if (text.status == 0) sight.text = parseSgrScreen(text.out, 25, 80);
    return sight;
  }
  static std::string socket(const std::string& dir) { return "unix:" + dir + "/kitty.sock"; }
};

// xterm with its built-in font and black behind light grey, named so that no X resources of
// the user change them; Shift+Home has it print the screen's text with its colours as SGR
// sequences into a file of the folder. `inside` runs in it in front of the runner.
std::vector<std::string> xtermArgs(const std::vector<std::string>& inside) {
  std::vector<std::string> args = {
      "xterm",     "-title",
      "@title",    "-geometry",
      "80x25+0+0", "-b",
      "0",         "+sb",
      "-fn",       "fixed",
      "-bg",       "black",
      "-fg",       "#AAAAAA",
      "-xrm",      "XTerm*renderFont: false",
      "-xrm",      "XTerm*VT100.translations: #override Shift<Key>Home: print-immediate()",
      "-xrm",      "XTerm*printOptsImmediate: 1",
      "-xrm",      "XTerm*printModeImmediate: 2",
      "-xrm",      std::string("XTerm*printFileImmediate: @folder/") + XtermTerminal::kPrintPrefix,
      "-e"};
  args.insert(args.end(), inside.begin(), inside.end());
  args.insert(args.end(), {"sh", "-c", "@command"});
  return args;
}

EmulatorSetup setupFor(Emulator which) {
  // Mesa's software renderer where the terminal draws with OpenGL: Xvfb has no GPU.
  const std::string softwareGl = "LIBGL_ALWAYS_SOFTWARE=1";
  switch (which) {
    case Emulator::Xterm:
      return {"xterm", {"xterm"}, xtermArgs({}), Key::CtrlAltP, Key::CtrlAltB, {}, {}};
    case Emulator::Screen:
      // Keys typed ahead are not echoed: screen reads the echo of the eighth-bit Ctrl+Alt+P
      // (U+0090) as the start of a device control string, which hides everything after it.
      return {
          "screen",
          {"xterm", "screen"},
          xtermArgs({"screen", "-c", "@folder/screenrc"}),
          Key::CtrlAltP,
          Key::CtrlAltB,
          {},
          {{"noecho", ""},
           {"screenrc", "startup_message off\nvbell off\nbell_msg \"\"\ndefutf8 on\nmsgwait 0\n"}}};
    case Emulator::TmuxInXterm:
      // Alt sets the eighth bit in this xterm, and tmux drops Ctrl+Alt+P and Ctrl+Alt+B then.
      return {
          "tmux inside xterm",
          {"xterm", "tmux"},
          xtermArgs({"tmux", "-S", "@folder/tmux.sock", "-f", "@folder/tmux.conf", "new-session"}),
          Key::CtrlAltP,
          Key::CtrlAltB,
          {},
          {{"tmux.conf", "set -g status off\nset -g escape-time 10\n"}}};
    case Emulator::Kitty:
      // Real key presses: kitty reports Pause and Ctrl+Pause.
      return {"kitty",
              {"kitty"},
              {"kitty",
               "--config",
               "NONE",
               "--title",
               "@title",
               "--listen-on",
               KittyTerminal::socket("@folder"),
               "-o",
               "allow_remote_control=yes",
               "-o",
               "initial_window_width=80c",
               "-o",
               "initial_window_height=25c",
               "-o",
               "remember_window_size=no",
               "-o",
               "window_padding_width=0",
               "-o",
               "placement_strategy=top-left",
               "-o",
               "background=#000000",
               "-o",
               "foreground=#AAAAAA",
               "-o",
               "enable_audio_bell=no",
               "-o",
               "update_check_interval=0",
               "-o",
               "linux_display_server=x11",
               "-o",
               "cursor_blink_interval=0",
               "sh",
               "-c",
               "@command"},
              Key::Pause,
              Key::CtrlPause,
              {softwareGl},
              {}};
    case Emulator::Alacritty:
      return {"alacritty",
              {"alacritty"},
              {"alacritty", "--config-file", "/dev/null", "--title", "@title", "-o",
               "window.dimensions.columns=80", "-o", "window.dimensions.lines=25", "-o",
               "colors.primary.background='#000000'", "-o", "colors.primary.foreground='#AAAAAA'",
               "-e", "sh", "-c", "@command"},
              Key::CtrlAltP,
              Key::CtrlAltB,
              {softwareGl},
              {}};
    case Emulator::Rxvt:
      return {"rxvt-unicode",
              {"urxvt rxvt-unicode"},
              {"urxvt", "-title", "@title", "-geometry", "80x25", "-b", "0", "+sb", "-fn", "fixed",
               "-bg", "black", "-fg", "#AAAAAA", "-e", "sh", "-c", "@command"},
              Key::CtrlAltP,
              Key::CtrlAltB,
              {},
              {}};
    case Emulator::St:
      return {"st",
              {"stterm"},
              {"stterm", "-t", "@title", "-g", "80x25", "-f", "DejaVu Sans Mono:pixelsize=14", "-e",
               "sh", "-c", "@command"},
              Key::CtrlAltP,
              Key::CtrlAltB,
              {},
              {}};
    case Emulator::Mlterm:
      return {"mlterm",
              {"mlterm"},
              {"mlterm", "--title", "@title", "-g", "80x25", "--sb=false", "--border=0", "-b",
               "black", "-f", "#AAAAAA", "-e", "sh", "-c", "@command"},
              Key::CtrlAltP,
              Key::CtrlAltB,
              {},
              {}};
    case Emulator::Putty:
      return {"pterm",
              {"pterm"},
              {"pterm", "-T", "@title", "-geometry", "80x25", "+sb", "-bg", "black", "-fg",
               "#AAAAAA", "-e", "sh", "-c", "@command"},
              Key::CtrlAltP,
              Key::CtrlAltB,
              {},
              {}};
    case Emulator::Konsole:
      // No size hint drawn over the screen, no scroll bar, no blinking.
      return {"konsole",
              {"konsole"},
              {"konsole",
               "--nofork",
               "--hide-menubar",
               "--hide-tabbar",
               "-p",
               "tabtitle=@title",
               "-p",
               "TerminalColumns=80",
               "-p",
               "TerminalRows=25",
               "-p",
               "TerminalMargin=0",
               "-p",
               "ShowTerminalSizeHint=false",
               "-p",
               "ScrollBarPosition=2",
               "-p",
               "BlinkingCursorEnabled=false",
               "-p",
               "ColorScheme=WhiteOnBlack",
               "-e",
               "sh",
               "-c",
               "@command"},
              Key::CtrlAltP,
              Key::CtrlAltB,
              {"QT_QPA_PLATFORM=xcb"},
              {}};
    case Emulator::Vte:
      // sakura takes the command as one word.
      return {"sakura",
              {"sakura"},
              {"sakura", "--config-file", "@folder/sakura.conf", "-t", "@title", "-c", "80", "-r",
               "25", "-x", "sh -c \"@command\""},
              Key::CtrlAltP,
              Key::CtrlAltB,
              {"NO_AT_BRIDGE=1"},
              {}};
  }
  return {};
}

}  // namespace

std::unique_ptr<TerminalUnderTest> startEmulator(Emulator which, const XDisplay& display,
                                                 std::string& whyNot) {
  EmulatorSetup setup = setupFor(which);
  std::unique_ptr<XTerminal> terminal;
  if (which == Emulator::Xterm || which == Emulator::Screen || which == Emulator::TmuxInXterm) {
    terminal = std::make_unique<XtermTerminal>(display, std::move(setup));
  } else if (which == Emulator::Kitty) {
    terminal = std::make_unique<KittyTerminal>(display, std::move(setup));
  } else {
    terminal = std::make_unique<XTerminal>(display, std::move(setup));
  }
  if (!terminal->open(whyNot)) return nullptr;
  return terminal;
}

}  // namespace rug::e2e
