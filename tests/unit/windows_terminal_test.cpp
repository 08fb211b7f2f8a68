// The Windows console's port driven against a fake console, on both of its paths: a console
// that processes terminal sequences (Windows 10 and later) and one that shows them as text
// (wine's). The start, the frames, resizes with a record and without, a window too small,
// the keys, the end and the fatal end: what reaches the console, and that every setting
// and mode is handed back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/windows/windows_terminal.hpp"
#include "core/screen_model.hpp"
#include "key_events.hpp"
#include "windows_fake_console.hpp"

namespace rug {
namespace {

using testing::FakeConsole;
using testing::FakeConsoleCalls;
namespace ck = console_key;

// The summary's rows of the live counter, as the program draws them.
void drawLive(ScreenModel& model, std::string_view amount) {
  moveCursor(model, 1, 1);
  setColour(model, 10);
  printText(model, "Data: 01/01/2027 - Ora: 18:00:00");
  moveCursor(model, 2, 1);
  printText(model, "Ora stai guadagnando Euro ");
  printText(model, amount);
}

struct Port {
  explicit Port(bool sequences, const WindowsTerminalSettings& settings = {}) {
    auto owned = std::make_unique<FakeConsole>(sequences);
    console = owned.get();
    // What stood on the console before the program: a prompt, the cursor after it.
    console->put(0, 3, "C:\\> rugandor");
    console->cursorX = 13;
    console->cursorY = 3;
    terminal = std::make_unique<WindowsTerminal>(std::move(owned), settings);
  }
  void present(int bells = 0) { terminal->present(model, {}, bells, true); }
  // The first clearing and the live counter's rows, drawn.
  void startLive() {
    clearScreen(model);
    drawLive(model, "0.01");
    present();
  }
  std::vector<KeyEvent> keys() {
    std::vector<KeyEvent> events;
    terminal->readKeys(events, 64, 0);
    return events;
  }
  FakeConsole* console = nullptr;
  std::unique_ptr<WindowsTerminal> terminal;
  ScreenModel model;
};

void expectHandedBack(const FakeConsole& c) {
  EXPECT_EQ(c.inMode, FakeConsole::kFoundInput);
  EXPECT_EQ(c.outMode, FakeConsole::kFoundOutput);
  EXPECT_EQ(c.codePage, FakeConsole::kFoundCodePage);
  EXPECT_EQ(c.cursorSize, 25u);
  EXPECT_TRUE(c.cursorVisible);
  EXPECT_EQ(c.colours, FakeConsole::kConsolePalette);
  EXPECT_FALSE(c.vtCursorHidden);
  EXPECT_FALSE(c.vtSyncOutput);
  EXPECT_EQ(c.vtCursorStyle, 0);
  EXPECT_TRUE(c.vtDefaultPen);
  EXPECT_EQ(c.unknownSequences, 0);
  EXPECT_FALSE(c.timerRaised);
  EXPECT_EQ(c.events, nullptr);
}

class BothPaths : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(WindowsTerminal, BothPaths, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Sequences" : "Cells"; });

TEST_P(BothPaths, NothingChangesOnScreenBeforeTheFirstClearing) {
  Port p(GetParam());
  EXPECT_TRUE(p.terminal->interactive());
  EXPECT_EQ(p.console->calls.writes + p.console->calls.cells + p.console->calls.characters, 0);
  EXPECT_EQ(p.console->colours, FakeConsole::kConsolePalette);
  EXPECT_EQ(p.console->outMode, FakeConsole::kFoundOutput);
  EXPECT_EQ(p.console->windowText(3).substr(0, 13), "C:\\> rugandor");
  // Keys come as records, Ctrl+C among them; the window's size as records too.
  EXPECT_EQ(p.console->inMode & (console_mode::kProcessedInput | console_mode::kLineInput |
                                 console_mode::kEchoInput),
            0u);
  EXPECT_NE(p.console->inMode & console_mode::kWindowInput, 0u);
  p.terminal->restore(p.model);
  expectHandedBack(*p.console);
}

TEST_P(BothPaths, TheScreenInThePcColoursThenOnlyWhatChanged) {
  Port p(GetParam());
  p.startLive();
  const FakeConsole& c = *p.console;
  EXPECT_EQ(c.windowText(0).substr(0, 32), "Data: 01/01/2027 - Ora: 18:00:00");
  EXPECT_EQ(c.windowText(2), std::string(80, ' '));  // the prompt's row cleared
  EXPECT_EQ(c.windowText(3), std::string(80, ' '));
  EXPECT_EQ(c.shownRgb(0, 0), 0x55FF55u) << "light green as the PC has it";
  EXPECT_FALSE(GetParam() ? !c.vtCursorHidden : c.cursorVisible) << "the cursor hidden";
  EXPECT_EQ(c.unknownSequences, 0);
  if (GetParam()) {
    EXPECT_EQ(c.colours, FakeConsole::kConsolePalette) << "sequences carry their colours";
    EXPECT_EQ(c.codePage, console_mode::kUtf8CodePage);
  } else {
    EXPECT_EQ(c.colours, pcColourTable());
  }

  // One hundredth later: the last digit.
  const FakeConsoleCalls before = c.calls;
  drawLive(p.model, "0.02");
  p.present();
  EXPECT_EQ(c.windowText(1).substr(0, 30), "Ora stai guadagnando Euro 0.02");
  if (GetParam()) {
    EXPECT_EQ(c.calls.writes, before.writes + 1);
    EXPECT_EQ(c.written.substr(before.bytes), "\b2") << "only the digit, one back";
  } else {
    EXPECT_EQ(c.calls.characters, before.characters + 1) << "the characters alone";
    EXPECT_EQ(c.calls.cells + c.calls.attributes, before.cells + before.attributes);
    EXPECT_EQ(c.calls.cellsWritten, before.cellsWritten + 1);
    EXPECT_EQ(c.calls.writes, before.writes);
  }
  // Nothing changed: nothing sent.
  const FakeConsoleCalls same = c.calls;
  drawLive(p.model, "0.02");
  p.present();
  EXPECT_EQ(c.calls.writes + c.calls.characters + c.calls.cells + c.calls.attributes,
            same.writes + same.characters + same.cells + same.attributes);
  p.present(2);
  EXPECT_EQ(c.bells, 2);
}

TEST(WindowsTerminal, TheSequencesColoursAsTheSettingsSay) {
  struct Case {
    WindowsTerminalSettings settings;
    std::uint32_t shown;  // light green
  };
  const std::uint32_t palette = 0x01000000u;  // the fake's mark of a 256-colour index
  const Case cases[] = {
      {{}, 0x55FF55},
      {{.noColor = {}, .colorterm = {}, .term = "xterm-256color"}, palette | 83},
      {{.noColor = {}, .colorterm = "truecolor", .term = "xterm-256color"}, 0x55FF55},
  };
  for (const Case& c : cases) {
    Port p(true, c.settings);
    p.startLive();
    EXPECT_EQ(p.console->shownRgb(0, 0), c.shown) << c.settings.term;
    EXPECT_EQ(p.console->unknownSequences, 0);
  }
}

TEST(WindowsTerminal, EachCellRunWithTheSmallestWrite) {
  Port p(false);
  p.startLive();
  struct Case {
    const char* what;
    int colour;
    std::string_view amount;
    int characters, attributes, cells;
  };
  const Case cases[] = {
      {"characters alone", 10, "0.09", 1, 0, 0},
      {"colours alone", 12, "0.09", 0, 1, 0},
      {"both", 14, "7.77", 0, 0, 1},
  };
  for (const Case& k : cases) {
    const FakeConsoleCalls before = p.console->calls;
    moveCursor(p.model, 2, 27);
    setColour(p.model, k.colour);
    printText(p.model, k.amount);
    p.present();
    const FakeConsoleCalls& now = p.console->calls;
    EXPECT_EQ(now.characters - before.characters, k.characters) << k.what;
    EXPECT_EQ(now.attributes - before.attributes, k.attributes) << k.what;
    EXPECT_EQ(now.cells - before.cells, k.cells) << k.what;
    EXPECT_EQ(p.console->windowText(1).substr(26, 4), k.amount) << k.what;
    EXPECT_EQ(p.console->cell(26, 1).attributes, k.colour) << k.what;
  }
}

TEST_P(BothPaths, TheInsertCursorIsHalfACellTheOtherAQuarter) {
  Port p(GetParam());
  clearScreen(p.model);
  moveCursor(p.model, 3, 10);
  showCursor(p.model, true);
  p.present();
  EXPECT_EQ(p.console->cursorSize, 50u);
  EXPECT_TRUE(p.console->cursorVisible);
  EXPECT_EQ(p.console->cursorX, 9);
  EXPECT_EQ(p.console->cursorY, 2);
  EXPECT_FALSE(p.console->vtCursorHidden);
  showCursor(p.model, false);
  p.present();
  EXPECT_EQ(p.console->cursorSize, 25u);
  EXPECT_EQ(p.console->vtCursorStyle, 0) << "no shape by sequence: the console's own";
  hideCursor(p.model);
  p.present();
  EXPECT_FALSE(GetParam() ? !p.console->vtCursorHidden : p.console->cursorVisible);
}

TEST_P(BothPaths, ASmallWindowShowsTheNoticeAndTheScreenComesBack) {
  for (const bool record : {true, false}) {
    Port p(GetParam());
    p.startLive();
    p.console->resize(60, 25, record);
    p.keys();
    if (!record) p.console->nowMs += WindowsTerminal::kWindowLookMs;  // the next look
    p.present();
    const std::string notice = p.console->windowText(0, 60) + p.console->windowText(1, 60);
    EXPECT_NE(notice.find("troppo piccolo"), std::string::npos) << notice;
    EXPECT_EQ(p.console->windowText(2, 60), std::string(60, ' '));
    p.console->resize(80, 25, record);
    p.keys();
    if (!record) p.console->nowMs += WindowsTerminal::kWindowLookMs;
    p.present();
    EXPECT_EQ(p.console->windowText(0).substr(0, 32), "Data: 01/01/2027 - Ora: 18:00:00")
        << "record " << record;
    EXPECT_EQ(p.console->windowText(1).substr(0, 30), "Ora stai guadagnando Euro 0.01");
    // 24 rows are enough: row 25 is left out.
    p.console->resize(80, 24, record);
    p.keys();
    if (!record) p.console->nowMs += WindowsTerminal::kWindowLookMs;
    drawLive(p.model, "0.02");
    p.present();
    EXPECT_EQ(p.console->windowText(1).substr(0, 30), "Ora stai guadagnando Euro 0.02");
    p.terminal->restore(p.model);
    expectHandedBack(*p.console);
  }
}

TEST(WindowsTerminal, AWindowScrolledBackLeavesTheScreenWhereItIs) {
  Port p(false);
  p.startLive();
  const FakeConsoleCalls before = p.console->calls;
  p.console->window.top += 10;  // the user looks at the lines below
  p.console->window.bottom += 10;
  drawLive(p.model, "0.02");
  p.present();
  EXPECT_EQ(p.console->calls.fills, before.fills) << "no drawing of the whole screen";
  EXPECT_EQ(p.console->calls.cellsWritten, before.cellsWritten + 1);
  EXPECT_EQ(p.console->cell(29, 1).ch, u'2') << "the digit where the screen stands";
}

TEST_P(BothPaths, TheEndLeavesTheScreenAndHandsEverythingBack) {
  Port p(GetParam());
  p.startLive();
  moveCursor(p.model, 5, 1);
  p.terminal->restore(p.model);
  expectHandedBack(*p.console);
  EXPECT_EQ(p.console->windowText(1).substr(0, 30), "Ora stai guadagnando Euro 0.01");
  EXPECT_EQ(p.console->cursorX, 0);
  EXPECT_EQ(p.console->cursorY, 4);
  const std::size_t bytes = p.console->calls.bytes;
  p.terminal->restore(p.model);
  EXPECT_EQ(p.console->calls.bytes, bytes) << "a second restore does nothing";
}

TEST_P(BothPaths, AFatalEndFromAnotherThreadHandsBackOnce) {
  Port p(GetParam());
  p.startLive();
  ASSERT_NE(p.console->events, nullptr);
  // The crash handler or the window's closing, on a thread of its own.
  std::thread handler([&p] { p.console->events->endNow(); });
  handler.join();
  EXPECT_EQ(p.console->inMode, FakeConsole::kFoundInput);
  EXPECT_EQ(p.console->outMode, FakeConsole::kFoundOutput);
  EXPECT_EQ(p.console->codePage, FakeConsole::kFoundCodePage);
  EXPECT_EQ(p.console->colours, FakeConsole::kConsolePalette);
  EXPECT_TRUE(p.console->cursorVisible);
  EXPECT_FALSE(p.console->vtCursorHidden);
  EXPECT_TRUE(p.console->vtDefaultPen);
  // The main thread's end, after it, leaves the console alone.
  p.console->inMode = 0x1234;
  p.terminal->restore(p.model);
  EXPECT_EQ(p.console->inMode, 0x1234u);
}

TEST(WindowsTerminal, ACloseDuringTheEndWaitsForItAndChangesNothing) {
  FakeConsole console(false);
  HandBackBoard board;
  board.publish({{}, {{ConsoleSetting::InputMode, 5}}, {}});
  ASSERT_TRUE(board.claim());  // the main thread's end has begun
  std::atomic<bool> ended{false};
  std::atomic<bool> returnedFirst{false};
  std::thread handler([&] {
    board.handBackNow(console);
    returnedFirst = !ended.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ended = true;
  board.finish();
  handler.join();
  EXPECT_FALSE(returnedFirst) << "the process would end in the middle of the end";
  EXPECT_NE(console.inMode, 5u);
}

TEST(WindowsTerminal, CtrlCIsAKeyAndOneCtrlBreakOneBreak) {
  using testing::B;
  using testing::C;
  Port p(false);
  p.console->key('C', 3, ck::kLeftCtrl);
  EXPECT_EQ(p.keys(), std::vector<KeyEvent>{C(3)});
  EXPECT_FALSE(p.terminal->takeInterrupt());
  // A console that sends Ctrl+C as its event (wine's terminal console): the same key, and
  // once where the record comes too.
  p.console->nowMs += 2000;
  p.console->events->ctrlCEvent();
  EXPECT_EQ(p.keys(), std::vector<KeyEvent>{C(3)});
  p.console->key('C', 3, ck::kLeftCtrl);
  EXPECT_TRUE(p.keys().empty());
  EXPECT_FALSE(p.terminal->takeInterrupt());
  p.console->nowMs += 2000;

  // One press as a control event and as a record, in either order: one break.
  p.console->events->breakEvent();
  p.console->key(ck::kVkCancel, 0, ck::kLeftCtrl);
  EXPECT_TRUE(p.keys().empty());
  EXPECT_TRUE(p.terminal->takeInterrupt());
  p.console->nowMs += 2000;
  p.console->key(ck::kVkCancel, 0, ck::kLeftCtrl);
  EXPECT_EQ(p.keys(), std::vector<KeyEvent>{B()});
  p.console->events->breakEvent();
  EXPECT_FALSE(p.terminal->takeInterrupt());
  // Presses seconds apart, each of one kind only: each a break.
  p.console->nowMs += 2000;
  p.console->events->breakEvent();
  EXPECT_TRUE(p.terminal->takeInterrupt());
  p.console->nowMs += 2000;
  p.console->events->breakEvent();
  EXPECT_TRUE(p.terminal->takeInterrupt());
  p.console->nowMs += 2000;
  p.console->key(ck::kVkCancel, 0, ck::kLeftCtrl);
  p.console->nowMs += 2000;
  p.console->key(ck::kVkCancel, 0, ck::kLeftCtrl);
  EXPECT_EQ(p.keys(), (std::vector<KeyEvent>{B(), B()}));
}

TEST(WindowsTerminal, ControlPairingTakesTheTwoHalvesOfOnePress) {
  ControlPairing pairing;
  EXPECT_TRUE(pairing.fromKey(0));
  EXPECT_FALSE(pairing.fromEvent(ControlPairing::kPairMs));  // its pair
  EXPECT_TRUE(pairing.fromEvent(ControlPairing::kPairMs + 1));  // a new press
  EXPECT_TRUE(pairing.fromEvent(ControlPairing::kPairMs + 2));  // of the same kind: a press
  EXPECT_FALSE(pairing.fromKey(ControlPairing::kPairMs + 3));
  EXPECT_TRUE(pairing.fromKey(3 * ControlPairing::kPairMs));
  EXPECT_TRUE(pairing.fromEvent(5 * ControlPairing::kPairMs));  // too late to be its pair
}

TEST(WindowsTerminal, ARedirectedOutputGetsTheTextAndNoConsoleCall) {
  auto owned = std::make_unique<FakeConsole>(true);
  FakeConsole& c = *owned;
  c.outputIsConsole = false;
  WindowsTerminal terminal(std::move(owned), WindowsTerminalSettings{});
  EXPECT_FALSE(terminal.interactive());
  EXPECT_TRUE(terminal.wantsText());
  ScreenModel model;
  terminal.present(model, "Ora\r\n", 0, true);
  terminal.present(model, "Ora\r\n", 0, true);  // the same pass again
  EXPECT_EQ(c.written, "Ora\r\n");
  EXPECT_EQ(c.calls.cells + c.calls.characters + c.calls.cursorInfos, 0);
  terminal.restore(model);
  EXPECT_EQ(c.inMode, FakeConsole::kFoundInput);
}

}  // namespace
}  // namespace rug
