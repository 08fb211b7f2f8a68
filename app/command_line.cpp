#include "app/command_line.hpp"

namespace rug {

namespace {

constexpr std::string_view kUsage =
    "Usage: rugandor [-h | --help] [-V | --version]\n"
    "Shows, second by second, how much money you are earning.\n"
    "Start it without options in a terminal; the figures are asked on screen.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end of the options (the program takes no operands)\n"
    "\n"
    "Keys: ESC ends the program, M asks the days and hours again, R asks everything\n"
    "again; Pause (or Ctrl+Alt+P) pauses until the next key, Ctrl+Pause (Break, or\n"
    "Ctrl+Alt+B) breaks off the program.\n"
    "\n"
    "Environment: TERM, TERM_PROGRAM and COLORTERM (the terminal, its keys and\n"
    "colours), NO_COLOR (no colour), LC_ALL, LC_CTYPE and LANG (the character set).\n"
    "\n"
    "The keys and everything else: man rugandor\n";

bool isVersion(std::string_view arg) { return arg == "--version" || arg == "-V"; }
bool isHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

CommandLineAnswer refusal(std::string_view what, std::string_view arg) {
  std::string text = "rugandor: ";
  text += what;
  text += " '";
  text += arg;
  text += "'\nTry 'rugandor --help' for more information.\n";
  return {false, std::move(text), true, 2};
}

}  // namespace

CommandLineAnswer readCommandLine(std::span<const std::string_view> args,
                                  std::string_view version) {
  // Any argument that is neither a known option nor "--" refuses the whole line: an unknown
  // option, or an operand (the program takes none; after "--" every argument is one, and so
  // is "-" alone). Otherwise the first option decides, and with none the program runs.
  std::string_view chosen;
  bool options = true;
  for (std::string_view arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (isVersion(arg) || isHelp(arg))) {
      if (chosen.empty()) chosen = arg;
    } else if (options && arg.size() > 1 && arg.front() == '-') {
      return refusal("unknown option", arg);
    } else {
      return refusal("extra operand", arg);
    }
  }
  if (chosen.empty()) return {};
  if (isVersion(chosen)) {
    std::string text = "rugandor ";
    text += version;
    text += '\n';
    return {false, std::move(text), false, 0};
  }
  return {false, std::string(kUsage), false, 0};
}

}  // namespace rug
