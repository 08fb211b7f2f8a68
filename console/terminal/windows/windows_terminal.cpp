#include "console/terminal/windows/windows_terminal.hpp"
#include "console/terminal/windows/wait_span.hpp"

#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <iterator>

#include "core/program_stop.hpp"
#include "console/terminal/colour_map.hpp"
#include "console/terminal/frame_present.hpp"
#include "console/terminal/cp437.hpp"
#include "console/terminal/pass_text.hpp"

namespace rug {

// Our own names of the mode bits must be the console's.
static_assert(console_mode::kProcessedInput == ENABLE_PROCESSED_INPUT);
static_assert(console_mode::kWindowInput == ENABLE_WINDOW_INPUT);
static_assert(console_mode::kQuickEditMode == ENABLE_QUICK_EDIT_MODE);
static_assert(console_mode::kVirtualTerminalInput == ENABLE_VIRTUAL_TERMINAL_INPUT);
static_assert(console_mode::kVirtualTerminalProcessing == ENABLE_VIRTUAL_TERMINAL_PROCESSING);
static_assert(console_key::kShift == SHIFT_PRESSED && console_key::kEnhanced == ENHANCED_KEY);
static_assert(console_key::kVkCancel == VK_CANCEL && console_key::kVkNumLock == VK_NUMLOCK);

namespace {

// What a control event or a crash needs to hand the console back, copied from the lists
// each time a setting is added to them. The control handler runs on a thread of its own.
struct HandBack {
  volatile LONG active = 0;
  volatile LONG done = 0;
  volatile LONG interrupted = 0;  // the break request from a control event
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  HANDLE wake = nullptr;
  std::array<SavedSetting, 4> saved{};  // newest first
  std::size_t savedCount = 0;
  char reset[160] = {};  // the terminal sequences' modes undone
  std::size_t resetLength = 0;
};
HandBack gHandBack;

void apply(const SavedSetting& s, HANDLE in, HANDLE out) {
  switch (s.setting) {
    case ConsoleSetting::InputMode: SetConsoleMode(in, s.value); break;
    case ConsoleSetting::OutputMode: SetConsoleMode(out, s.value); break;
    case ConsoleSetting::OutputCodePage: SetConsoleOutputCP(s.value); break;
    case ConsoleSetting::Cursor: {
      const CONSOLE_CURSOR_INFO info{cursorSize(s.value), cursorVisible(s.value) ? TRUE : FALSE};
      SetConsoleCursorInfo(out, &info);
      break;
    }
  }
}

// From a control event or a crash: one hand-back, whoever comes first.
void handBackNow() {
  if (!gHandBack.active || InterlockedExchange(&gHandBack.done, 1) != 0) return;
  DWORD written = 0;
  if (gHandBack.resetLength > 0) {
    WriteFile(gHandBack.out, gHandBack.reset, static_cast<DWORD>(gHandBack.resetLength), &written,
              nullptr);
  }
  for (std::size_t i = 0; i < gHandBack.savedCount; ++i) {
    apply(gHandBack.saved[i], gHandBack.in, gHandBack.out);
  }
}

BOOL WINAPI onControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // Ctrl+C is a key while the program runs: as an event it came from outside (or from a
    // console that sends it anyway), as Ctrl+Break does, and asks for the break.
    InterlockedExchange(&gHandBack.interrupted, 1);
    if (gHandBack.wake != nullptr) SetEvent(gHandBack.wake);
    return TRUE;
  }
  // The window closes, the user logs off, the system shuts down: the process ends next.
  handBackNow();
  return FALSE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  handBackNow();
  return EXCEPTION_CONTINUE_SEARCH;
}

void onTerminate() {
  handBackNow();
  std::abort();
}

bool isConsole(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

ConsoleKeyRecord recordOf(const KEY_EVENT_RECORD& key) {
  return {key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode,
          static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState};
}

// Without terminal sequences: the model's cells straight into the console's window, in the
// sixteen console colours, whose numbers are the screen's own. `window` is the console's
// window, whose top left is the screen's.
void drawCells(HANDLE out, const SMALL_RECT& window, const ScreenModel& model) {
  const int rows = std::min(kRows, window.Bottom - window.Top + 1);
  const int cols = std::min(kCols, window.Right - window.Left + 1);
  if (rows <= 0 || cols <= 0) return;
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(rows * cols));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = model.at(r + 1, c + 1);
      CHAR_INFO& to = cells[static_cast<std::size_t>(r * cols + c)];
      to.Char.UnicodeChar = static_cast<WCHAR>(kCp437Glyphs[cell.code]);
      to.Attributes = static_cast<WORD>((cell.fg & 0x0F) | ((cell.bg & 0x0F) << 4));
    }
  }
  SMALL_RECT region{window.Left, window.Top, static_cast<SHORT>(window.Left + cols - 1),
                    static_cast<SHORT>(window.Top + rows - 1)};
  WriteConsoleOutputW(out, cells.data(), COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)},
                      COORD{0, 0}, &region);
}

void placeCursor(HANDLE out, const SMALL_RECT& window, const ScreenModel& model) {
  const int col = std::min(model.col, kCols);
  SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(window.Left + col - 1),
                                       static_cast<SHORT>(window.Top + model.row - 1)});
  // The underline as the console's usual quarter of a cell, insert mode as half of it.
  const CONSOLE_CURSOR_INFO cursor{model.cursor == CursorShape::HalfBlock ? 50u : 25u,
                                   model.cursor != CursorShape::Hidden ? TRUE : FALSE};
  SetConsoleCursorInfo(out, &cursor);
}

}  // namespace

WindowsTerminal::WindowsTerminal(const WindowsTerminalSettings& settings)
    : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  gHandBack.in = in_;
  gHandBack.out = out_;
  gHandBack.wake = wake_;
  gHandBack.active = 1;
  // The handlers first, so that no end can find a setting changed without its undo.
  SetConsoleCtrlHandler(onControl, TRUE);
  SetUnhandledExceptionFilter(onCrash);
  std::set_terminate(onTerminate);
  takeConsole(settings);
  if (!inConsole_) stream_ = std::make_unique<StreamInput>(in_);
  // The system's timer ticks every 15.6 ms unless asked for more: the title's colours and
  // the live counter wait for the next hundredth of a second.
  timerRaised_ = interactive() && timeBeginPeriod(1) == TIMERR_NOERROR;
  out_bytes_.reserve(8192);
}

WindowsTerminal::~WindowsTerminal() {
  if (!restored_) restore(ScreenModel{});
}

void WindowsTerminal::change(ConsoleSetting setting, std::uint32_t found) {
  settings_.record(setting, found);
  const std::vector<SavedSetting> undo = settings_.undoOrder();
  gHandBack.savedCount = std::min(undo.size(), gHandBack.saved.size());
  std::copy_n(undo.begin(), gHandBack.savedCount, gHandBack.saved.begin());
}

void WindowsTerminal::takeConsole(const WindowsTerminalSettings& settings) {
  DWORD inMode = 0;
  DWORD outMode = 0;
  inConsole_ = isConsole(in_, inMode);
  outConsole_ = isConsole(out_, outMode);
  if (inConsole_) {
    change(ConsoleSetting::InputMode, inMode);
    SetConsoleMode(in_, programInputMode(inMode));
  }
  if (!outConsole_) return;
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(out_, &cursor)) {
    change(ConsoleSetting::Cursor, packCursor(cursor.dwSize, cursor.bVisible != FALSE));
  }
  change(ConsoleSetting::OutputMode, outMode);
  sequences_ = SetConsoleMode(out_, programOutputMode(outMode)) != FALSE && sequencesProcessed();
  if (!sequences_) SetConsoleMode(out_, outMode);
  change(ConsoleSetting::OutputCodePage, GetConsoleOutputCP());
  SetConsoleOutputCP(console_mode::kUtf8CodePage);
  RendererOptions options;
  // A console that takes terminal sequences takes 24-bit colours too.
  options.depth = depthFromSettings({}, settings.noColor).value_or(ColourDepth::TrueColour);
  options.modes = &modes_;  // each mode recorded as the renderer sets it
  renderer_ = Renderer(options);
  refreshSize();
}

// Some consoles take the mode bit and still print the sequences as text: a sequence that
// changes nothing on screen (the attributes reset, before anything is drawn) must leave
// the cursor where it was. Where it moved, its cells are blanked again.
bool WindowsTerminal::sequencesProcessed() {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  CONSOLE_SCREEN_BUFFER_INFO after{};
  static constexpr char kProbe[] = "\x1b[0m";
  DWORD written = 0;
  if (!GetConsoleScreenBufferInfo(out_, &before) ||
      !WriteFile(out_, kProbe, sizeof kProbe - 1, &written, nullptr) ||
      !GetConsoleScreenBufferInfo(out_, &after)) {
    return false;
  }
  if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
      after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
    return true;
  }
  SetConsoleCursorPosition(out_, before.dwCursorPosition);
  WriteFile(out_, "    ", sizeof kProbe - 1, &written, nullptr);
  SetConsoleCursorPosition(out_, before.dwCursorPosition);
  return false;
}

void WindowsTerminal::refreshSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out_, &info)) return;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows > 0 && cols > 0) renderer_.setSize(rows, cols);
}

void WindowsTerminal::writeAll(std::string_view bytes) {
  if (outputLost_) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!WriteFile(out_, bytes.data(), chunk, &written, nullptr) || written == 0) {
      // The reader has gone (a closed pipe, a full disk): end quietly.
      outputLost_ = true;
      throw ProgramStop{StopKind::TerminalLost, 0, {}};
    }
    bytes.remove_prefix(written);
  }
}

void WindowsTerminal::present(const ScreenModel& model, std::string_view text, int bells,
                              bool passEnd) {
  if (outputLost_) return;
  if (!outConsole_) {
    // A byte stream: the printed text, without a copy per pass of a loop that repeats.
    if (passAddsText(lastPass_, text, passEnd)) writeAll(text);
    return;
  }
  if (sequences_) {
    const auto rendered = [this](bool added) {
      if (!added) return;
      const std::string reset = modes_.undoSequence();
      gHandBack.resetLength = std::min(reset.size(), sizeof gHandBack.reset);
      std::copy_n(reset.begin(), gHandBack.resetLength, gHandBack.reset);
    };
    presentFrame(renderer_, model, modes_, bells, out_bytes_, rendered,
                 [this](const std::string& bytes) { writeAll(bytes); });
    return;
  }
  // The revision goes up with every change of a cell, of the cursor's shape and of its place
  // while it shows, and a new window size forgets the revision drawn: an unchanged model
  // needs no call to the console.
  if (model.revision != drawn_) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out_, &info)) {
      drawCells(out_, info.srWindow, model);
      placeCursor(out_, info.srWindow, model);
    }
    drawn_ = model.revision;
  }
  out_bytes_.assign(static_cast<std::size_t>(std::max(bells, 0)), '\a');
  if (!out_bytes_.empty()) writeAll(out_bytes_);
}

bool WindowsTerminal::waitForRecords(WaitNs timeout) {
  if (timeout == 0) return true;
  HANDLE handles[2] = {in_, wake_};
  return WaitForMultipleObjects(2, handles, FALSE, waitMilliseconds(timeout)) != WAIT_TIMEOUT;
}

bool WindowsTerminal::readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) {
  if (!inConsole_) return streamKeys_.readKeys(*stream_, out, room, timeout);
  if (room == 0 || !waitForRecords(timeout)) return false;
  INPUT_RECORD records[64];
  std::size_t taken = 0;
  while (taken < room) {
    DWORD queued = 0;
    if (!GetNumberOfConsoleInputEvents(in_, &queued) || queued == 0) break;
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>({std::size(records), room - taken, queued}));
    if (!ReadConsoleInputW(in_, records, want, &got) || got == 0) break;
    taken += got;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == KEY_EVENT) {
        keys_.translate(recordOf(record.Event.KeyEvent), out);
      } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT && outConsole_) {
        refreshSize();
        renderer_.invalidate();
        drawn_ = ~std::uint64_t{0};
      }
    }
  }
  return false;
}

// The translator holds at most the first half of a character, which alone is no key.
void WindowsTerminal::dropHeldKeys() { streamKeys_.dropHeldKeys(); }

bool WindowsTerminal::takeInterrupt() { return InterlockedExchange(&gHandBack.interrupted, 0) != 0; }

long long WindowsTerminal::monotonicMs() { return windowsMonotonicMs(); }

void WindowsTerminal::sleepMs(int ms) { Sleep(static_cast<DWORD>(ms > 0 ? ms : 0)); }

void WindowsTerminal::restore(const ScreenModel& model) {
  if (restored_) return;
  restored_ = true;
  if (outConsole_ && !outputLost_) {
    try {
      if (sequences_) {
        writeAll(renderer_.finalDrawing(model) + modes_.undoSequence());
      } else {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(out_, &info)) placeCursor(out_, info.srWindow, model);
      }
    } catch (const ProgramStop&) {
    }
  }
  // The settings as found, newest first; the handlers then have nothing left to do.
  InterlockedExchange(&gHandBack.done, 1);
  for (const SavedSetting& s : settings_.undoOrder()) apply(s, in_, out_);
  if (timerRaised_) timeEndPeriod(1);
  gHandBack.active = 0;
  SetConsoleCtrlHandler(onControl, FALSE);
}

}  // namespace rug
