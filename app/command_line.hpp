// The command line: the program has no settings and takes no operands, only the two options
// every Unix program answers (--version and --help) and "--". Pure: it says what to print and
// with which exit status; the caller prints it before the terminal is touched.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace rug {

struct CommandLineAnswer {
  bool run = true;       // no options: the program runs
  std::string text;      // what to print instead, when it does not run
  bool toErrors = false;  // print on standard error rather than standard output
  int status = 0;        // the exit status after printing
};

// `args` are the arguments after the program's name; `version` is "X.Y.Z".
CommandLineAnswer readCommandLine(std::span<const std::string_view> args,
                                  std::string_view version);

}  // namespace rug
