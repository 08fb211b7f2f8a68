// The console calls of the Windows port, made on the system's console: the standard input
// and output, the control handler, the crash handlers and the timer's resolution.
#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "console/terminal/windows/console_api.hpp"
#include "console/terminal/windows/system/stream_input.hpp"
#include "console/terminal/windows/windows_modes.hpp"
#include "console/terminal/windows/windows_terminal.hpp"

namespace rug {

// Our own names of the mode bits and keys must be the console's.
static_assert(console_mode::kProcessedInput == ENABLE_PROCESSED_INPUT);
static_assert(console_mode::kWindowInput == ENABLE_WINDOW_INPUT);
static_assert(console_mode::kQuickEditMode == ENABLE_QUICK_EDIT_MODE);
static_assert(console_mode::kVirtualTerminalInput == ENABLE_VIRTUAL_TERMINAL_INPUT);
static_assert(console_mode::kVirtualTerminalProcessing == ENABLE_VIRTUAL_TERMINAL_PROCESSING);
static_assert(console_key::kShift == SHIFT_PRESSED && console_key::kEnhanced == ENHANCED_KEY);
static_assert(console_key::kVkCancel == VK_CANCEL && console_key::kVkNumLock == VK_NUMLOCK);

namespace {

// Where the control handler and the crash handlers send what they see, and the event that
// ends a wait for input when a control event comes: the signal flags of this platform.
std::atomic<ConsoleEvents*> gEvents{nullptr};
std::atomic<HANDLE> gWake{nullptr};

BOOL WINAPI onControl(DWORD event) {
  // Loaded once, so the null check and the calls below use the same pointer even if watchEvents
  // changes it meanwhile.
  ConsoleEvents* events = gEvents.load();
  if (events == nullptr) return FALSE;
  // Ctrl+C is a key while the program runs (the input's processing is off): as an event
  // it is handed to the keys, never a stop of its own.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (event == CTRL_C_EVENT) {
      events->ctrlCEvent();
    } else {
      events->breakEvent();
    }
    // Set only after the port has been told, so a wait that this ends finds the break or Ctrl+C
    // already handed over.
    if (HANDLE wake = gWake.load(); wake != nullptr) SetEvent(wake);
    // TRUE ends the handling here; otherwise the system's default handler would end the process.
    return TRUE;
  }
  // The window closes, the user logs off, the system shuts down: the process ends next.
  events->endNow();
  // FALSE passes the event on to the next handler, in the end the default one that ends the
  // process. By then endNow() has returned, so the console is already handed back.
  return FALSE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  if (ConsoleEvents* events = gEvents.load(); events != nullptr) events->endNow();
  // Lets the system's usual crash handling go on, as if this filter had not been there.
  return EXCEPTION_CONTINUE_SEARCH;
}

void onTerminate() {
  if (ConsoleEvents* events = gEvents.load(); events != nullptr) events->endNow();
  // A terminate handler must not return, so the process is ended here once the console is handed
  // back.
  std::abort();
}

// Releases come through as well as presses, told apart by the first field, and a held key may
// arrive as one record with a repeat count above 1.
ConsoleKeyRecord recordOf(const KEY_EVENT_RECORD& key) {
  return {key.bKeyDown != FALSE, key.wRepeatCount, key.wVirtualKeyCode,
          static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState};
}

COORD at(int x, int y) { return COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}; }

class SystemConsole final : public ConsoleApi {
 public:
  // The wake event is auto-reset and starts unset: the wait it ends also clears it, and a control
  // event that comes between two waits stays set and ends the next one at once.
  SystemConsole()
      : in_(GetStdHandle(STD_INPUT_HANDLE)),
        out_(GetStdHandle(STD_OUTPUT_HANDLE)),
        wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    gWake.store(wake_);
  }

  bool inputMode(std::uint32_t& mode) override { return modeOf(in_, mode); }
  bool outputMode(std::uint32_t& mode) override { return modeOf(out_, mode); }
  bool setInputMode(std::uint32_t mode) override { return SetConsoleMode(in_, mode) != FALSE; }
  bool setOutputMode(std::uint32_t mode) override { return SetConsoleMode(out_, mode) != FALSE; }
  std::uint32_t outputCodePage() override { return GetConsoleOutputCP(); }
  void setOutputCodePage(std::uint32_t codePage) override { SetConsoleOutputCP(codePage); }

  bool cursorInfo(std::uint32_t& size, bool& visible) override {
    CONSOLE_CURSOR_INFO info{};
    if (!GetConsoleCursorInfo(out_, &info)) return false;
    size = info.dwSize;
    visible = info.bVisible != FALSE;
    return true;
  }
  void setCursorInfo(std::uint32_t size, bool visible) override {
    const CONSOLE_CURSOR_INFO info{size, visible ? TRUE : FALSE};
    SetConsoleCursorInfo(out_, &info);
  }

  bool bufferState(ConsoleBufferState& state) override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out_, &info)) return false;
    // Both corners are inclusive, as in ConsoleWindow: 80 columns from the left edge are Left 0
    // and Right 79.
    state.window = {info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                    info.srWindow.Bottom};
    state.cursorX = info.dwCursorPosition.X;
    state.cursorY = info.dwCursorPosition.Y;
    return true;
  }
  void setCursorPosition(int x, int y) override { SetConsoleCursorPosition(out_, at(x, y)); }

  bool colourTable(ConsoleColourTable& table) override {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    // The call fails unless the structure's size is filled in beforehand.
    info.cbSize = sizeof info;
    if (!GetConsoleScreenBufferInfoEx(out_, &info)) return false;
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = info.ColorTable[i];
    return true;
  }
  bool setColourTable(const ConsoleColourTable& table) override {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    // The setter takes the whole structure, not just the colours, so the current state is read
    // first and everything but the table goes back with it.
    if (!GetConsoleScreenBufferInfoEx(out_, &info)) return false;
    const SMALL_RECT window = info.srWindow;
    for (std::size_t i = 0; i < table.size(); ++i) info.ColorTable[i] = table[i];
    // The window given back is taken as one cell short on each side it ends on: the
    // same window needs one more. A console without that quirk (wine's) refuses a window
    // beyond its buffer or takes it as given: it is set again as it was.
    ++info.srWindow.Right;
    ++info.srWindow.Bottom;
    const bool set = SetConsoleScreenBufferInfoEx(out_, &info) != FALSE;
    CONSOLE_SCREEN_BUFFER_INFO now{};
    // With a right edge of 79, 80 is sent. If the console then reports 79, the window is unchanged
    // and the work is done; if it reports 80, or refused the call, the second call sends the
    // colours again with 79.
    if (!set || (GetConsoleScreenBufferInfo(out_, &now) &&
                 (now.srWindow.Right != window.Right || now.srWindow.Bottom != window.Bottom))) {
      info.srWindow = window;
      return SetConsoleScreenBufferInfoEx(out_, &info) != FALSE;
    }
    return true;
  }

  bool write(std::string_view bytes, std::size_t& written) override {
    DWORD done = 0;
    const bool ok = WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &done,
                              nullptr) != FALSE;
    // Filled in on failure too, so the caller can tell how much went out.
    written = done;
    return ok;
  }
  void writeCharacters(int x, int y, const char16_t* chars, std::size_t count) override {
    DWORD done = 0;
    // Changes the characters only and leaves the colours of these cells alone; writeAttributes is
    // the reverse. The cast is sound because WCHAR and char16_t are both 16 bits wide on Windows.
    WriteConsoleOutputCharacterW(out_, reinterpret_cast<const WCHAR*>(chars),
                                 static_cast<DWORD>(count), at(x, y), &done);
  }
  void writeAttributes(int x, int y, const std::uint16_t* attributes, std::size_t count) override {
    DWORD done = 0;
    WriteConsoleOutputAttribute(out_, attributes, static_cast<DWORD>(count), at(x, y), &done);
  }
  void writeCells(int x, int y, const ConsoleCell* cells, std::size_t count) override {
    // The buffer is a member so that its memory is reused from one run to the next.
    cells_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      cells_[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].ch);
      cells_[i].Attributes = cells[i].attributes;
    }
    // The region's corners are inclusive, hence the minus one: 5 cells from x = 10 end at column
    // 14. It is no constant because the call writes back the rectangle it really used.
    SMALL_RECT region{static_cast<SHORT>(x), static_cast<SHORT>(y),
                      static_cast<SHORT>(x + static_cast<int>(count) - 1), static_cast<SHORT>(y)};
    WriteConsoleOutputW(out_, cells_.data(), at(static_cast<int>(count), 1), at(0, 0), &region);
  }
  void fillBlanks(int x, int y, std::size_t count, std::uint16_t attributes) override {
    DWORD done = 0;
    // Characters and attributes are filled by separate calls, and both run on into the next row
    // when count goes past the end of this one.
    FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(count), at(x, y), &done);
    FillConsoleOutputAttribute(out_, attributes, static_cast<DWORD>(count), at(x, y), &done);
  }

  bool waitInput(long long ms) override {
    HANDLE handles[2] = {in_, wake_};
    const DWORD limit = ms < 0 ? INFINITE : static_cast<DWORD>(ms);
    // The input handle stays signalled while records are unread, so waiting records end the wait
    // at once. True does not promise a record, since the wake event ends the wait too.
    return WaitForMultipleObjects(2, handles, FALSE, limit) != WAIT_TIMEOUT;
  }
  std::size_t readInput(ConsoleInput* records, std::size_t capacity) override {
    DWORD queued = 0;
    // ReadConsoleInputW blocks on an empty queue, so the queue's length is asked first to keep
    // this call from waiting.
    if (!GetNumberOfConsoleInputEvents(in_, &queued) || queued == 0) return 0;
    INPUT_RECORD got[64];
    DWORD count = 0;
    // Limited by the caller's room, the local array and the queue: with room for 100 and 70
    // queued, 64 are taken and 6 stay for the next call.
    const auto want = static_cast<DWORD>(std::min<std::size_t>({capacity, 64, queued}));
    if (!ReadConsoleInputW(in_, got, want, &count)) return 0;
    for (DWORD i = 0; i < count; ++i) {
      ConsoleInput& record = records[i];
      // Clears what the caller's array held before, so a focus or menu record comes out as Other
      // with an empty key.
      record = {};
      if (got[i].EventType == KEY_EVENT) {
        record.kind = ConsoleInput::Kind::Key;
        record.key = recordOf(got[i].Event.KeyEvent);
      } else if (got[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        record.kind = ConsoleInput::Kind::BufferSize;
      }
    }
    return count;
  }

  void watchEvents(ConsoleEvents* events) override {
    // Stored before the handlers are installed, so that they find their receiver from the first
    // event on.
    gEvents.store(events);
    if (events != nullptr) {
      SetConsoleCtrlHandler(onControl, TRUE);
      SetUnhandledExceptionFilter(onCrash);
      std::set_terminate(onTerminate);
    } else {
      // Only the control handler is removed. The crash and terminate handlers stay installed, but
      // with gEvents null they skip endNow() and go straight on to the usual end.
      SetConsoleCtrlHandler(onControl, FALSE);
    }
  }
  std::unique_ptr<ByteSource> streamInput() override { return std::make_unique<StreamInput>(in_); }
  bool raiseTimerResolution() override { return timeBeginPeriod(1) == TIMERR_NOERROR; }
  // The period must be the same 1 ms that raiseTimerResolution asked for, with one such call for
  // each successful raise.
  void lowerTimerResolution() override { timeEndPeriod(1); }
  long long monotonicMs() override { return windowsMonotonicMs(); }
  void sleepMs(int ms) override { Sleep(static_cast<DWORD>(ms)); }

 private:
  static bool modeOf(HANDLE handle, std::uint32_t& mode) {
    DWORD found = 0;
    // GetConsoleMode fails on a pipe or file, which is how a redirected input or output is
    // recognised; the handle is null when the process has no such stream. On false, mode is left
    // untouched.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &found)) {
      return false;
    }
    mode = found;
    return true;
  }

  HANDLE in_;
  HANDLE out_;
  HANDLE wake_;
  std::vector<CHAR_INFO> cells_;
};

}  // namespace

// Ownership of the new SystemConsole passes to the constructor that takes a console; its handles
// and wake event are ready before that constructor runs.
WindowsTerminal::WindowsTerminal(const WindowsTerminalSettings& settings)
    : WindowsTerminal(std::make_unique<SystemConsole>(), settings) {}

}  // namespace rug
