// Keys in the numbers a user can throw at the program: a long paste of refused lines and
// then the figures, a burst of thousands of keys and then M, terminal strings among the
// keys, the characters of a UTF-8 terminal under another locale, and keys typed before the
// program took the terminal. No key may be lost or
// invented.
#include <gtest/gtest.h>

#include <fstream>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

LaunchOptions frozenFlooding() {
  LaunchOptions options;
  options.clock = FakeClock::Frozen;
  options.readWhileWriting = true;
  return options;
}

bool summaryShown(const Session& s) {
  for (const auto& [row, text] : kSummaryRows) {
    if (s.rowText(row) != text) return false;
  }
  return true;
}

// 40 KB of lines the entry refuses ("Redo from start"), pasted at once, then the three
// figures: every line is refused and asked again, and the figures typed last are the ones
// taken. A key lost on the way would leave an empty line, which reads as 0.
TEST(Paste, FortyKilobytesOfRefusedLinesThenTheFiguresGiveTheirSummary) {
  Session s(frozenFlooding());
  ASSERT_TRUE(passTitle(s)) << s.dump();
  std::string paste;
  while (paste.size() < 40 * 1024) paste += "x\r";
  paste += "27200\r272\r8\r";
  // Stopped meanwhile, the program finds the start of the paste waiting at once, as from a
  // terminal that hands over a paste in one piece (of an odd length, as pieces come).
  constexpr std::size_t kHeld = 10001;
  s.signalProgram(SIGSTOP);
  ASSERT_EQ(s.feed(paste.substr(0, kHeld), 1000), kHeld) << s.dump();
  s.signalProgram(SIGCONT);
  ASSERT_EQ(s.feed(paste.substr(kHeld), 30000), paste.size() - kHeld) << s.dump();
  EXPECT_TRUE(s.waitFor([&] { return summaryShown(s); }, 30000)) << s.dump();
}

// Thousands of keys the live counter ignores, then M: the counter takes them one a pass
// and then M, which asks the days and hours again.
TEST(Burst, ThousandsOfKeysThenMAsksTheDaysAgain) {
  Session s(frozenFlooding());
  ASSERT_TRUE(reach(s, RunState::Live)) << s.dump();
  const std::string burst = std::string(8000, 'x') + "m";
  ASSERT_EQ(s.feed(burst, 10000), burst.size()) << s.dump();
  EXPECT_TRUE(waitPrompt(s, 2, kDaysPrompt)) << "M lost behind the burst:" << s.dump();
}

// Terminal strings (answers to colour and version queries) among the keys of an entry,
// whole in one read or split over reads that come within the ESC wait or, once the answer
// has begun, well after it: none of it is typed.
struct StringCase {
  const char* name;
  std::vector<std::string> pieces;  // written one after another, `gapMs` apart
  int gapMs = 5;
  std::string typed = "2";  // the key written after them ("2" in the last piece: none)
};

void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

class TerminalStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(TerminalStrings, AreNotTyped) {
  Session s;
  ASSERT_TRUE(reach(s, RunState::Entry)) << s.dump();  // "27" typed into the days
  for (const std::string& piece : GetParam().pieces) {
    s.send(piece);
    s.pump(GetParam().gapMs);
  }
  s.send(GetParam().typed);
  EXPECT_TRUE(waitPrompt(s, 2, kDaysPrompt, "272")) << s.dump();
  s.send("\r");
  EXPECT_TRUE(waitPrompt(s, 3, kHoursPrompt)) << s.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Strings, TerminalStrings,
    ::testing::Values(
        StringCase{"OscWhole", {"\x1b]11;rgb:0000/0000/0000\x1b\\"}},
        StringCase{"OscEndedByBel", {"\x1b]10;rgb:ffff/ffff/ffff\x07"}},
        StringCase{"DcsWhole", {"\x1bP>|xterm(388)\x1b\\"}},
        StringCase{"OscSplit", {"\x1b]11;rgb:00", "00/0000/0000\x1b", "\\"}},
        StringCase{"DcsSplitAfterItsIntroducer", {"\x1bP", ">|xterm(388)\x1b\\"}},
        StringCase{"ApcPmSosTogether", {"\x1b_Gi=1;OK\x1b\\\x1b^note\x1b\\\x1bXtext\x1b\\"}},
        // A title with U+00DC, whose second byte is the 8-bit ST: no terminator in UTF-8.
        StringCase{"OscWithUtf8Inside", {"\x1b]l\xC3\x9C" "ber\x1b\\"}},
        StringCase{"OscOverSixKilobytes", {"\x1b]52;c;" + std::string(6000, 'Q') + "\x07"}},
        StringCase{"OscSplitFortyMillisecondsApart", {"\x1b]11;rgb:00", "00/0000/0000\x1b\\"}, 40},
        StringCase{"DeviceAttributesSplitFortyMillisecondsApart", {"\x1b[?62;", "22c"}, 40},
        // The palette's colour: whole, in 8-bit form, split, and ended by its ESC alone as
        // rxvt-unicode ends it, the key typed after that ESC being a key of its own.
        StringCase{"PaletteColourWhole", {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\"}},
        StringCase{"PaletteColourEightBit", {"\x9d" "4;255;rgb:eeee/eeee/eeee\x9c"}},
        StringCase{"PaletteColourEightBitUtf8", {"\xC2\x9d" "4;255;rgb:eeee/eeee/eeee\xC2\x9c"}},
        StringCase{"PaletteColourSplitFortyMillisecondsApart",
                   {"\x1b]4;25", "5;rgb:eeee/eeee/eeee\x1b", "\\"}, 40},
        StringCase{"PaletteColourEndedByItsEscAlone", {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b"}},
        StringCase{"PaletteColourEndedByItsEscAloneBeforeAKeyAtOnce",
                   {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b" "2"}, 5, ""}),
    [](const ::testing::TestParamInfo<StringCase>& test) { return std::string(test.param.name); });

// The terminal's answer to the start-up query, split on the way with its tail 40 ms after
// its start: the tail is no key, so the title stays until a key and the pay entry starts
// empty.
TEST(StartUpAnswer, SplitOnTheWayIsNoKey) {
  LaunchOptions options;
  options.splitAnswersMs = 40;
  Session s(options);
  ASSERT_TRUE(s.waitForRow(15, kInvitation)) << s.dump();
  s.pump(400);
  ASSERT_EQ(s.rowText(15), kInvitation) << "the title was passed without a key" << s.dump();
  ASSERT_TRUE(passTitle(s)) << s.dump();
  s.send("27200\r");
  EXPECT_TRUE(waitPrompt(s, 2, kDaysPrompt)) << s.dump();
  EXPECT_EQ(s.rowText(1), kPayPrompt + "27200") << s.dump();
}

// A UTF-8 terminal under the C locale or an 8-bit one (common over ssh and in containers):
// the characters it sends, typed one write each, are never break, pause or an Alt key, also
// when one is split on the way. None of them is on the PC screen, so they type nothing;
// split after its first byte, the euro sign types what its bytes are in the 8-bit set
// (Latin-1: a circumflex, no character, a not sign). Then a key that the state answers
// shows that the program neither stopped nor paused.
struct LocaleCase {
  const char* name;
  const char* lcAll;
  RunState state;
  std::string typed;  // what an entry shows of the characters, as the screen's UTF-8
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

class Utf8TerminalInAnotherLocale : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(Utf8TerminalInAnotherLocale, NeverStopsOrPauses) {
  const LocaleCase& c = GetParam();
  if (!localeInstalled(c.lcAll)) {
    GTEST_SKIP() << c.lcAll << " is not installed (tests/install-deps.sh)";
  }
  LaunchOptions options;
  options.extraEnv = {{"LC_ALL", c.lcAll}};
  // The screen shows the program's 8-bit output as the set's characters; the keys come as
  // UTF-8 all the same.
  options.emulatorUtf8 = std::string_view(c.lcAll) == "C";
  Session s(options);
  ASSERT_TRUE(reach(s, c.state)) << s.dump();
  const std::vector<std::vector<std::string>> characters = {
      {"\xE2\x82\xAC"},     // euro sign
      {"\xD1\x82"},          // Cyrillic small te
      {"\xD0\x90"},          // Cyrillic capital A
      {"\xC3\x90"},          // capital eth
      {"\xE2", "\x82\xAC"},  // the euro sign, its rest 40 ms after its first byte
  };
  for (const auto& pieces : characters) {
    for (const std::string& piece : pieces) {
      s.send(piece);
      s.pump(40);
    }
  }
  ASSERT_TRUE(s.running()) << s.dump();
  if (c.state == RunState::Entry) {
    s.send("2");
    const std::string line = kDaysPrompt + "27" + c.typed + "2";
    int cells = 0;
    for (const char ch : line) cells += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    EXPECT_TRUE(s.waitFor([&] {
      return s.rowText(2).rfind(line, 0) == 0 && s.cursor().col == cells + 1;
    })) << s.dump();
  } else {
    s.send("m");
    EXPECT_TRUE(waitPrompt(s, 2, kDaysPrompt)) << s.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Utf8TerminalInAnotherLocale,
    ::testing::Values(LocaleCase{"CAtAPrompt", "C", RunState::Entry, ""},
                      LocaleCase{"CInTheLiveCounter", "C", RunState::Live, ""},
                      LocaleCase{"Latin1AtAPrompt", "it_IT.ISO-8859-1", RunState::Entry,
                                 "\u00E2\u00AC"},
                      LocaleCase{"Latin1InTheLiveCounter", "it_IT.ISO-8859-1", RunState::Live, ""}),
    [](const ::testing::TestParamInfo<LocaleCase>& test) { return std::string(test.param.name); });

// LC_CTYPE=UTF-8 alone, as macOS sends it over ssh: Linux has no locale of that name, but
// it names the character set, so an e grave typed shows as one.
TEST(Locale, ABareUtf8NameIsUtf8) {
  LaunchOptions options;
  options.locale.clear();
  options.extraEnv = {{"LC_CTYPE", "UTF-8"}};
  Session s(options);
  ASSERT_TRUE(passTitle(s)) << s.dump();
  s.send("\xC3\xA8");
  EXPECT_TRUE(s.waitForRow(1, kPayPrompt + "\xC3\xA8")) << s.dump();
}

// Typed before the program took the terminal: the title's key, a figure and Enter, which
// the terminal's cooked settings had already turned into a line feed. All of it counts.
TEST(TypedAhead, AnEnterTypedBeforeTheStartIsAnEnter) {
  LaunchOptions options;
  options.typedBeforeStart = "x27200\r";
  Session s(options);
  EXPECT_TRUE(waitPrompt(s, 2, kDaysPrompt)) << s.dump();
  s.send("272\r8\r");
  EXPECT_TRUE(waitLive(s)) << s.dump();
  EXPECT_EQ(s.rowText(6), "Guadagno all'ora:    Euro        12.50");
}

// Keys typed right after the end belong to whatever reads the terminal next: here a shell
// that runs the program and then reads five bytes (as they come: typed while the program
// still had raw mode, an Enter is no line end). On a terminal that answers the start-up
// query and on one that answers nothing, after ESC in the live counter and after a stop's
// last key, the shell gets them all. The runs last longer than a terminal's answer may take:
// only a run shorter than that waits for an answer still due.
const std::string kTyped = "ls -l";

LaunchOptions underAShell(bool answers) {
  LaunchOptions options;
  options.program = "sh";
  options.args = {"-c", "\"$0\"; stty -icanon; printf 'got:%s\\n' \"$(head -c 5)\"",
                  RUGANDOR_BINARY};
  options.silentTerminal = !answers;
  return options;
}

struct TypedAfterCase {
  const char* name;
  bool answers;    // the terminal answers the start-up query
  RunState state;  // where the last key comes
  const char* lastKey;
};

void PrintTo(const TypedAfterCase& c, std::ostream* out) { *out << c.name; }

class TypedAfterTheEnd : public ::testing::TestWithParam<TypedAfterCase> {};

TEST_P(TypedAfterTheEnd, ReachTheNextReader) {
  const TypedAfterCase& c = GetParam();
  Session s(underAShell(c.answers));
  ASSERT_TRUE(reach(s, c.state)) << s.dump();
  s.pump(300);
  s.send(c.lastKey);
  // The end shows the cursor again; the line is typed as the program hands the terminal back.
  ASSERT_TRUE(s.waitFor([&] { return s.cursor().visible; })) << s.dump();
  s.send(kTyped);
  EXPECT_TRUE(s.waitFor([&] { return s.output().find("got:" + kTyped) != std::string::npos; }))
      << "the shell did not get the keys:" << s.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TypedAfterTheEnd,
    ::testing::Values(TypedAfterCase{"AnsweringEsc", true, RunState::Live, "\x1b"},
                      TypedAfterCase{"SilentEsc", false, RunState::Live, "\x1b"},
                      TypedAfterCase{"AnsweringLastKey", true, RunState::FinalWait, "x"},
                      TypedAfterCase{"SilentLastKey", false, RunState::FinalWait, "x"}),
    [](const ::testing::TestParamInfo<TypedAfterCase>& test) { return test.param.name; });

// SIGTERM before the answer to the start-up query has come: the program takes the answer
// as it ends, so that the shell does not get it as typed text, and leaves the keys typed
// after it to the shell.
TEST(TypedAfterTheEnd, ALateAnswerStaysOutOfTheShell) {
  // The answers, late: with ESC, with the 8-bit CSI, with it as UTF-8, a DCS first, and the
  // palette's colour first, ended by ST, by BEL, in 8-bit form and by its ESC alone.
  for (const std::string answer :
       {"\x1b[?62;22c", "\x9b?62;22c", "\xC2\x9b?62;22c",
        "\x1bP1$r2 q\x1b\\\x90" "0+r5463\x9c\x1b[?62;22c",
        "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\\x1b[?64;1c",
        "\x9d" "4;255;rgb:eeee/eeee/eeee\x07\x9b?64;1c",
        "\xC2\x9d" "4;255;rgb:eeee/eeee/eeee\xC2\x9c\xC2\x9b?64;1c",
        "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\x1b[?1;2c"}) {
    Session s(underAShell(false));
    ASSERT_TRUE(s.waitFor([&] { return s.output().find("\x1b[c") != std::string::npos; }));
    const pid_t program = s.programPid();
    s.signalProgram(SIGTERM);
    s.send(answer);
    ASSERT_TRUE(s.waitFor([&] { return ::kill(program, 0) != 0; })) << "the program did not end";
    s.send(kTyped);
    EXPECT_TRUE(s.waitFor([&] { return s.output().find("got:" + kTyped) != std::string::npos; }))
        << "the shell got something else after " << ::testing::PrintToString(answer) << s.dump();
  }
}

// The stop's last key with the keys after it in one read ("xls -l" as one write): the key
// ends the wait, and the rest is the shell's.
TEST(TypedAfterTheEnd, KeysInTheLastKeysReadStayForTheShell) {
  Session s(underAShell(true));
  ASSERT_TRUE(reach(s, RunState::FinalWait)) << s.dump();
  s.send("x" + kTyped);
  EXPECT_TRUE(s.waitFor([&] { return s.output().find("got:" + kTyped) != std::string::npos; }))
      << "the shell did not get the keys:" << s.dump();
}

// A terminal that answers nothing, and a run that ends (SIGTERM) within the time its answer
// could still take, with keys typed at once: the program looks for the answer among them,
// and gives back what turns out to be keys. Where the system forbids giving input back
// (TIOCSTI; Linux's dev.tty.legacy_tiocsti 0) the first key would be lost, so the test
// needs it.
TEST(TypedAfterTheEnd, KeysTypedWhileALateAnswerIsAwaitedStayForTheShell) {
  std::ifstream legacy("/proc/sys/dev/tty/legacy_tiocsti");
  int allowed = 1;
  if (legacy >> allowed && allowed == 0) GTEST_SKIP() << "the kernel forbids TIOCSTI";
  Session s(underAShell(false));
  ASSERT_TRUE(s.waitFor([&] { return s.output().find("\x1b[c") != std::string::npos; }));
  const pid_t program = s.programPid();
  s.signalProgram(SIGTERM);
  s.send(kTyped);
  ASSERT_TRUE(s.waitFor([&] { return ::kill(program, 0) != 0; })) << "the program did not end";
  EXPECT_TRUE(s.waitFor([&] { return s.output().find("got:" + kTyped) != std::string::npos; }))
      << "the shell did not get the keys:" << s.dump();
}

}  // namespace
}  // namespace rug::e2e
