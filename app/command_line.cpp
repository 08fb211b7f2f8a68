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
    "\n"
    "The keys and everything else: man rugandor\n";

bool isVersion(std::string_view arg) { return arg == "--version" || arg == "-V"; }
bool isHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

CommandLineAnswer readCommandLine(std::span<const std::string_view> args,
                                  std::string_view version) {
  if (args.empty()) return {};
  // Any argument that is not an option refuses the whole line; otherwise the first decides.
  for (std::string_view arg : args) {
    if (!isVersion(arg) && !isHelp(arg)) {
      std::string text = "rugandor: unknown option '";
      text += arg;
      text += "'\nTry 'rugandor --help' for more information.\n";
      return {false, std::move(text), true, 2};
    }
  }
  if (isVersion(args.front())) {
    std::string text = "rugandor ";
    text += version;
    text += '\n';
    return {false, std::move(text), false, 0};
  }
  return {false, std::string(kUsage), false, 0};
}

}  // namespace rug
