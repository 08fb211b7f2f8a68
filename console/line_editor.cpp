#include "console/line_editor.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/key_codes.hpp"
#include "core/program_stop.hpp"
#include "core/screen_model.hpp"
#include "console/step_check.hpp"

namespace rug {

namespace {

// Character keys already typed ahead go into the line this many at a time at most.
constexpr std::size_t kKeyGroupLimit = 16;
// Tab stops stand every this many characters, counted from the start of the text.
constexpr std::size_t kTabStop = 8;

// The line being typed.
struct EntryLine {
  Text text;                    // 0 to kEntryLimit characters
  std::size_t cursorIndex = 0;  // 0 to text.size(): where the next character goes
  bool insertMode = false;
};

// What a key does in the editor.
enum class EditKey : std::uint8_t {
  Character,     // goes into the line
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Clear,
  ToggleInsert,
  Tab,
  InsertOff,     // Ctrl+J: only ends insert mode
  SoftKeys,
  Break,
  Beep,
  Nothing,
};

EditKey classifyCharacter(std::uint8_t code, bool keysAreBytes) {
  using namespace key;
  switch (code) {
    case kEnter: return EditKey::Enter;
    // A redirected input ends its lines with a line feed as often as with a return.
    case kLineFeed: return keysAreBytes ? EditKey::Enter : EditKey::InsertOff;
    case kBackspace: return EditKey::Backspace;
    case kTab: return EditKey::Tab;
    case kEsc:
    case kCtrlU: return EditKey::Clear;
    case kCtrlR: return EditKey::ToggleInsert;
    case kCtrlK: return EditKey::Home;
    case kCtrlN: return EditKey::End;
    case kCtrlB: return EditKey::WordLeft;
    case kCtrlF: return EditKey::WordRight;
    case kCtrlE: return EditKey::DeleteToEnd;
    case kCtrlRightBracket: return EditKey::Left;
    case kCtrlBackslash: return EditKey::Right;
    case kCtrlT: return EditKey::SoftKeys;
    case kCtrlC: return EditKey::Break;
    case kCtrlG:
    case kCtrlL:
    case kCtrlCaret:
    case kCtrlUnderscore: return EditKey::Beep;
    case kNull:
    case kSuperscriptTwo: return EditKey::Nothing;
    default: return EditKey::Character;  // the other control codes, 127 and 32-255
  }
}

bool inRange(std::uint8_t code, int low, int high) { return code >= low && code <= high; }

// Up, Down, PgUp, PgDn, Ctrl+Home, Ctrl+PgUp, Ctrl+PgDn, Ctrl+PrtSc, Shift+Tab, Ctrl+2,
// Alt with a letter or a digit, and the function keys with Shift, Ctrl or Alt.
bool beepsInEntry(std::uint8_t code) {
  using namespace extkey;
  switch (code) {
    case kUp:
    case kDown:
    case kPageUp:
    case kPageDown:
    case kCtrlHome:
    case kCtrlPageUp:
    case kCtrlPageDown:
    case kCtrlPrintScreen:
    case kShiftTab:
    case kCtrl2: return true;
    default:
      return inRange(code, kAltQ, kAltP) || inRange(code, kAltA, kAltL) ||
             inRange(code, kAltZ, kAltM) || inRange(code, kAlt1, kAlt0) ||
             inRange(code, kShiftF1, kAltF10) || inRange(code, kShiftF11, kAltF12);
  }
}

EditKey classifyExtended(std::uint8_t code) {
  using namespace extkey;
  switch (code) {
    case kLeft: return EditKey::Left;
    case kRight: return EditKey::Right;
    case kHome: return EditKey::Home;
    case kEnd: return EditKey::End;
    case kCtrlLeft: return EditKey::WordLeft;
    case kCtrlRight: return EditKey::WordRight;
    case kCtrlEnd: return EditKey::DeleteToEnd;
    case kInsert: return EditKey::ToggleInsert;
    case kDelete: return EditKey::Delete;
    default: break;
  }
  // F1 to F12, Alt+- and Alt+=, and every key not named do nothing, silently.
  return beepsInEntry(code) ? EditKey::Beep : EditKey::Nothing;
}

EditKey classify(Key key, bool keysAreBytes) {
  if (key.isCharacter()) return classifyCharacter(key.code, keysAreBytes);
  if (key.isExtended()) return classifyExtended(key.code);
  return EditKey::Nothing;
}

bool endsInsertMode(EditKey kind) {
  switch (kind) {
    case EditKey::Enter:
    case EditKey::Left:
    case EditKey::Right:
    case EditKey::Home:
    case EditKey::End:
    case EditKey::WordLeft:
    case EditKey::WordRight:
    case EditKey::DeleteToEnd:
    case EditKey::Clear:
    case EditKey::InsertOff:
    case EditKey::Break: return true;
    default: return false;
  }
}

bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int rowOf(int place) { return place / kCols + 1; }
int colOf(int place) { return place % kCols + 1; }

// The line on screen. Places count cells from 0 at row 1, column 1, a row being kCols
// cells, so the text simply runs on from row to row.
struct EntryView {
  ScreenOutput& screen;
  KeyInput& keys;
  bool keysAreBytes;
  EntryLine line;
  int redraws = 0;              // rewrites of the line after a change of its text
  int origin = 0;               // place of the text's first character
  bool startsPastEdge = false;  // the prompt ended in column 80
};

int placeOf(const EntryView& v, std::size_t index) { return v.origin + static_cast<int>(index); }

// Scrolls the text window until `place` lies within it; the line moves up with it.
// Everything here is the console's echo, drawn on the screen only: a plain output stream
// gets the settled line once, when the entry ends (finish).
void keepInWindow(EntryView& v, int place) {
  const int excess = rowOf(place) - kWindowBottom;
  if (excess <= 0) return;
  v.screen.scrollWindow(excess);
  v.origin -= excess * kCols;
}

// Puts the screen cursor on the character at cursorIndex. Where that is column 1 right
// after a character in column 80 (or after a prompt that ended there), the cell is
// written as well, with that character or a blank at the end of the text, so that the
// cursor shows where the next character will appear.
void placeCursor(EntryView& v) {
  const std::size_t index = v.line.cursorIndex;
  v.screen.echoEntry(v.line.text, index);
  keepInWindow(v, placeOf(v, index));
  const int place = placeOf(v, index);
  v.screen.echoAt(rowOf(place), colOf(place));
  if (colOf(place) == 1 && (index > 0 || v.startsPastEdge)) {
    const char shown = index < v.line.text.size() ? v.line.text[index] : ' ';
    v.screen.echoAt(rowOf(place), 1, std::string_view(&shown, 1));
    v.screen.echoAt(rowOf(place), 1);
  }
}

// Rewrites the text from `from` to its end, blanks the cells of the `oldLength - size`
// characters it lost, and puts the cursor back.
void redraw(EntryView& v, std::size_t from, std::size_t oldLength) {
  v.screen.hideCursor();
  const Text& text = v.line.text;
  const std::size_t end = std::max(text.size(), oldLength);
  if (from < end) {
    keepInWindow(v, placeOf(v, end - 1));
    const int place = placeOf(v, from);
    Text shown = text.substr(from);
    if (oldLength > text.size()) shown.append(oldLength - text.size(), ' ');
    v.screen.echoAt(rowOf(place), colOf(place), shown);
  }
  ++v.redraws;
  placeCursor(v);
}

// Puts characters in at the cursor as if typed, all of them or, when the line would grow
// beyond its limit, none and a beep.
void putIn(EntryView& v, std::string_view chars) {
  EntryLine& line = v.line;
  const std::size_t oldLength = line.text.size();
  const std::size_t replaced =
      line.insertMode ? 0 : std::min(chars.size(), oldLength - line.cursorIndex);
  if (oldLength + chars.size() - replaced > kEntryLimit) {
    v.screen.ringBell();
    return;
  }
  const std::size_t from = line.cursorIndex;
  line.text.replace(from, replaced, chars);
  line.cursorIndex += chars.size();
  redraw(v, from, oldLength);
}

void eraseAt(EntryView& v, std::size_t index, std::size_t count) {
  const std::size_t oldLength = v.line.text.size();
  v.line.text.erase(index, count);
  redraw(v, index, oldLength);
}

void moveTo(EntryView& v, std::size_t index) {
  v.line.cursorIndex = index;
  placeCursor(v);
}

// The entry ends: the cursor goes out of sight and, where the output is a plain stream
// rather than the screen, the line as it finally stands is sent once (the cells already
// hold it).
void finish(EntryView& v) {
  v.screen.hideCursor();
  v.screen.sendEntry(v.line.text);
}

// Waits for the next key, checking for a break or pause request between two polls.
Key nextKey(EntryView& v) {
  KeyInput& keys = v.keys;
  try {
    for (;;) {
      stepCheck(keys);
      if (keys.keyWaiting()) return keys.takeKey();
      if (keys.inputEnded()) raiseError(kInputPastEnd, kAddrNumberEntry);
      keys.waitForInput(kNoLimit);
    }
  } catch (const ProgramStop&) {
    finish(v);
    throw;
  }
}

bool isCharacterKey(Key key, bool keysAreBytes) {
  return key.isCharacter() && classifyCharacter(key.code, keysAreBytes) == EditKey::Character;
}

// The first character key and those typed ahead right behind it, up to a group's limit.
Text takeGroup(EntryView& v, Key first) {
  Text group(1, static_cast<char>(first.code));
  KeyInput& keys = v.keys;
  while (group.size() < kKeyGroupLimit && keys.keyWaiting() &&
         isCharacterKey(keys.peekKey(), v.keysAreBytes)) {
    group += static_cast<char>(keys.takeKey().code);
  }
  return group;
}

std::size_t previousWordStart(const Text& text, std::size_t i) {
  while (i > 0 && !isWordChar(text[i - 1])) --i;
  while (i > 0 && isWordChar(text[i - 1])) --i;
  return i;
}

std::size_t nextWordStart(const Text& text, std::size_t i) {
  while (i < text.size() && isWordChar(text[i])) ++i;
  while (i < text.size() && !isWordChar(text[i])) ++i;
  return i;
}

// The terminal's suspend key is a character of the line (Ctrl+Z, 26) while it is edited.
struct SuspendKeyTyped {
  explicit SuspendKeyTyped(KeyInput& k) : keys(k) { keys.typeSuspendKey(true); }
  ~SuspendKeyTyped() { keys.typeSuspendKey(false); }
  SuspendKeyTyped(const SuspendKeyTyped&) = delete;
  SuspendKeyTyped& operator=(const SuspendKeyTyped&) = delete;
  KeyInput& keys;
};

// Backspace: the character before the cursor goes, or at the start the one under it.
void backspace(EntryView& v) {
  EntryLine& line = v.line;
  if (line.cursorIndex > 0) {
    --line.cursorIndex;
    eraseAt(v, line.cursorIndex, 1);
  } else if (!line.text.empty()) {
    eraseAt(v, 0, 1);
  }
}

void deleteUnderCursor(EntryView& v) {
  if (v.line.cursorIndex < v.line.text.size()) eraseAt(v, v.line.cursorIndex, 1);
}

void deleteToEnd(EntryView& v) {
  if (v.line.cursorIndex < v.line.text.size()) eraseAt(v, v.line.cursorIndex, Text::npos);
}

void clearLine(EntryView& v) {
  v.line.cursorIndex = 0;
  eraseAt(v, 0, Text::npos);
}

void moveLeft(EntryView& v) {
  if (v.line.cursorIndex > 0) moveTo(v, v.line.cursorIndex - 1);
}

// Right: one character on, or at the end of the text a typed blank.
void moveRight(EntryView& v) {
  if (v.line.cursorIndex < v.line.text.size()) {
    moveTo(v, v.line.cursorIndex + 1);
  } else {
    putIn(v, " ");
  }
}

void putInTab(EntryView& v) { putIn(v, Text(kTabStop - v.line.cursorIndex % kTabStop, ' ')); }

void switchSoftKeys(EntryView& v) {
  v.screen.setSoftKeyLine(!v.screen.model().softKeyLine);
  placeCursor(v);
}

[[noreturn]] void breakEntry(EntryView& v) {
  moveTo(v, v.line.text.size());
  finish(v);
  breakStop();
}

// What a key does to the line, but Enter.
void act(EntryView& v, EditKey kind, Key key) {
  EntryLine& line = v.line;
  switch (kind) {
    case EditKey::Character: putIn(v, takeGroup(v, key)); break;
    case EditKey::Backspace: backspace(v); break;
    case EditKey::Delete: deleteUnderCursor(v); break;
    case EditKey::Left: moveLeft(v); break;
    case EditKey::Right: moveRight(v); break;
    case EditKey::Home: moveTo(v, 0); break;
    case EditKey::End: moveTo(v, line.text.size()); break;
    case EditKey::WordLeft: moveTo(v, previousWordStart(line.text, line.cursorIndex)); break;
    case EditKey::WordRight: moveTo(v, nextWordStart(line.text, line.cursorIndex)); break;
    case EditKey::DeleteToEnd: deleteToEnd(v); break;
    case EditKey::Clear: clearLine(v); break;
    case EditKey::ToggleInsert: line.insertMode = !line.insertMode; break;
    case EditKey::Tab: putInTab(v); break;
    case EditKey::SoftKeys: switchSoftKeys(v); break;
    case EditKey::Break: breakEntry(v);
    case EditKey::Beep: v.screen.ringBell(); break;
    case EditKey::Enter:
    case EditKey::InsertOff:
    case EditKey::Nothing: break;
  }
}

}  // namespace

EditedLine editLineCounted(ScreenOutput& screen, KeyInput& keys) {
  const SuspendKeyTyped suspendKeyTyped(keys);
  const ScreenModel& model = screen.model();
  EntryView v{screen, keys, keys.keysAreBytes(), {}, 0, 0, false};
  v.origin = (model.row - 1) * kCols + (model.col - 1);
  v.startsPastEdge = model.col > kCols;
  placeCursor(v);
  for (;;) {
    screen.showCursor(v.line.insertMode);
    const Key key = nextKey(v);
    const EditKey kind = classify(key, v.keysAreBytes);
    if (endsInsertMode(kind)) v.line.insertMode = false;
    if (kind == EditKey::Enter) {
      finish(v);
      return {v.line.text, v.redraws};
    }
    act(v, kind, key);
  }
}

Text editLine(ScreenOutput& screen, KeyInput& keys) { return editLineCounted(screen, keys).text; }

}  // namespace rug
