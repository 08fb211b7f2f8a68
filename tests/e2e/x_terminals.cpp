// The terminal emulators on the X server: each run in a window of 80x25 cells, with keys
// typed by xdotool and its pixels read with ImageMagick's import.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "tests/e2e/scripted_terminal.hpp"
#include "tests/e2e/tool_run.hpp"

namespace rug::e2e {

namespace {

// What sets an emulator apart: how it is started and which keys pause and break there.
struct EmulatorSetup {
  std::string name;
  std::vector<std::string> tools;  // the programs it needs, each followed by its package
                                   // where the names differ
  // Its command line, which runs `command` (a shell command line) in a window of 80x25
  // cells with the title `title`, keeping its own files in `folder`.
  std::vector<std::string> (*args)(const std::string& title, const std::string& command,
                                   const std::string& folder);
  Key pause = Key::CtrlAltP;  // the terminal's pause key: Pause where it sends one
  Key brk = Key::CtrlAltB;
  std::vector<std::string> extraEnv;
};

// A terminal window on the X server, driven with real key presses through xdotool.
class XTerminal : public ScriptedTerminal {
 public:
  XTerminal(const XDisplay& display, EmulatorSetup setup)
      : env_(display.environment()), setup_(std::move(setup)) {}

  std::string name() const override { return setup_.name; }

  void type(std::string_view keys) override {
    focus();
    std::string literal;
    const auto flush = [&] {
      if (!literal.empty()) xdotool({"type", "--delay", "30", "--", literal});
      literal.clear();
    };
    for (char ch : keys) {
      if (ch == '\r' || ch == '\x1b') {
        flush();
        xdotool({"key", ch == '\r' ? "Return" : "Escape"});
      } else {
        literal += ch;
      }
    }
    flush();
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
    for (const std::string& tool : setup_.tools) {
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
    process_ = Background(setup_.args(title_, "sh " + script_ + " " + dir_.path(), dir_.path()),
                          env, dir_.file("terminal.log"));
    const Deadline deadline(15000);
    while (window_.empty() && !deadline.passed() && process_.running()) {
      const ToolRun found = xdotool({"search", "--name", "^" + title_ + "$"});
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
      visible =
          xdotool({"search", "--onlyvisible", "--name", "^" + title_ + "$"}).out.find(window_) !=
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
  // The first and the last cell in reverse video, the cursor hidden, until the grid is
  // known from them; then the screen is cleared and the cursor shown again.
  bool layCells() {
    launchCommand(
        "printf '\\033[?25l\\033[H\\033[2J\\033[7m \\033[25;80H \\033[m'\n"
        "while [ ! -e '" +
            dir_.file("laid") +
            "' ]; do sleep 0.02; done\n"
            "printf '\\033[H\\033[2J\\033[?25h'",
        false);
    std::optional<CellGrid> grid;
    const Deadline deadline(8000);
    while (!deadline.passed()) {
      const std::optional<Image> shot = screenshot();
      const std::optional<CellGrid> seen = shot ? gridFromCorners(*shot) : std::nullopt;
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

  // The xterm's command line; `inside` runs in it in front of the runner (a multiplexer).
  static std::vector<std::string> command(const std::string& title, const std::string& command,
                                          const std::string& printFile,
                                          const std::vector<std::string>& inside) {
    std::vector<std::string> args = {
        "xterm", "-title", title, "-geometry", "80x25+0+0", "-b", "0", "+sb", "-fn", "fixed", "-bg",
        "black", "-fg", "#AAAAAA", "-xrm", "XTerm*renderFont: false",
        // Shift+Home prints the screen.
        "-xrm",
        "XTerm*VT100.translations: #override "
        "Shift<Key>Home: print-immediate()",
        "-xrm", "XTerm*printOptsImmediate: 1", "-xrm", "XTerm*printModeImmediate: 2", "-xrm",
        "XTerm*printFileImmediate: " + printFile, "-e"};
    args.insert(args.end(), inside.begin(), inside.end());
    args.insert(args.end(), {"sh", "-c", command});
    return args;
  }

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

EmulatorSetup setupFor(Emulator which) {
  switch (which) {
    case Emulator::Xterm:
      return {"xterm",
              {"xterm", "faketime"},
              [](const std::string& title, const std::string& command, const std::string& folder) {
                return XtermTerminal::command(title, command,
                                              folder + "/" + XtermTerminal::kPrintPrefix, {});
              },
              Key::CtrlAltP,
              Key::CtrlAltB,
              {}};
    case Emulator::Screen:
      return {"screen",
              {"xterm", "screen", "faketime"},
              [](const std::string& title, const std::string& command, const std::string& folder) {
                // Keys typed ahead are not echoed: screen reads the echo of the eighth-bit
                // Ctrl+Alt+P (U+0090) as the start of a device control string, which hides
                // everything after it.
                writeFileAtomically(folder + "/noecho", "");
                writeFileAtomically(folder + "/screenrc",
                                    "startup_message off\nvbell off\nbell_msg \"\"\n"
                                    "defutf8 on\nmsgwait 0\n");
                return XtermTerminal::command(title, command,
                                              folder + "/" + XtermTerminal::kPrintPrefix,
                                              {"screen", "-c", folder + "/screenrc"});
              },
              Key::CtrlAltP,
              Key::CtrlAltB,
              {}};
    case Emulator::Kitty:
      // Real key presses: kitty reports Pause and Ctrl+Pause.
      return {"kitty",
              {"kitty", "faketime"},
              [](const std::string& title, const std::string& command, const std::string& folder) {
                return std::vector<std::string>{"kitty",
                                                "--config",
                                                "NONE",
                                                "--title",
                                                title,
                                                "--listen-on",
                                                KittyTerminal::socket(folder),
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
                                                command};
              },
              Key::Pause,
              Key::CtrlPause,
              {"LIBGL_ALWAYS_SOFTWARE=1"}};
    case Emulator::Alacritty:
      return {"alacritty",
              {"alacritty", "faketime"},
              [](const std::string& title, const std::string& command, const std::string&) {
                return std::vector<std::string>{"alacritty",
                                                "--config-file",
                                                "/dev/null",
                                                "--title",
                                                title,
                                                "-o",
                                                "window.dimensions.columns=80",
                                                "-o",
                                                "window.dimensions.lines=25",
                                                "-o",
                                                "colors.primary.background='#000000'",
                                                "-o",
                                                "colors.primary.foreground='#AAAAAA'",
                                                "-e",
                                                "sh",
                                                "-c",
                                                command};
              },
              Key::CtrlAltP,
              Key::CtrlAltB,
              {"LIBGL_ALWAYS_SOFTWARE=1"}};
    case Emulator::Rxvt:
      return {"rxvt-unicode",
              {"urxvt rxvt-unicode", "faketime"},
              [](const std::string& title, const std::string& command, const std::string&) {
                return std::vector<std::string>{
                    "urxvt", "-title", title,   "-geometry", "80x25",   "-b", "0",  "+sb", "-fn",
                    "fixed", "-bg",    "black", "-fg",       "#AAAAAA", "-e", "sh", "-c",  command};
              },
              Key::CtrlAltP,
              Key::CtrlAltB,
              {}};
    case Emulator::St:
      return {"st",
              {"stterm", "faketime"},
              [](const std::string& title, const std::string& command, const std::string&) {
                return std::vector<std::string>{
                    "stterm", "-t", title, "-g",   "80x25", "-f", "DejaVu Sans Mono:pixelsize=14",
                    "-e",     "sh", "-c",  command};
              },
              Key::CtrlAltP,
              Key::CtrlAltB,
              {}};
    case Emulator::Mlterm:
      return {"mlterm",
              {"mlterm", "faketime"},
              [](const std::string& title, const std::string& command, const std::string&) {
                return std::vector<std::string>{
                    "mlterm", "--title", title,     "-g", "80x25", "--sb=false", "--border=0", "-b",
                    "black",  "-f",      "#AAAAAA", "-e", "sh",    "-c",         command};
              },
              Key::CtrlAltP,
              Key::CtrlAltB,
              {}};
    case Emulator::Putty:
      return {"pterm",
              {"pterm", "faketime"},
              [](const std::string& title, const std::string& command, const std::string&) {
                return std::vector<std::string>{"pterm", "-T",  title,   "-geometry", "80x25",
                                                "+sb",   "-bg", "black", "-fg",       "#AAAAAA",
                                                "-e",    "sh",  "-c",    command};
              },
              Key::CtrlAltP,
              Key::CtrlAltB,
              {}};
    case Emulator::Vte:
      return {"sakura",
              {"sakura", "faketime"},
              [](const std::string& title, const std::string& command, const std::string& folder) {
                return std::vector<std::string>{"sakura",
                                                "--config-file",
                                                folder + "/sakura.conf",
                                                "-t",
                                                title,
                                                "-c",
                                                "80",
                                                "-r",
                                                "25",
                                                "-x",
                                                "sh -c \"" + command + "\""};
              },
              Key::CtrlAltP,
              Key::CtrlAltB,
              {"NO_AT_BRIDGE=1"}};
  }
  return {};
}

}  // namespace

std::unique_ptr<TerminalUnderTest> startEmulator(Emulator which, const XDisplay& display,
                                                 std::string& whyNot) {
  EmulatorSetup setup = setupFor(which);
  std::unique_ptr<XTerminal> terminal;
  if (which == Emulator::Xterm || which == Emulator::Screen) {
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
