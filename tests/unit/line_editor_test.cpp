// The line editor against the screen model: what each key does to the line, the echo, the
// cursor, the beeps, the wrap at column 80, scrolling, key groups and the soft-key line.
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/screen_model.hpp"
#include "console/text_console.hpp"
#include "tests/unit/fake_terminal.hpp"
#include "test_support.hpp"

namespace rug {
namespace {

using rug::testing::FakeTerminal;

// 31 characters: the line begins in column 32, and its 49th character lands in column 80.
const std::string kPrompt = "Quanti giorni lavori all'anno? ";

// Keys as an xterm sends them.
const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kPgUp = "\x1b[5~";
const std::string kInsert = "\x1b[2~";
const std::string kDelete = "\x1b[3~";
// In these xterm sequences the number after the semicolon carries the modifier: 5 stands for Ctrl
// and 2, as in kShiftF1, for Shift. The final letter is the one the plain key ends with.
const std::string kCtrlLeft = "\x1b[1;5D";
const std::string kCtrlRight = "\x1b[1;5C";
const std::string kCtrlEnd = "\x1b[1;5F";
const std::string kF1 = "\x1bOP";
const std::string kF12 = "\x1b[24~";
const std::string kShiftF1 = "\x1b[1;2P";
const std::string kAltX = "\x1bx";
// The literal is split in two because a hex escape takes every hex digit that follows it: written
// as one piece, the 0 would be read as a third digit of the escape. The x, minus and equals sign
// of the neighbouring keys are no hex digits, so those need no split.
const std::string kAltZero = "\x1b" "0";
const std::string kAltMinus = "\x1b-";
const std::string kAltEquals = "\x1b=";
const std::string kBackspace = "\x7f";

// Keys of one byte, the key with that code: as a terminal sends the control keys, and as
// every key of a redirected input comes.
const std::string kEsc = "\x1b";
const std::string kCtrlA = "\x01";
const std::string kCtrlB = "\x02";
const std::string kCtrlD = "\x04";
const std::string kCtrlF = "\x06";
const std::string kCtrlG = "\x07";
const std::string kCtrlK = "\x0b";
const std::string kCtrlT = "\x14";
const std::string kCtrlU = "\x15";
const std::string kCtrlZ = "\x1a";
const std::string kCtrlRightBracket = "\x1d";
const std::string kCtrlBackspace = "\x7f";  // read as a key by itself: a terminal's is kBackspace
const std::string kSuperscriptTwo = "\xfd";

// "1234567890" repeated to n characters, so that a place in a row can be told apart.
std::string digits(std::size_t n) {
  std::string out;
  // The digit is the 1-based place modulo 10: i = 0 gives '1' and i = 9 gives '0'. So digits(49)
  // ends in 9 and digits(50) in 0, which shows at once which character wrapped to the next row.
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('0' + (i + 1) % 10);
  return out;
}

std::string xs(std::size_t n) { return std::string(n, 'x'); }

// A console on a fake terminal, the screen cleared.
struct Session {
  explicit Session(bool redirected) : term(redirected), console(term) { console.screen.clearScreen(); }
  // The terminal has to stay declared before the console: members are built in the order of
  // declaration, and the console's constructor is handed the terminal.
  FakeTerminal term;
  TextConsole console;
};

using testing::expectScreen;
using testing::Rows;

// One row of the table behind KeysAgainstTheScreen. The cases name their fields with designated
// initializers, which must follow the order of declaration here, so a new field has to go where
// the existing cases still list theirs in order. Fields with a default may be left out of a case.
struct EditCase {
  std::string name;
  std::string keys;
  std::string text;  // what Enter hands back after these keys
  Rows rows;         // every row that is not blank, trailing blanks dropped
  int row;           // the cursor after the keys
  int col;
  // Compared exactly, so a case that leaves this out also checks that its keys do not beep.
  int bells = 0;
  CursorShape shape = CursorShape::Underline;
  // This also decides how byte 127 is read: kBackspace and kCtrlBackspace are the same byte, which
  // deletes in a terminal case and goes in as a character in a redirected one. Likewise byte 27 is
  // a whole key when redirected, while in a terminal case it can begin a sequence.
  bool redirected = false;  // keys are plain bytes: 27 is Esc, 2 Ctrl+B, 6 Ctrl+F, ...
  int promptRow = 1;
  std::string prompt = kPrompt;
  Rows before = {};  // written on the screen before the prompt
};

// Brings a session to the point where the editor can be called: the old screen content first, then
// the prompt, whose end sets where the line begins. The keys are queued before the editor runs, so
// it finds them typed ahead.
void prepare(Session& s, const EditCase& c) {
  for (const auto& [row, text] : c.before) {
    s.console.screen.moveCursor(row, 1);
    s.console.screen.printText(text);
  }
  // Printing the earlier rows has moved the cursor, so it must be placed again before the prompt
  // is written.
  s.console.screen.moveCursor(c.promptRow, 1);
  s.console.screen.printText(c.prompt);
  if (!c.keys.empty()) s.term.type(c.keys);
}

// With the usual prompt, the place at index i of the line is in column 32 + i as long as that is
// at most 80. Typing 272 leaves the cursor at index 3, column 35; after 49 characters it is at
// index 49, which is column 1 of the row below. Further rows hold 80 characters each: 250
// characters fill 49 + 80 + 80 places and put 41 in the fourth row, so the cursor stands in column
// 42.
std::vector<EditCase> editCases() {
  const std::string p = kPrompt;
  // Exactly 80 characters, the question mark in column 80, so that the line has to begin on the
  // next row.
  const std::string p80 = std::string(79, '-') + "?";
  const std::string fullRows = xs(80);
  // The longest line, 255 characters, as it lies on the screen: 49 after the prompt, two rows of
  // 80, and the last 46.
  const Rows fullLine = {{1, p + xs(49)}, {2, fullRows}, {3, fullRows}, {4, xs(46)}};
  // Codes 1, 4, 127 and 26, four characters in all. After the letter a they bring the line to 5
  // characters and the cursor to column 37.
  const std::string controls = kCtrlA + kCtrlD + kCtrlBackspace + kCtrlZ;
  // The limit is 255 characters. A Tab at index 250 would need 6 blanks to reach the stop at 256,
  // one too many, so none goes in. In the case of the 256th character, F1 stands before the y to
  // close the waiting group: without it the y would join the last 15 characters in a group of 16,
  // and that whole group would be refused, leaving 240.
  return {
      {.name = "digits follow the prompt", .keys = "272", .text = "272",
       .rows = {{1, p + "272"}}, .row = 1, .col = 35},
      {.name = "the 49th character lands in column 80, the cursor below on a written blank",
       .keys = digits(49), .text = digits(49), .rows = {{1, p + digits(49)}, {2, " ZZZ"}},
       .row = 2, .col = 1, .before = {{2, "ZZZZ"}}},
      {.name = "the 50th character goes to column 1 of the next row", .keys = digits(50),
       .text = digits(50), .rows = {{1, p + digits(49)}, {2, "0ZZZ"}}, .row = 2, .col = 2,
       .before = {{2, "ZZZZ"}}},
      {.name = "Left from column 1 of a continuation row goes to column 80 above",
       .keys = digits(49) + kLeft, .text = digits(49), .rows = {{1, p + digits(49)}}, .row = 1,
       .col = 80},
      {.name = "Left at the start does nothing", .keys = "1" + kHome + kLeft, .text = "1",
       .rows = {{1, p + "1"}}, .row = 1, .col = 32},
      {.name = "Tab at index 3 puts in 5 blanks: stops count from the text, not the screen",
       .keys = "123\tx", .text = "123     x", .rows = {{1, p + "123     x"}}, .row = 1,
       .col = 41},
      {.name = "a Tab whose blanks do not all fit beeps and puts in none", .keys = xs(250) + "\t",
       .text = xs(250), .rows = {{1, p + xs(49)}, {2, fullRows}, {3, fullRows}, {4, xs(41)}},
       .row = 4, .col = 42, .bells = 1},
      {.name = "Right at the end of a full line beeps", .keys = xs(255) + kRight,
       .text = xs(255), .rows = fullLine, .row = 4, .col = 47, .bells = 1},
      {.name = "the 256th character beeps and does not appear", .keys = xs(255) + kF1 + "y",
       .text = xs(255), .rows = fullLine, .row = 4, .col = 47, .bells = 1},
      {.name = "overwriting inside a full line does not make it longer",
       .keys = xs(255) + kHome + "y", .text = "y" + xs(254),
       .rows = {{1, p + "y" + xs(48)}, {2, fullRows}, {3, fullRows}, {4, xs(46)}}, .row = 1,
       .col = 33},
      {.name = "Right at the end puts in a blank", .keys = "12" + kRight + "3", .text = "12 3",
       .rows = {{1, p + "12 3"}}, .row = 1, .col = 36},
      {.name = "Right inside the text only moves", .keys = "123" + kHome + kRight, .text = "123",
       .rows = {{1, p + "123"}}, .row = 1, .col = 33},
      {.name = "Backspace at the start deletes the first character",
       .keys = "123" + kHome + kBackspace, .text = "23", .rows = {{1, p + "23"}}, .row = 1,
       .col = 32},
      {.name = "Backspace deletes before the cursor", .keys = "123" + kLeft + kBackspace,
       .text = "13", .rows = {{1, p + "13"}}, .row = 1, .col = 33},
      {.name = "Backspace on an empty line does nothing", .keys = kBackspace, .text = "",
       .rows = {{1, "Quanti giorni lavori all'anno?"}}, .row = 1, .col = 32},
      {.name = "Delete at the end does nothing", .keys = "123" + kDelete, .text = "123",
       .rows = {{1, p + "123"}}, .row = 1, .col = 35},
      {.name = "Delete takes the character under the cursor", .keys = "123" + kHome + kDelete,
       .text = "23", .rows = {{1, p + "23"}}, .row = 1, .col = 32},
      {.name = "Ctrl+End deletes to the end and blanks what is gone",
       .keys = "123456" + kHome + kRight + kCtrlEnd, .text = "1", .rows = {{1, p + "1"}},
       .row = 1, .col = 33},
      {.name = "Esc empties a two-row line and leaves the prompt", .keys = digits(50) + kEsc,
       .text = "", .rows = {{1, "Quanti giorni lavori all'anno?"}}, .row = 1, .col = 32,
       .redirected = true},
      {.name = "Ctrl+U empties the line", .keys = "123" + kCtrlU + "4", .text = "4",
       .rows = {{1, p + "4"}}, .row = 1, .col = 33, .redirected = true},
      {.name = "F1 and F12 do nothing, silently", .keys = "12" + kF1 + kF12, .text = "12",
       .rows = {{1, p + "12"}}, .row = 1, .col = 34},
      {.name = "Up, Down, PgUp, Ctrl+G, Alt+X and Shift+F1 beep and do nothing else",
       .keys = "12" + kUp + kDown + kPgUp + kCtrlG + kAltX + kShiftF1, .text = "12",
       .rows = {{1, p + "12"}}, .row = 1, .col = 34, .bells = 6},
      {.name = "Alt with a digit beeps; Alt+- and Alt+= do nothing, silently",
       .keys = "12" + kAltZero + kAltMinus + kAltEquals, .text = "12",
       .rows = {{1, p + "12"}}, .row = 1, .col = 34, .bells = 1},
      {.name = "insert mode moves the rest right",
       .keys = "1234" + kHome + kRight + kInsert + "ab", .text = "1ab234",
       .rows = {{1, p + "1ab234"}}, .row = 1, .col = 35, .shape = CursorShape::HalfBlock},
      {.name = "overwrite mode replaces", .keys = "1234" + kHome + "ab", .text = "ab34",
       .rows = {{1, p + "ab34"}}, .row = 1, .col = 34},
      {.name = "Insert twice is overwrite again", .keys = "1234" + kHome + kInsert + kInsert + "a",
       .text = "a234", .rows = {{1, p + "a234"}}, .row = 1, .col = 33},
      {.name = "an insert pushes the text over the end of the row",
       .keys = digits(49) + kHome + kInsert + "A", .text = "A" + digits(49),
       .rows = {{1, p + "A" + digits(48)}, {2, "9"}}, .row = 1, .col = 33,
       .shape = CursorShape::HalfBlock},
      {.name = "Ctrl+Left goes to the start of this word, then of the previous one",
       .keys = "ab cd" + kCtrlLeft + kCtrlLeft + kCtrlRight, .text = "ab cd",
       .rows = {{1, p + "ab cd"}}, .row = 1, .col = 35},
      {.name = "Ctrl+B twice from the end: blanks, signs and accented letters separate words",
       .keys = "12 ab,\x8a cd" + kCtrlB + kCtrlB, .text = "12 ab,\x8a cd",
       .rows = {{1, p + "12 ab,\x8a cd"}},
       .row = 1, .col = 35, .redirected = true},
      {.name = "Ctrl+F twice from the start", .keys = "12 ab,\x8a cd" + kCtrlK + kCtrlF + kCtrlF,
       .text = "12 ab,\x8a cd", .rows = {{1, p + "12 ab,\x8a cd"}}, .row = 1, .col = 40,
       .redirected = true},
      {.name = "Ctrl+B from inside a word goes to its first character",
       .keys = "12 abcd" + kCtrlRightBracket + kCtrlRightBracket + kCtrlB, .text = "12 abcd",
       .rows = {{1, p + "12 abcd"}}, .row = 1,
       .col = 35, .redirected = true},
      {.name = "control codes go in as characters and show as their glyphs",
       .keys = "a" + controls, .text = "a" + controls, .rows = {{1, p + "a" + controls}},
       .row = 1, .col = 37, .redirected = true},
      {.name = "code 253 is ignored", .keys = "1" + kSuperscriptTwo + "2", .text = "12",
       .rows = {{1, p + "12"}},
       .row = 1, .col = 34, .redirected = true},
      {.name = "a line reaching past row 24 scrolls the window", .keys = digits(50),
       .text = digits(50), .rows = {{1, "SECOND"}, {23, p + digits(49)}, {24, "0"}}, .row = 24,
       .col = 2, .promptRow = 24, .before = {{1, "TOP"}, {2, "SECOND"}}},
      {.name = "the line moves up with the window", .keys = digits(50) + kHome + "A",
       .text = "A" + digits(50).substr(1), .rows = {{23, p + "A" + digits(49).substr(1)}, {24, "0"}},
       .row = 23, .col = 33, .promptRow = 24},
      {.name = "a prompt ending in column 80: the cursor below on a written blank", .keys = "",
       .text = "", .rows = {{3, p80}, {4, " ZZZ"}}, .row = 4, .col = 1, .promptRow = 3,
       .prompt = p80, .before = {{4, "ZZZZ"}}},
      {.name = "a prompt ending in column 80: the line begins in column 1 below",
       .keys = "5" + kLeft, .text = "5", .rows = {{3, p80}, {4, "5ZZZ"}}, .row = 4, .col = 1,
       .promptRow = 3, .prompt = p80, .before = {{4, "ZZZZ"}}},
      {.name = "a prompt ending in column 80 of row 24 scrolls the window at once", .keys = "",
       .text = "", .rows = {{23, p80}}, .row = 24, .col = 1, .promptRow = 24, .prompt = p80},
  };
}


// The screen while the editor waits for the key after the script (the fake terminal gives
// up waiting for keys that the script never types), and the text that Enter hands back
// then, with the cursor left where it stood.
TEST(LineEditor, KeysAgainstTheScreen) {
  // Each case runs twice in separate sessions. The first run stops while the editor waits, when
  // the cursor shape can still be seen; the second ends with Enter, which hands back the text but
  // hides the cursor.
  for (const EditCase& c : editCases()) {
    SCOPED_TRACE(c.name);
    Session waiting(c.redirected);
    prepare(waiting, c);
    EXPECT_THROW(editLine(waiting.console.screen, waiting.console.keys), std::runtime_error);
    // A reference into the first session's model, not a copy. It is read again in the comparison
    // below, so that session must live until the end of the loop body.
    const ScreenModel& shown = waiting.console.screen.model();
    expectScreen(shown, c.rows);
    EXPECT_EQ(shown.row, c.row);
    EXPECT_EQ(shown.col, c.col);
    EXPECT_EQ(shown.cursor, c.shape);
    EXPECT_EQ(waiting.term.bells, c.bells);

    // A fresh session replays the same keys, since the exception ended the first call before it
    // could return its text.
    Session entered(c.redirected);
    prepare(entered, c);
    entered.term.type("\r");
    EXPECT_EQ(editLine(entered.console.screen, entered.console.keys), c.text);
    const ScreenModel& after = entered.console.screen.model();
    // Enter must leave every row as it was while waiting, so the two screens are compared with
    // each other and not with the expected rows again.
    for (int r = 1; r <= kRows; ++r) EXPECT_EQ(rowText(after, r), rowText(shown, r)) << "row " << r;
    EXPECT_EQ(after.row, c.row);
    EXPECT_EQ(after.col, c.col);
    EXPECT_EQ(after.cursor, CursorShape::Hidden);
  }
}

// Insert mode is judged by the cursor shape alone: a half block while it is on, an underline once
// it is off. The script therefore stops without Enter, which would hide the cursor. The bool in
// each pair tells whether the mode survives the key.
TEST(LineEditor, KeysThatEndInsertModeAndKeysThatKeepIt) {
  const std::vector<std::pair<std::string, bool>> keys = {
      {kLeft, false},      {kRight, false},     {kHome, false},    {kEnd, false},
      {kCtrlLeft, false},  {kCtrlRight, false}, {kCtrlEnd, false}, {"\n", false},
      {kEsc, false},       {kBackspace, true},  {kDelete, true},   {"\t", true},
      {kF1, true},         {kUp, true},         {kCtrlT, true},    {"7", true},
  };
  for (const auto& [key, keeps] : keys) {
    // The keys hold control bytes, which PrintToString writes as escapes so that a failure message
    // stays readable.
    SCOPED_TRACE(::testing::PrintToString(key));
    Session s(false);
    s.console.screen.printText(kPrompt);
    // Home comes before Insert because Home itself ends insert mode. The tested key is last in the
    // script, so no byte follows a lone Esc that could turn it into a sequence.
    s.term.type("1234" + kHome + kInsert + key);
    EXPECT_THROW(editLine(s.console.screen, s.console.keys), std::runtime_error);
    EXPECT_EQ(s.console.screen.model().cursor, keeps ? CursorShape::HalfBlock : CursorShape::Underline);
  }
}

// Delivers a scripted read only while the editor waits for a key: keys typed one by one,
// never ahead.
class TypistTerminal : public FakeTerminal {
 public:
  PortRead readBytes(char* buffer, std::size_t capacity, WaitNs timeout) override {
    // A timeout of 0 asks for keys that are already there. Answering with an empty read makes the
    // editor find nothing typed ahead, so each group holds a single key; reads that do wait go on
    // to the script.
    if (timeout == 0) return {};
    return FakeTerminal::readBytes(buffer, capacity, timeout);
  }
};

// 255 characters make fifteen groups of 16 and a last one of 15, hence 16 redraws. Enter puts in
// the unfinished last group before it ends the line, so no character is lost.
TEST(LineEditor, KeysTypedAheadGoInByGroupsOfSixteenWithOneRedrawEach) {
  Session s(false);
  s.console.screen.printText(kPrompt);
  s.term.type(xs(255));
  s.term.type("\r");
  const EditedLine edited = editLineCounted(s.console.screen, s.console.keys);
  EXPECT_EQ(edited.text, xs(255));
  EXPECT_EQ(edited.redraws, 16);
  EXPECT_EQ(s.term.bells, 0);
}

TEST(LineEditor, AGroupThatWouldPassTheLimitIsRefusedWholeWithOneBeep) {
  // 256 characters typed ahead: fifteen groups of 16 fit, the sixteenth does not, though
  // 15 of its characters would still have fitted.
  Session s(false);
  s.console.screen.printText(kPrompt);
  s.term.type(xs(256) + "\r");
  const EditedLine edited = editLineCounted(s.console.screen, s.console.keys);
  EXPECT_EQ(edited.text, xs(240));
  // The refused group changes nothing on the line and so costs no redraw: fifteen groups of 16
  // give the 240 characters and the 15 redraws.
  EXPECT_EQ(edited.redraws, 15);
  EXPECT_EQ(s.term.bells, 1);
}

// The counterpart of the two group tests: with groups of one key, 255 characters go in with a
// redraw each, and just the 256th is refused, with one beep and no redraw. So the line can be
// filled right up to the limit, where a refused group of 16 stops it at 240.
TEST(LineEditor, KeysTypedOneByOneFillTheLineToTheLimit) {
  // Session holds a plain FakeTerminal, so the console is set up by hand here, in the same way:
  // the terminal first, then the console, then the cleared screen.
  TypistTerminal term;
  TextConsole console(term);
  console.screen.clearScreen();
  console.screen.printText(kPrompt);
  for (int i = 0; i < 256; ++i) term.type("x");
  term.type("\r");
  const EditedLine edited = editLineCounted(console.screen, console.keys);
  EXPECT_EQ(edited.text, xs(255));
  EXPECT_EQ(edited.redraws, 255);
  EXPECT_EQ(term.bells, 1);
}

TEST(LineEditor, AnotherKeyPutsTheWaitingGroupInFirst) {
  // The characters before Home go in before Home moves the cursor.
  Session s(false);
  s.console.screen.printText(kPrompt);
  // Home puts the cursor on the 1, and in overwrite mode 4 and 5 replace 1 and 2 while the 3
  // stays, giving 453. Were the waiting group held back past Home, the digits would not come out
  // in this order.
  s.term.type("123" + kHome + "45\r");
  EXPECT_EQ(editLine(s.console.screen, s.console.keys), "453");
}

// Ten fields of 8 columns, each number at the start of its field: 1 in column 1, 2 in column 9, 10
// in columns 73 and 74. The blanks after the 10 are missing because the rows are compared trimmed.
const std::string kSoftKeys =
    "1       2       3       4       5       6       7       8       9       10";

TEST(LineEditor, CtrlTSwitchesTheSoftKeyLineAndClearingKeepsIt) {
  Session s(false);
  // A colour set before the editor starts, so that the check of column 1 in row 25 can tell that
  // the soft-key line is drawn in the current colour.
  s.console.screen.setColour(11);
  s.console.screen.printText(kPrompt);
  s.term.type("12" + kCtrlT);
  EXPECT_THROW(editLine(s.console.screen, s.console.keys), std::runtime_error);
  // A reference to the live model: the checks after each later step see the screen as it is then,
  // without fetching it again.
  const ScreenModel& screen = s.console.screen.model();
  EXPECT_EQ(rowTrimmed(screen, 25), kSoftKeys);
  EXPECT_EQ(screen.at(25, 73).code, '1');
  EXPECT_EQ(screen.at(25, 74).code, '0');
  EXPECT_EQ(screen.at(25, 1).fg, 11);
  // Drawing row 25 must not carry the cursor away: it is back after the two typed characters, in
  // column 32 + 2.
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.col, 34);
  EXPECT_EQ(s.term.bells, 0);

  s.console.screen.clearScreen();
  EXPECT_EQ(rowTrimmed(screen, 25), kSoftKeys);

  s.console.screen.printText(kPrompt);
  // This is a new call of the editor, the first having ended by the exception. Ctrl+T turns the
  // line off here, not on again, so its state has to outlast a single call.
  s.term.type(kCtrlT);
  EXPECT_THROW(editLine(s.console.screen, s.console.keys), std::runtime_error);
  EXPECT_EQ(rowTrimmed(screen, 25), "");
  EXPECT_EQ(screen.row, 1);
  // The new call begins with an empty line: the 12 typed in the first call is not carried over,
  // and the cursor stands right after the prompt.
  EXPECT_EQ(screen.col, 32);
  // Clearing again shows that the switch itself is off: a line that was merely blanked in row 25
  // could be drawn anew by the clearing.
  s.console.screen.clearScreen();
  EXPECT_EQ(rowTrimmed(screen, 25), "");
}

TEST(LineEditor, TheCursorShowsWhileWaitingAndIsHiddenAtTheEnd) {
  Session s(false);
  s.console.screen.printText(kPrompt);
  // Nothing has been typed, so the editor stops at its first wait, with the cursor already shown.
  // The same session then serves a second call, in which Enter alone hands back an empty text and
  // hides the cursor.
  EXPECT_THROW(editLine(s.console.screen, s.console.keys), std::runtime_error);
  EXPECT_EQ(s.console.screen.model().cursor, CursorShape::Underline);
  s.term.type("\r");
  EXPECT_EQ(editLine(s.console.screen, s.console.keys), "");
  EXPECT_EQ(s.console.screen.model().cursor, CursorShape::Hidden);
}

}  // namespace
}  // namespace rug
