// The usual road on a real terminal: title, entry, summary, live counter, and the keys
// ESC, M and R, read cell by cell from the emulated screen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.hpp"
#include "tests/e2e/road.hpp"
#include "tests/screen_texts.hpp"

namespace rug::e2e {
namespace {

using namespace rug::texts;

const Rgb kBlack = rgb(0x000000);
const Rgb kGreen = rgb(0x00AA00);        // colour 2
const Rgb kCyan = rgb(0x00AAAA);         // colour 3
const Rgb kLightBlue = rgb(0x5555FF);    // colour 9
const Rgb kLightGreen = rgb(0x55FF55);   // colour 10
const Rgb kLightCyan = rgb(0x55FFFF);    // colour 11
const Rgb kLightRed = rgb(0xFF5555);     // colour 12

LaunchOptions frozen() {
  LaunchOptions options;
  options.clock = FakeClock::Frozen;
  return options;
}

// Each character of `text` from `col` on, in `fg` on black; blanks are checked for their
// character only, since their colour does not show. One failure lists every wrong cell.
void expectCells(const Session& s, int row, int col, const std::string& text, Rgb fg) {
  std::ostringstream wrong;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    const Cell cell = s.cell(row, c);
    const bool charOk = cell.text == std::string(1, text[i]);
    const bool fgOk = text[i] == ' ' || cell.fg == fg;
    if (!charOk || !fgOk || cell.bg != kBlack) {
      wrong << " column " << c << ": '" << cell.text << "' " << cell.fg << " on " << cell.bg
            << ";";
    }
  }
  EXPECT_EQ(wrong.str(), "") << "row " << row << " should read '" << text << "' in " << fg
                             << " on black from column " << col;
}

void expectBlankRows(const Session& s, int from, int to) {
  for (int row = from; row <= to; ++row) EXPECT_EQ(s.rowText(row), "") << "row " << row;
}

TEST(RoadE2E, TitleScreenShowsTheBannerInLightBlueOnTheFirstPass) {
  Session s(frozen());
  ASSERT_TRUE(s.waitForRow(15, kInvitation)) << s.dump();
  expectBlankRows(s, 1, 4);
  for (std::size_t i = 0; i < kBannerRows.size(); ++i) {
    SCOPED_TRACE("banner row " + std::to_string(i + 1));
    expectCells(s, kBannerTop + static_cast<int>(i), 1, kBannerRows[i], kLightBlue);
  }
  EXPECT_EQ(s.rowText(11), "");
  // The credit lines are the program's own texts: here only their place and colours.
  const std::string credits1 = s.rowText(12);
  const std::string credits2 = s.rowText(13);
  ASSERT_FALSE(credits1.empty());
  ASSERT_FALSE(credits2.empty());
  expectCells(s, 12, 1, credits1, kLightCyan);
  expectCells(s, 13, 1, credits2, kCyan);
  EXPECT_EQ(s.rowText(14), "");
  expectCells(s, 15, 1, kInvitation, kLightGreen);
  expectBlankRows(s, 16, 25);
  EXPECT_FALSE(s.cursor().visible);
}

TEST(RoadE2E, EntryScreenPlacesPromptsHintsAndTypedFigures) {
  Session s(frozen());
  ASSERT_TRUE(passTitle(s)) << s.dump();
  // The title key is dropped: the first prompt starts empty on a cleared screen.
  EXPECT_EQ(s.rowText(1), trimmed(kPayPrompt));
  expectCells(s, 1, 1, kPayPrompt, kLightGreen);
  expectBlankRows(s, 2, 25);

  s.send("27200\r");
  ASSERT_TRUE(s.waitFor([&] { return s.cursor().visible && s.cursor().row == 2; })) << s.dump();
  expectCells(s, 1, 1, kPayPrompt + "27200", kLightGreen);
  expectCells(s, 2, 1, kDaysPrompt, kLightGreen);
  expectCells(s, 2, kHintColumn, kDaysHint, kGreen);
  EXPECT_EQ(s.rowText(2), "Quanti giorni lavori all'anno?         (mediamente sono 272)");
  EXPECT_EQ(s.cursor().col, 32);

  s.send("272\r");
  ASSERT_TRUE(s.waitFor([&] { return s.cursor().visible && s.cursor().row == 3; })) << s.dump();
  expectCells(s, 2, 1, kDaysPrompt + "272", kLightGreen);
  expectCells(s, 3, 1, kHoursPrompt, kLightGreen);
  expectCells(s, 3, kHintColumn, kHoursHint, kGreen);
  EXPECT_EQ(s.rowText(3), "Quante ore lavori al giorno?           (mediamente sono 8)");
  EXPECT_EQ(s.cursor().col, 30);
  expectBlankRows(s, 4, 25);
}

// The colour of each written row of the summary; row 2 changes colour at its precise field.
const std::vector<std::pair<int, Rgb>> kSummaryColours = {
    {1, kLightGreen}, {2, kLightGreen}, {4, kGreen},     {5, kGreen},     {6, kGreen},
    {7, kGreen},      {8, kGreen},      {13, kLightRed}, {14, kLightRed}, {15, kLightRed},
};
constexpr std::size_t kPreciseFrom = 39;  // row 2's precise field, from column 40

std::string summaryRow(int row) {
  for (const auto& [at, text] : kSummaryRows) {
    if (at == row) return text;
  }
  return {};
}

TEST(RoadE2E, SummaryAndLiveLinesCellForCell) {
  Session s(frozen());
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(enterFigures(s, "27200", "272", "8")) << s.dump();

  for (const auto& [row, fg] : kSummaryColours) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string text = summaryRow(row);
    expectCells(s, row, 1, row == 2 ? text.substr(0, kPreciseFrom - 1) : text, fg);
    if (row != 2) {
      EXPECT_EQ(s.rowText(row), text);
    }
  }
  // Row 2 goes on with the precise field from column 40.
  expectCells(s, 2, kPreciseFrom + 1, summaryRow(2).substr(kPreciseFrom), kGreen);
  EXPECT_EQ(s.rowText(2), summaryRow(2));
  for (int row : {3, 9, 12}) EXPECT_EQ(s.rowText(row), "") << "row " << row;
  const std::string credits1 = s.rowText(10);
  const std::string credits2 = s.rowText(11);
  ASSERT_FALSE(credits1.empty());
  ASSERT_FALSE(credits2.empty());
  expectCells(s, 10, 1, credits1, kLightCyan);
  expectCells(s, 11, 1, credits2, kCyan);
  expectBlankRows(s, 16, 25);
  EXPECT_FALSE(s.cursor().visible);
}

TEST(RoadE2E, EscBeepsClearsTheScreenAndHandsTheTerminalBack) {
  Session s(frozen());
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(enterFigures(s, "27200", "272", "8")) << s.dump();
  const int bells = s.bells();

  s.send("\x1b");  // a lone ESC: taken as the Esc key after a short wait
  const ExitStatus status = s.waitExit();
  EXPECT_TRUE(status.isExitCode(0)) << status;
  EXPECT_EQ(s.bells(), bells + 1);
  expectBlankRows(s, 1, 25);
  EXPECT_TRUE(s.cursor().visible);
  EXPECT_EQ(s.slaveTermios(), s.termiosAtStart());
}

struct EditKey {
  const char* key;
  bool all;  // R asks all three figures again, M only the days and hours
};

void PrintTo(const EditKey& key, std::ostream* out) { *out << "key " << key.key; }

class RoadEditKeyE2E : public ::testing::TestWithParam<EditKey> {};

TEST_P(RoadEditKeyE2E, AsksAgainAndRedrawsTheSummary) {
  const EditKey param = GetParam();
  Session s(frozen());
  ASSERT_TRUE(passTitle(s)) << s.dump();
  ASSERT_TRUE(enterFigures(s, "27200", "272", "8")) << s.dump();
  const int bells = s.bells();

  s.send(param.key);
  if (param.all) {
    ASSERT_TRUE(s.waitFor([&] {
      return s.rowText(1) == "Quanto guadagni all'anno? Euro" && s.cursor().visible;
    })) << s.dump();
    expectBlankRows(s, 2, 25);
    EXPECT_EQ(s.bells(), bells + 1);
    ASSERT_TRUE(answerPay(s, "54400")) << s.dump();
    ASSERT_TRUE(answerTimes(s, "272", "8")) << s.dump();
  } else {
    ASSERT_TRUE(s.waitFor([&] {
      return s.rowText(2) == "Quanti giorni lavori all'anno?         (mediamente sono 272)" &&
             s.cursor().visible;
    })) << s.dump();
    EXPECT_EQ(s.rowText(1), "");
    expectBlankRows(s, 3, 25);
    EXPECT_EQ(s.cursor().row, 2);
    EXPECT_EQ(s.cursor().col, 32);
    EXPECT_EQ(s.bells(), bells + 1);
    ASSERT_TRUE(answerTimes(s, "300", "4")) << s.dump();
    // The yearly pay is kept: row 1 stays empty until the summary is drawn.
    EXPECT_EQ(s.rowText(1), "");
  }
  ASSERT_TRUE(waitLive(s)) << s.dump();

  if (param.all) {
    EXPECT_EQ(s.rowText(4), "Guadagno al mese:    Euro      4471.23");
    EXPECT_EQ(s.rowText(5), "Guadagno al giorno:  Euro       149.04");
    EXPECT_EQ(s.rowText(6), "Guadagno all'ora:    Euro        25.00");
  } else {
    EXPECT_EQ(s.rowText(4), "Guadagno al mese:    Euro      2235.62");
    EXPECT_EQ(s.rowText(5), "Guadagno al giorno:  Euro        74.52");
    EXPECT_EQ(s.rowText(6), "Guadagno all'ora:    Euro        22.67");
    EXPECT_EQ(s.rowText(7), "Guadagno al minuto:  Euro         0.38");
    EXPECT_EQ(s.rowText(8), "Guadagno al secondo: Euro         0.0063");
  }
  EXPECT_EQ(s.rowText(1), "Data: 07/03/2024 - Ora: 09:05:03");
  EXPECT_EQ(s.rowText(2), "Ora stai guadagnando Euro         0.00 (Euro         0.00000000)");
  EXPECT_EQ(s.rowText(15), "         ' R ' Modifica tutti i dati");
  EXPECT_FALSE(s.cursor().visible);
}

INSTANTIATE_TEST_SUITE_P(Keys, RoadEditKeyE2E,
                         ::testing::Values(EditKey{"M", false}, EditKey{"m", false},
                                           EditKey{"R", true}, EditKey{"r", true}),
                         [](const ::testing::TestParamInfo<EditKey>& key) {
                           return std::string(key.param.all ? "R" : "M") +
                                  (key.param.key[0] >= 'a' ? "_lower" : "_upper");
                         });

}  // namespace
}  // namespace rug::e2e
