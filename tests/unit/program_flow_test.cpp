// The whole flow against a fake terminal and clock: the road to the live counter, the
// summary cell by cell, the keys of the live counter, and the stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/program_flow.hpp"
#include "app/title_screen.hpp"
#include "core/program_stop.hpp"
#include "fake_clock.hpp"
#include "fake_terminal.hpp"
#include "tests/screen_texts.hpp"

namespace rug {
namespace {

using testing::FakeClock;
using testing::FakeTerminal;

// The form of the kitty keyboard protocol: key number 57362, then modifier 5, which is 1 plus 4
// for Ctrl.
constexpr const char* kBreakKey = "\x1b[57362;5u";  // Ctrl+Pause

// One scripted run. The script and the clock are set up first, then go() runs the program to its
// end, and row() and colour() read the screen model it left. Status starts at -1, so a run that
// was never made cannot pass for the expected 0.
struct FlowRun {
  FakeTerminal term;
  FakeClock clock;
  // Built from term, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  TextConsole console{term};
  int status = -1;
  explicit FlowRun(FakeClock c = FakeClock{}) : clock(c) {}
  void go(bool interactive = false) { status = runProgram(console, clock, interactive); }
  std::string row(int r) const { return rowTrimmed(console.screen.model(), r); }
  int colour(int r, int c) const { return console.screen.model().at(r, c).fg; }
};

// The script's x ends the title; the yearly income, the days per year and the hours per day
// follow, each closed by a carriage return. The other tests of the live counter start the same
// way.
TEST(ProgramFlow, RoadToTheLiveCounterDrawsTheSummaryExactly) {
  FlowRun run;
  run.term.type("x27200\r272\r8\r");
  run.term.typeAt(50, kBreakKey);
  run.go();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.row(1), "Data: 07/03/2024 - Ora: 09:05:03");
  EXPECT_EQ(run.colour(1, 1), 10);
  EXPECT_EQ(run.row(2), "Ora stai guadagnando Euro         0.00 (Euro         0.00000000)");
  EXPECT_EQ(run.colour(2, 1), 10);
  // The amount to the cent fills columns 1 to 38; the finer figure in brackets opens at column 40,
  // in a colour of its own.
  EXPECT_EQ(run.colour(2, 40), 2);
  EXPECT_EQ(run.row(3), "*Break*");  // the break is written at the cursor
  // Month and day count calendar time: 27200 / 365 is 74.52 a day, and 30 such days make 2235.62.
  EXPECT_EQ(run.row(4), "Guadagno al mese:    Euro      2235.62");
  EXPECT_EQ(run.row(5), "Guadagno al giorno:  Euro        74.52");
  // From the hour down only working time counts: 27200 / 272 / 8 is 12.50, then 12.50 / 60 is 0.21
  // and 12.50 / 3600 is 0.0035.
  EXPECT_EQ(run.row(6), "Guadagno all'ora:    Euro        12.50");
  EXPECT_EQ(run.row(7), "Guadagno al minuto:  Euro         0.21");
  EXPECT_EQ(run.row(8), "Guadagno al secondo: Euro         0.0035");
  for (int r = 4; r <= 8; ++r) EXPECT_EQ(run.colour(r, 1), 2) << r;
  EXPECT_EQ(run.row(9), "");
  EXPECT_EQ(run.row(10), creditsLine1());
  EXPECT_EQ(run.colour(10, 1), 11);
  EXPECT_EQ(run.row(11), creditsLine2());
  EXPECT_EQ(run.colour(11, 1), 3);
  EXPECT_EQ(run.row(12), "");
  EXPECT_EQ(run.row(13), "Opzioni: 'ESC' Esci dal programma");
  EXPECT_EQ(run.row(14), "         ' M ' Modifica i soli dati temporali");
  EXPECT_EQ(run.row(15), "         ' R ' Modifica tutti i dati");
  EXPECT_EQ(run.colour(15, 10), 12);
}

TEST(ProgramFlow, RunningAmountGrowsWithTheClock) {
  // 31,536,000 euro a year earn one euro a second of calendar time.
  FlowRun run(FakeClock({2024, 3, 7, 9, 5, 3, 0}, 1));
  // 365 days of 86,400 seconds are 31,536,000 seconds. The days and hours typed here do not enter
  // the running amount.
  run.term.type("x31536000\r272\r8\r");
  run.term.typeAt(300, kBreakKey);
  run.go();
  const std::string row2 = run.row(2);
  // Fatal on purpose: the next line cuts the row at character 26 and converts what follows, and
  // both steps throw on a row that lacks this text.
  ASSERT_EQ(row2.substr(0, 26), "Ora stai guadagnando Euro ");
  // The amount is right-aligned in 12 columns after the 26 of the label; stod skips the leading
  // blanks.
  const double shown = std::stod(row2.substr(26, 12));
  EXPECT_GT(shown, 1.0);
}

TEST(ProgramFlow, EachLivePassWaitsToTheNanosecondOfTheClocksNextHundredth) {
  FlowRun run;
  run.clock.nsToNext = 3'456'789;
  run.term.type("x27200\r272\r8\r");
  run.term.typeAt(40, kBreakKey);
  run.go();
  // From the first live pass on, every pass waits as long as the clock says, to the
  // break typed 40 ms in (the fake's waits last whole milliseconds: 4 ms each).
  const std::vector<WaitNs>& waits = run.term.waits;
  // The waits of the title and of the entries come first, so the live ones begin at the first wait
  // of exactly this length.
  const auto live = std::find(waits.begin(), waits.end(), 3'456'789);
  // Forty milliseconds hold at most ten waits of 4 ms; asking for eight leaves room for what came
  // before. If no such wait was found the difference is 0 and this fails, so the loop below cannot
  // pass on an empty range.
  EXPECT_GE(waits.end() - live, 8);
  for (auto w = live; w != waits.end(); ++w) EXPECT_EQ(*w, 3'456'789);
}

// Both cases stop inside the hours entry, so the rows show which questions were asked again: M
// leaves row 1 blank and starts at the days, R starts at the income on row 1.
TEST(ProgramFlow, KeyMAsksOnlyTheTimeAgainAndRAsksEverything) {
  struct Case {
    std::string key;
    std::string row1, row2, row3;
  };
  const Case cases[] = {
      {"m", "", "Quanti giorni lavori all'anno? 100     (mediamente sono 272)",
       "Quante ore lavori al giorno? 4*Break*  (mediamente sono 8)"},
      {"R", "Quanto guadagni all'anno? Euro 1000",
       "Quanti giorni lavori all'anno? 100     (mediamente sono 272)",
       "Quante ore lavori al giorno? 4*Break*  (mediamente sono 8)"},
  };
  for (const Case& c : cases) {
    FlowRun run;
    run.term.type("x27200\r272\r8\r");
    run.term.typeAt(20, c.key);
    // Only R asks for the income, so only its script answers that first; with M the same text
    // would be taken as the days.
    std::string again = c.key == "R" ? "1000\r" : "";
    // No carriage return after the 4: the hours entry must still be open when the break arrives.
    again += "100\r4";
    run.term.typeAt(30, again);
    run.term.typeAt(40, kBreakKey);  // breaks while the hours are typed
    run.go();
    EXPECT_EQ(run.row(1), c.row1) << c.key;
    EXPECT_EQ(run.row(2), c.row2) << c.key;
    EXPECT_EQ(run.row(3), c.row3) << c.key;  // the break writes at the cursor
    // The one bell belongs to M or R; the break adds none.
    EXPECT_EQ(run.term.bells, 1) << c.key;
  }
}

// Halving the hours doubles the hourly rate, 27200 / 272 / 4 = 25.00, while the monthly figure
// stays, since it depends on the yearly income alone.
TEST(ProgramFlow, AfterMTheRatesFollowTheNewHours) {
  FlowRun run;
  run.term.type("x27200\r272\r8\r");
  run.term.typeAt(20, "M");
  run.term.typeAt(30, "272\r4\r");
  run.term.typeAt(60, kBreakKey);
  run.go();
  EXPECT_EQ(run.row(4), "Guadagno al mese:    Euro      2235.62");
  EXPECT_EQ(run.row(6), "Guadagno all'ora:    Euro        25.00");
  // 38 characters end after the cents, which leaves the finer figure out of the comparison.
  EXPECT_EQ(run.row(2).substr(0, 38), "Ora stai guadagnando Euro         0.00");
}

TEST(ProgramFlow, OtherKeysInTheLiveCounterChangeNothing) {
  FlowRun run;
  run.term.type("x27200\r272\r8\r");
  // Ctrl+C, an arrow, a function key, a letter, Shift alone.
  run.term.typeAt(20, std::string("\x03\x1b[A\x1bOPq\x1b[57441u", 13));
  run.term.typeAt(60, kBreakKey);
  run.go();
  EXPECT_EQ(run.row(6), "Guadagno all'ora:    Euro        12.50");
  EXPECT_EQ(run.row(3), "*Break*");
  EXPECT_EQ(run.term.bells, 0);
}

TEST(ProgramFlow, EscBeepsAndEndsOnAClearedScreenWithoutWaiting) {
  FlowRun run;
  run.term.type("x27200\r272\r8\r");
  run.term.typeAt(20, "\x1b[27u");
  // Bait for a wait that must not happen: even in an interactive run ESC returns without asking
  // for a key, so this text is still in the script at the end.
  run.term.typeAt(5000, "never read");
  run.go(/*interactive=*/true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.term.bells, 1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(run.row(r), "") << r;
  EXPECT_FALSE(run.term.scriptDone());
}

TEST(ProgramFlow, ZeroDaysStopsTheSummaryWithDivisionByZero) {
  struct Case {
    std::string figures;
    std::string message;
  };
  // The hourly rate is what fails. 27200 over 0 days is a division by zero; an income of 0 over 0
  // hours is 0 / 0 and reports an overflow; 1000000 / 1e-20 / 1e-20 is 1e46, beyond the 3.4e38 of
  // single precision.
  const Case cases[] = {
      {"27200\r0\r8\r", "Division by zero"},
      {"0\r272\r0\r", "Overflow"},
      {"1000000\r1e-20\r1e-20\r", "Overflow"},
  };
  for (const Case& c : cases) {
    FlowRun run;
    run.term.type("x" + c.figures);
    run.term.typeAt(1000, "k");
    run.go(/*interactive=*/true);
    EXPECT_EQ(run.row(5).substr(0, 20), "Guadagno al giorno: ") << c.figures;
    // The daily rate is already out, but the hourly line never starts: its error comes before any
    // of its text.
    EXPECT_EQ(run.row(6), "");
    EXPECT_EQ(run.row(7), c.message + " in line No line number in module RUGANDOR at address 1A2F:01C4");
    EXPECT_EQ(run.row(8), "");
    EXPECT_EQ(run.row(9), "Hit any key to return to system");
    EXPECT_EQ(run.console.screen.model().row, 10);
    EXPECT_TRUE(run.term.scriptDone());  // the key ended the wait
  }
}

TEST(ProgramFlow, AKeyWaitingAtTheStartEndsTheTitleAfterOnePass) {
  FakeTerminal term(/*bytesAreKeys=*/true);
  FakeClock clock;
  term.type("z");
  term.endInput();  // then the entry finds the input at its end
  TextConsole console(term);
  EXPECT_EQ(runProgram(console, clock, false), 0);
  EXPECT_EQ(term.passes, 1);
  EXPECT_EQ(rowTrimmed(console.screen.model(), 1), "Quanto guadagni all'anno? Euro");
  // The report starts on the row below the entry and wraps after column 80.
  const std::string report =
      "Input past end of file in line No line number in module RUGANDOR at address 2C41:0A7C";
  // The report is 85 characters long, so the cut falls inside the address: row 2 ends in 2C41 and
  // row 3 holds :0A7C.
  EXPECT_EQ(rowTrimmed(console.screen.model(), 2), report.substr(0, 80));
  EXPECT_EQ(rowTrimmed(console.screen.model(), 3), report.substr(80));
}

TEST(ProgramFlow, TheTitleWaitsOncePerColourAndAKeyEndsTheWait) {
  FlowRun run;
  // The x ends the title and the break behind it ends the income entry at once, so no further wait
  // joins the list compared below.
  run.term.typeAt(2'500, std::string("x") + kBreakKey);
  run.go();
  // Colours 9 and 10 each waited for all their passes, a millisecond each; colour 11's wait
  // was ended by the key, 2.5 s in. The title drew once a colour.
  float level = 9.0f;
  std::vector<WaitNs> waits;
  for (int colour = 9; colour <= 11; ++colour) {
    stepColourLevel(level);
    // The step just made is the colour's first pass; the rest are counted from there. The inner
    // loop then walks the level to the colour's last pass, so that the next turn's step enters the
    // next colour.
    const int passes = 1 + passesLeftInColour(level);
    for (int i = 1; i < passes; ++i) stepColourLevel(level);
    waits.push_back(passes * kTitlePassMs * kNsPerMs);
  }
  // The list holds the waits as asked for, so the third counts in full although the key cut it
  // short.
  EXPECT_EQ(run.term.waits, waits);
  EXPECT_EQ(run.term.passes, 3);
}

// Here the input ends under a terminal with the fake's default setting, not one made with
// bytesAreKeys: the run returns 0 with no error report and no wait for a key, although it is
// interactive.
TEST(ProgramFlow, ATerminalThatGoesAwayEndsTheRunQuietly) {
  FakeTerminal term;
  FakeClock clock;
  term.type("z27200\r");
  term.endInput();
  TextConsole console(term);
  EXPECT_EQ(runProgram(console, clock, true), 0);
  EXPECT_EQ(rowTrimmed(console.screen.model(), 2), "Quanti giorni lavori all'anno?         (mediamente sono 272)");
  EXPECT_EQ(rowTrimmed(console.screen.model(), 4), "");
}

TEST(TitleScreen, ColourSequenceOfTheBanner) {
  float level = 9.0f;
  int seen[16] = {};
  for (int pass = 1; pass <= 40000; ++pass) {
    stepColourLevel(level);
    const int colour = titleColour(level);
    ++seen[colour];
    if (pass == 1) {
      EXPECT_EQ(colour, 9);
    }
    if (pass == 5997 || pass == 18995) {
      EXPECT_EQ(colour, 14) << pass;
    }
    // Colour 2 follows 14 and comes back every 12,998 passes, a little under a thousand for each
    // of the 13 colours from 2 to 14. The exact pass numbers therefore pin the rounding of the
    // float steps too.
    if (pass == 5998 || pass == 18996 || pass == 31994) {
      EXPECT_EQ(colour, 2) << pass;
    }
  }
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(seen[15], 0);
}

TEST(TitleScreen, BannerAndLinesStandAtTheirRowsAndColours) {
  FakeTerminal term;
  TextConsole console(term);
  console.screen.clearScreen();
  drawTitleScreen(console, 9);
  for (std::size_t i = 0; i < texts::kBannerRows.size(); ++i) {
    const int row = texts::kBannerTop + static_cast<int>(i);
    // The comparison covers the full row, trailing blanks included: each banner row plus six
    // blanks must fill the 80 columns.
    EXPECT_EQ(rowText(console.screen.model(), row), texts::kBannerRows[i] + std::string(6, ' '));
    EXPECT_EQ(console.screen.model().at(row, 7).fg, 9);
  }
  EXPECT_EQ(rowTrimmed(console.screen.model(), 11), "");
  EXPECT_EQ(rowTrimmed(console.screen.model(), 12), creditsLine1());
  // The credits keep colours 11 and 3, as in the summary, whatever colour the banner is drawn in.
  EXPECT_EQ(console.screen.model().at(12, 1).fg, 11);
  EXPECT_EQ(console.screen.model().at(13, 1).fg, 3);
  EXPECT_EQ(rowTrimmed(console.screen.model(), 15), texts::kInvitation);
  EXPECT_EQ(console.screen.model().at(15, 26).fg, 10);
  EXPECT_EQ(console.screen.model().cursor, CursorShape::Hidden);
}

}  // namespace
}  // namespace rug
