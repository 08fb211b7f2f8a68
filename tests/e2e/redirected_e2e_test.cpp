// The program with standard input and output on pipes: the byte stream it writes, and how
// it ends when the input runs out.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/transcript.hpp"
#include "tests/screen_texts.hpp"


namespace rug::e2e {
namespace {

LaunchOptions frozen() {
  LaunchOptions options;
  options.clock = FakeClock::Frozen;
  return options;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Plain text lines: no escape sequences or other controls, every line ended by CR LF.
void expectPlainLines(const std::string& output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(output[i]);
    if (c == '\r') {
      EXPECT_TRUE(i + 1 < output.size() && output[i + 1] == '\n') << "lone CR at byte " << i;
    } else if (c == '\n') {
      EXPECT_TRUE(i > 0 && output[i - 1] == '\r') << "LF without CR at byte " << i;
    } else {
      EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << int{c} << " at byte " << i;
    }
  }
}

const std::string kTitleEnd = "                         PREMI UN TASTO PER COMINCIARE\r\n";
const std::string kLiveEnd =
    "Data: 07/03/2024 - Ora: 09:05:03\r\n"
    "Ora stai guadagnando Euro         0.00\r\n"
    "(Euro         0.00000000)\r\n";

TEST(RedirectedE2E, WholeRoadMatchesTheTranscript) {
  const PipeRun run = runPiped("x27200\n272\n8\n\x1b", frozen());
  EXPECT_TRUE(run.status.isExitCode(0)) << run.status;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, readTranscript("road.txt"));
  expectPlainLines(run.output);
}

struct EndCase {
  const char* name;
  const char* input;
  std::string lastText;  // how the output ends, before a report if there is one
  bool report;           // the end of the input is reported
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class InputEndE2E : public ::testing::TestWithParam<EndCase> {};

TEST_P(InputEndE2E, EndsWithStatusZero) {
  const EndCase param = GetParam();
  const PipeRun run = runPiped(param.input, frozen());
  EXPECT_TRUE(run.status.isExitCode(0)) << run.status;
  EXPECT_EQ(run.errors, "");
  expectPlainLines(run.output);
  // The title comes once, whatever the input.
  ASSERT_NE(run.output.find(kTitleEnd), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(kTitleEnd), run.output.rfind(kTitleEnd));
  EXPECT_EQ(run.output.find("Hit any key"), std::string::npos) << run.output;

  const std::size_t report = run.output.find("Input past end of file");
  if (param.report) {
    ASSERT_NE(report, std::string::npos) << run.output;
    // The report stands on a line of its own, right below the unfinished entry.
    EXPECT_TRUE(endsWith(run.output.substr(0, report), param.lastText + "\r\n")) << run.output;
    const std::regex line(
        "Input past end of file in line No line number in module RUGANDOR at address "
        "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(run.output.substr(report), line)) << run.output;
  } else {
    EXPECT_EQ(report, std::string::npos) << run.output;
    EXPECT_TRUE(endsWith(run.output, param.lastText)) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputEndE2E,
    ::testing::Values(EndCase{"Empty", "", kTitleEnd, false},
                      EndCase{"InsidePay", "x272", "Quanto guadagni all'anno? Euro 272", true},
                      EndCase{"InsideDays", "x27200\n27", "Quanti giorni lavori all'anno? 27",
                              true},
                      EndCase{"InsideHours", "x27200\n272\n", "Quante ore lavori al giorno? ",
                              true},
                      EndCase{"InLiveCounter", "x27200\n272\n8\n", kLiveEnd, false}),
    [](const ::testing::TestParamInfo<EndCase>& c) { return std::string(c.param.name); });

TEST(RedirectedE2E, ErrorStopWritesItsReportAndEndsAtOnce) {
  const PipeRun run = runPiped("x27200\n0\n8\n", frozen());
  EXPECT_TRUE(run.status.isExitCode(0)) << run.status;
  const std::regex shape(
      "[\\s\\S]*Guadagno al giorno:  Euro        74\\.52\r\n"
      "\r\nDivision by zero in line No line number in module RUGANDOR at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(run.output, shape)) << run.output;
  EXPECT_EQ(run.output.find("Hit any key"), std::string::npos);
  expectPlainLines(run.output);
}

// ---------------------------------------------------------------------------------------
// A terminal without cursor addressing (TERM=dumb) gets the text of a byte stream with what
// it can still do: the entry echoed as typed (Backspace as BS, blank, BS), the bell where
// the program rings it, and a live counter that rewrites its last line in place instead of
// scrolling: no more than one new line a second.

using namespace rug::texts;

LaunchOptions dumbTerminal(FakeClock clock) {
  LaunchOptions options;
  options.term = "dumb";
  options.colorterm.clear();
  options.clock = clock;
  return options;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(DumbTerminal, EchoesTheEntryAsTypedAndRingsTheBell) {
  Session s(dumbTerminal(FakeClock::Frozen));
  const auto shows = [&](const std::string& text) {
    return s.waitFor([&] { return occurrences(s.output(), text) > 0; });
  };
  ASSERT_TRUE(shows(kInvitationWords)) << s.dump();
  s.send("x");
  ASSERT_TRUE(shows(kPayPrompt)) << s.dump();
  s.send("27");
  EXPECT_TRUE(s.waitFor([&] { return s.anyRowHas(kPayPrompt + "27"); })) << s.dump();
  s.send("\x7f");  // Backspace
  EXPECT_TRUE(s.waitFor([&] { return !s.anyRowHas(kPayPrompt + "27"); })) << s.dump();
  EXPECT_TRUE(s.anyRowHas(kPayPrompt + "2")) << s.dump();
  EXPECT_TRUE(shows("27\b \b"));
  s.send("\x1b[A");  // Up: no key of the editor, a beep
  EXPECT_TRUE(s.waitFor([&] { return s.bells() == 1; })) << s.bells();
  s.send("7200\r272\r8\r");
  ASSERT_TRUE(shows(kLiveLine)) << s.dump();
  s.send("m");
  EXPECT_TRUE(s.waitFor([&] { return occurrences(s.output(), kDaysPrompt) == 2; })) << s.dump();
  EXPECT_EQ(s.bells(), 2);
  s.send("272\r8\r");
  ASSERT_TRUE(s.waitFor([&] { return occurrences(s.output(), kLiveLine) >= 2; })) << s.dump();
  s.send("\x1b");
  EXPECT_TRUE(s.waitExit().isExitCode(0));
  EXPECT_EQ(s.bells(), 3);
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "an escape sequence was sent";
  EXPECT_EQ(occurrences(s.output(), "7200"), 1U) << "an entry sent twice";
}

TEST(DumbTerminal, TheLiveCounterRewritesItsLastLineInPlace) {
  Session s(dumbTerminal(FakeClock::Running));
  ASSERT_TRUE(s.waitFor([&] { return occurrences(s.output(), kInvitationWords) > 0; }));
  s.send("x27200\r272\r8\r");
  ASSERT_TRUE(s.waitFor([&] { return occurrences(s.output(), kLiveLine) > 0; })) << s.dump();
  s.pump(100);
  const std::size_t linesBefore = occurrences(s.output(), "\n");
  const std::size_t bytesBefore = s.output().size();
  const std::size_t rewritesBefore = occurrences(s.output(), "\r(Euro");
  s.pump(3000);
  const std::size_t lines = occurrences(s.output(), "\n") - linesBefore;
  const std::size_t bytes = s.output().size() - bytesBefore;
  RecordProperty("linesIn3s", static_cast<int>(lines));
  RecordProperty("bytesIn3s", static_cast<int>(bytes));
  EXPECT_LE(lines, 3U + 3U) << "more than a new line a second";
  EXPECT_GT(occurrences(s.output(), "\r(Euro"), rewritesBefore) << "no rewrite in place";
  EXPECT_LE(bytes, 6000U);
  s.send("\x1b");
  EXPECT_TRUE(s.waitExit().isExitCode(0));
}

}  // namespace
}  // namespace rug::e2e
