// The command line: the two options, "--", the refusal of anything else, and no arguments.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"

namespace rug {
namespace {

CommandLineAnswer read(std::vector<std::string_view> args) {
  return readCommandLine(args, "9.8.7");
}

TEST(CommandLine, NoOptionsRun) {
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{}, {"--"}}) {
    const CommandLineAnswer a = read(args);
    EXPECT_TRUE(a.run) << args.size();
    EXPECT_EQ(a.text, "");
  }
}

TEST(CommandLine, AnswersAndRefusals) {
  struct Case {
    std::vector<std::string_view> args;
    bool toErrors;
    int status;
    std::string text;  // the whole answer, or its first line for the usage
  };
  const std::string usage = "Usage: rugandor [-h | --help] [-V | --version]";
  const auto unknown = [](std::string_view arg) {
    return "rugandor: unknown option '" + std::string(arg) +
           "'\nTry 'rugandor --help' for more information.\n";
  };
  const auto operand = [](std::string_view arg) {
    return "rugandor: extra operand '" + std::string(arg) +
           "'\nTry 'rugandor --help' for more information.\n";
  };
  const Case cases[] = {
      {{"--version"}, false, 0, "rugandor 9.8.7\n"},
      {{"-V"}, false, 0, "rugandor 9.8.7\n"},
      {{"-V", "--help"}, false, 0, "rugandor 9.8.7\n"},
      {{"--help"}, false, 0, usage},
      {{"-h"}, false, 0, usage},
      {{"-h", "--version"}, false, 0, usage},
      {{"--help", "--"}, false, 0, usage},
      {{"-x"}, true, 2, unknown("-x")},
      {{"--versio"}, true, 2, unknown("--versio")},
      {{"---"}, true, 2, unknown("---")},
      {{"--version", "-x"}, true, 2, unknown("-x")},
      {{"27200"}, true, 2, operand("27200")},
      {{""}, true, 2, operand("")},
      {{"-"}, true, 2, operand("-")},
      {{"--version", "27200"}, true, 2, operand("27200")},
      {{"--", "--help"}, true, 2, operand("--help")},
      {{"--", "--"}, true, 2, operand("--")},
      {{"-V", "--", "x"}, true, 2, operand("x")},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer a = read(c.args);
    const std::string shown = c.text == usage ? a.text.substr(0, a.text.find('\n')) : a.text;
    EXPECT_FALSE(a.run) << c.text;
    EXPECT_EQ(a.toErrors, c.toErrors) << c.text;
    EXPECT_EQ(a.status, c.status) << c.text;
    EXPECT_EQ(shown, c.text);
  }
}

TEST(CommandLine, UsageNamesTheOptionsKeysEnvironmentAndManPage) {
  const std::string usage = read({"--help"}).text;
  for (std::string_view part :
       {"-h, --help", "-V, --version", "  --  ", "ESC", " M ", " R ", "Pause", "Ctrl+Pause",
        "TERM,", "COLORTERM", "NO_COLOR", "LC_ALL", "LC_CTYPE", "LANG", "man rugandor"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part << " in\n" << usage;
  }
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
}  // namespace rug
