// The stream of a terminal without cursor addressing: the entry echoed as typed with BS,
// the bell, and a redrawing loop that moves only its last line in place, writing a pass
// whole no more often than one new line a second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/dumb_stream.hpp"

namespace rug {
namespace {

// One call: an entry echo (`cursor` >= 0) or printed text (with its bells and pass end),
// and the bytes it must send.
struct Step {
  std::string what;  // the entry, or the printed text
  int cursor;        // the entry's cursor; -1 for printed text
  bool passEnd;
  long long atMs;
  std::string sent;
};

void run(DumbStream& stream, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const std::string sent =
        s.cursor >= 0 ? stream.echoEntry(s.what, static_cast<std::size_t>(s.cursor))
                      : stream.present(s.what, 0, s.passEnd, s.atMs);
    EXPECT_EQ(sent, s.sent) << "step " << i << ": " << ::testing::PrintToString(s.what);
  }
}

TEST(DumbStream, EchoesTheEntryAsTypedAndSendsItsLineOnlyOnce) {
  const ScreenCharset utf8;
  DumbStream stream(&utf8);
  run(stream, {
                  {"Euro ", -1, false, 0, "Euro "},
                  {"", 0, false, 0, ""},
                  {"2", 1, false, 0, "2"},
                  {"27", 2, false, 0, "7"},
                  {"2", 1, false, 0, "\b \b"},             // Backspace
                  {"272", 3, false, 0, "72"},
                  {"272", 1, false, 0, "\b\b"},            // Left, Left
                  {"2972", 2, false, 0, "972\b\b"},        // 9 put in
                  {"2972", 4, false, 0, "72"},             // End: the text is typed over
                  {"", 0, false, 0, "\b\b\b\b    \b\b\b\b"},  // Esc clears the line
                  {"\x8A", 1, false, 0, "\xC3\xA8"},       // e grave, one cell
                  {"\x8A" "5", 2, false, 0, "5"},
                  {"\x8A" "5", 0, false, 0, "\b\b"},
                  // Enter, the cursor at the start: to the end, then the line end only.
                  {"\xC3\xA8" "5\r\n", -1, false, 0, "\xC3\xA8" "5\r\n"},
                  {"Redo from start\r\n", -1, false, 0, "Redo from start\r\n"},
              });
}

TEST(DumbStream, ALoopMovesItsLastLineInPlaceAndWritesAPassWholeOnceASecond) {
  DumbStream stream(nullptr);
  run(stream, {
                  {"Title\r\n", -1, false, 0, "Title\r\n"},
                  {"Data 1\r\nEuro 0.10\r\n", -1, true, 0, "Data 1\r\nEuro 0.10"},
                  {"Data 1\r\nEuro 0.10\r\n", -1, true, 10, ""},           // repeats itself
                  {"Data 1\r\nEuro 0.12\r\n", -1, true, 150, "\rEuro 0.12"},
                  {"Data 1\r\nEuro 0.13\r\n", -1, true, 200, ""},          // too soon
                  {"Data 1\r\nEuro 9\r\n", -1, true, 300, "\rEuro 9   "},  // blanks the rest
                  {"Data 2\r\nEuro 9.5\r\n", -1, true, 500, "\rEuro 9.5"},  // the date waits
                  {"Data 2\r\nEuro 9.6\r\n", -1, true, 1900, "\rEuro 9.6"},  // two lines: 2 s
                  {"Data 2\r\nEuro 9.6\r\n", -1, true, 2000, "\r\nData 2\r\nEuro 9.6"},
                  {"", -1, false, 2010, ""},
                  {"M\r\n", -1, false, 2020, "\r\nM\r\n"},  // other text ends the loop's line
                  {"Data 3\r\nEuro 1\r\n", -1, true, 2030, "Data 3\r\nEuro 1"},
              });
  EXPECT_EQ(stream.finish(), "\r\n");
  EXPECT_EQ(stream.finish(), "");
}

TEST(DumbStream, BellsFollowTheirText) {
  DumbStream stream(nullptr);
  EXPECT_EQ(stream.present("", 1, false, 0), "\a");
  EXPECT_EQ(stream.present("Data\r\nEuro\r\n", 2, true, 0), "Data\r\nEuro\a\a");
  EXPECT_EQ(stream.present("Data\r\nEuro\r\n", 1, true, 5), "\a");
}

// Continued after a stop: the line the program was on comes again, from its start, with
// the entry and its cursor where they were; a loop's pass comes whole.
TEST(DumbStream, RedrawsTheLineItWasOnAfterAStop) {
  const ScreenCharset utf8;
  DumbStream stream(&utf8);
  run(stream, {
                  {"Title\r\n\r\nEuro ", -1, false, 0, "Title\r\n\r\nEuro "},
                  {"123", 1, false, 0, "123\b\b"},
              });
  EXPECT_EQ(stream.redraw(), "\rEuro 123\b\b");
  DumbStream loop(&utf8);
  run(loop, {{"Data: 1\r\nOra: 2", -1, true, 0, "Data: 1\r\nOra: 2"}});
  EXPECT_EQ(loop.redraw(), "\rData: 1\r\nOra: 2");
  DumbStream stop(&utf8);
  run(stop, {{"*Break*\r\nHit any key", -1, false, 0, "*Break*\r\nHit any key"}});
  EXPECT_EQ(stop.redraw(), "\rHit any key");
}

}  // namespace
}  // namespace rug
