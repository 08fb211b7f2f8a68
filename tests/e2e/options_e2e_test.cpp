// The command line on a real terminal: each option answers with its text and status, and
// sends the terminal nothing else (no escape sequence, no query) and leaves its settings;
// "--" alone starts the program; an answer that cannot be written is a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

struct OptionRun {
  std::string seen;  // every byte the terminal received
  ExitStatus status;
  TermiosState before;
  TermiosState after;
};

OptionRun runWithArgs(const std::vector<std::string>& args) {
  LaunchOptions options;
  options.args = args;
  Session s(options);
  OptionRun run;
  run.status = s.waitExit();
  run.seen = s.output();
  run.before = s.termiosAtStart();
  run.after = s.slaveTermios();
  return run;
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string starts;  // how the text begins, as the terminal shows it (CR LF line ends)
  std::string holds;   // a part it must hold
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class OptionE2E : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionE2E, AnswersWithoutTouchingTheTerminal) {
  const OptionCase& c = GetParam();
  const OptionRun run = runWithArgs(c.args);
  EXPECT_TRUE(run.status.isExitCode(c.status)) << run.status;
  EXPECT_EQ(run.seen.substr(0, c.starts.size()), c.starts) << run.seen;
  EXPECT_NE(run.seen.find(c.holds), std::string::npos) << run.seen;
  for (std::size_t i = 0; i < run.seen.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(run.seen[i]);
    EXPECT_TRUE(b == '\r' || b == '\n' || (b >= 0x20 && b < 0x7F))
        << "byte " << int{b} << " at " << i << " in " << run.seen;
  }
  EXPECT_EQ(run.after, run.before);
}

const std::string kVersion = std::string("rugandor ") + RUGANDOR_VERSION + "\r\n";
const std::string kUsage = "Usage: rugandor [-h | --help] [-V | --version]\r\n";
const std::string kHint = "\r\nTry 'rugandor --help' for more information.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Options, OptionE2E,
    ::testing::Values(
        OptionCase{"Version", {"--version"}, 0, kVersion, kVersion},
        OptionCase{"ShortVersion", {"-V"}, 0, kVersion, kVersion},
        OptionCase{"Help", {"--help"}, 0, kUsage, "man rugandor"},
        OptionCase{"ShortHelp", {"-h"}, 0, kUsage, "-V, --version"},
        OptionCase{"Unknown", {"--colour"}, 2, "rugandor: unknown option '--colour'", kHint},
        OptionCase{"Figure", {"27200"}, 2, "rugandor: extra operand '27200'", kHint},
        OptionCase{"OptionAfterTheEnd", {"--", "-V"}, 2, "rugandor: extra operand '-V'", kHint},
        OptionCase{"UnknownAfterVersion", {"-V", "-x"}, 2, "rugandor: unknown option '-x'",
                   kHint}),
    [](const ::testing::TestParamInfo<OptionCase>& c) { return std::string(c.param.name); });

TEST(OptionsE2E, EndOfOptionsAloneStartsTheProgram) {
  LaunchOptions options;
  options.args = {"--"};
  Session s(options);
  EXPECT_TRUE(s.waitFor([&] { return s.anyRowHas(texts::kInvitationWords); })) << s.dump();
}

// `rugandor --help > /dev/full`: the answer is lost, which is said on standard error.
TEST(OptionsE2E, AnswerThatCannotBeWrittenFails) {
  const std::string program = commandFor(LaunchOptions{}).args.back();
  for (const char* option : {"--help", "--version"}) {
    LaunchOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "exec \"$0\" \"$1\" > /dev/full", program, option};
    const PipeRun run = runPiped("", options);
    EXPECT_TRUE(run.status.isExitCode(1)) << option << ": " << run.status;
    EXPECT_EQ(run.errors, "rugandor: write error: No space left on device\n") << option;
  }
}

}  // namespace
}  // namespace rug::e2e
