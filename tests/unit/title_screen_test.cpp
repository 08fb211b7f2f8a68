// The title loop's passes against the fake terminal's clock: one pass a millisecond, counted
// while the loop waits once a colour, and a key ending the loop in the pass it came in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/title_screen.hpp"
#include "fake_terminal.hpp"
#include "tests/screen_texts.hpp"

namespace rug {
namespace {

using testing::FakeTerminal;

// The level after `passes` passes, stepped one by one as the loop would without counting.
float levelAfter(long long passes) {
  float level = 9.0f;
  for (long long i = 0; i < passes; ++i) stepColourLevel(level);
  return level;
}

struct TitleRun {
  FakeTerminal term;
  TextConsole console{term};
  float level = 9.0f;
  TitleEnd end;
  void go() {
    console.screen.clearScreen();
    end = runTitleLoop(console, level);
  }
  int bannerColour() const { return console.screen.model().at(texts::kBannerTop, 7).fg; }
};

// A key that comes in the time of pass p (the title starts at 0 ms, each pass lasts 1 ms)
// ends the loop in pass p, with the banner in that pass's colour: around the first fall
// from 14 to 2 (pass 5,998) and the second (pass 18,996), and where colour 9 gives way to 10.
TEST(TitleLoop, AKeyEndsTheLoopInThePassItCameIn) {
  struct Case {
    long long first, last;  // the passes tried
    long long fall;         // the first pass of the later colour
    int before, after;      // the colours before and from it
  };
  const Case cases[] = {
      {5'990, 6'006, 5'998, 14, 2},
      {18'988, 19'004, 18'996, 14, 2},
  };
  for (const Case& c : cases) {
    for (long long pass = c.first; pass <= c.last; ++pass) {
      TitleRun run;
      run.term.typeAt((pass - 1) * kTitlePassMs, "x");
      run.go();
      EXPECT_EQ(run.end.key, Key::character('x'));
      EXPECT_EQ(run.end.passes, pass);
      EXPECT_EQ(run.bannerColour(), pass < c.fall ? c.before : c.after) << pass;
      EXPECT_EQ(run.level, levelAfter(pass)) << pass;  // the level as if stepped pass by pass
    }
  }
  // Colour 9 to 10: wherever the change falls, every pass shows its own level's colour.
  float level = 9.0f;
  long long firstTen = 0;
  while (titleColour(level) != 10) {
    stepColourLevel(level);
    ++firstTen;
  }
  for (long long pass = firstTen - 3; pass <= firstTen + 3; ++pass) {
    TitleRun run;
    run.term.typeAt((pass - 1) * kTitlePassMs, "x");
    run.go();
    EXPECT_EQ(run.end.passes, pass);
    EXPECT_EQ(run.bannerColour(), pass < firstTen ? 9 : 10) << pass;
  }
}

TEST(TitleLoop, AKeyWaitingAtTheStartEndsTheFirstPassInColourNine) {
  TitleRun run;
  run.term.type("q");
  run.go();
  EXPECT_EQ(run.end.passes, 1);
  EXPECT_EQ(run.bannerColour(), 9);
  EXPECT_EQ(run.term.passes, 1);
  EXPECT_EQ(run.level, 9.001f);
}

// The loop wakes once a colour: one drawing and one wait for each colour shown, each wait
// as long as that colour's passes (999 to 1,001 of them).
TEST(TitleLoop, TheLoopWaitsOnceForEachColour) {
  TitleRun run;
  run.term.typeAt(20'000, "x");
  run.go();
  EXPECT_EQ(run.end.passes, 20'001);
  // Colours 9 to 14, then 2 to 14, then 2 and 3 up to pass 20,001.
  float level = 9.0f;
  std::vector<WaitNs> expected;
  long long pass = 0;
  while (pass < 20'001) {
    stepColourLevel(level);
    const long long passes = 1 + passesLeftInColour(level);
    for (long long i = 1; i < passes; ++i) stepColourLevel(level);
    expected.push_back(passes * kTitlePassMs * kNsPerMs);
    pass += passes;
  }
  EXPECT_EQ(run.term.waits, expected);
  EXPECT_EQ(run.term.passes, static_cast<int>(expected.size()));
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
    EXPECT_GE(expected[i], 999 * kNsPerMs) << i;
    EXPECT_LE(expected[i], 1'001 * kNsPerMs) << i;
  }
  EXPECT_EQ(run.bannerColour(), titleColour(levelAfter(20'001)));
}

// A terminal's answer during a wait is no key: the colour's passes go on to their end.
TEST(TitleLoop, InputThatBringsNoKeyDoesNotEndTheColour) {
  TitleRun run;
  run.term.typeAt(300, "\x1b[?62;22c");
  run.term.typeAt(1'500, "x");
  run.go();
  EXPECT_EQ(run.end.passes, 1'501);
  // Colour 9's wait, woken by the answer 0.3 s in, went on for the rest of its passes.
  float level = 9.0f;
  stepColourLevel(level);
  const long long nine = 1 + passesLeftInColour(level);
  const std::vector<WaitNs> waits = {nine * kNsPerMs, (nine - 300) * kNsPerMs,
                                     (1 + passesLeftInColour(levelAfter(nine + 1))) * kNsPerMs};
  EXPECT_EQ(run.term.waits, waits);
  EXPECT_EQ(run.term.passes, 2);  // colour 9 drawn once, then colour 10
}

// A pause stops the count: the passes go on after it where they stood, and the time of the
// pause is no pass.
TEST(TitleLoop, APauseHoldsThePassCount) {
  TitleRun run;
  run.term.typeAt(299, "\x1b[57362u");  // Pause, in the time of pass 300
  run.term.typeAt(5'000, "y");          // resumes; dropped
  run.term.typeAt(5'100, "x");          // 100 passes after the one that follows the pause
  run.go();
  EXPECT_EQ(run.end.key, Key::character('x'));
  EXPECT_EQ(run.end.passes, 300 + 1 + 100);
  EXPECT_EQ(run.level, levelAfter(401));
  EXPECT_EQ(run.bannerColour(), 9);
}

}  // namespace
}  // namespace rug
