// The Windows console as the port calls it: the few console calls it makes, on the standard
// input and output, in plain types. The system's calls implement it on Windows; the tests'
// fake console implements it anywhere, so that the port is driven and checked on every system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/terminal/byte_input.hpp"
#include "console/terminal/windows/windows_keys.hpp"

namespace rug {

// The part of the screen buffer the window shows, in buffer cells, both corners included.
struct ConsoleWindow {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  int rows() const { return bottom - top + 1; }
  int cols() const { return right - left + 1; }
  friend bool operator==(const ConsoleWindow&, const ConsoleWindow&) = default;
};

struct ConsoleBufferState {
  ConsoleWindow window;
  int cursorX = 0;  // in buffer cells
  int cursorY = 0;
};

// One cell of the buffer: a UTF-16 character and the attributes, whose low four bits are
// the foreground's colour number and the next four the background's.
struct ConsoleCell {
  char16_t ch = u' ';
  std::uint16_t attributes = 7;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// The console's sixteen colours, as 0x00BBGGRR values, by colour number.
using ConsoleColourTable = std::array<std::uint32_t, 16>;

// An input record: a key, a change of the buffer's size, or anything else (focus, menu).
struct ConsoleInput {
  enum class Kind : std::uint8_t { Key, BufferSize, Other };
  Kind kind = Kind::Other;
  ConsoleKeyRecord key;
};

// What the console's control handler (a thread of the system's) and the crash handlers
// reach in the port.
class ConsoleEvents {
 public:
  // Ctrl+Break.
  virtual void breakEvent() = 0;
  // Ctrl+C as an event: from a console that sends it though the input's processing is
  // off (wine's terminal console), or from another program.
  virtual void ctrlCEvent() = 0;
  // The window closes, the user logs off, the system shuts down, the program crashes: the
  // process ends next, so the console is handed back now.
  virtual void endNow() = 0;

 protected:
  ~ConsoleEvents() = default;
};

class ConsoleApi {
 public:
  virtual ~ConsoleApi() = default;

  // Whether the standard input (output) is a console, and its mode; false for a pipe or file.
  virtual bool inputMode(std::uint32_t& mode) = 0;
  virtual bool outputMode(std::uint32_t& mode) = 0;
  virtual bool setInputMode(std::uint32_t mode) = 0;
  virtual bool setOutputMode(std::uint32_t mode) = 0;
  virtual std::uint32_t outputCodePage() = 0;
  virtual void setOutputCodePage(std::uint32_t codePage) = 0;
  // The cursor's size (1-100, the part of the cell it fills from below) and visibility.
  virtual bool cursorInfo(std::uint32_t& size, bool& visible) = 0;
  virtual void setCursorInfo(std::uint32_t size, bool visible) = 0;
  virtual bool bufferState(ConsoleBufferState& state) = 0;
  virtual void setCursorPosition(int x, int y) = 0;
  // The sixteen colours; setting them keeps the window as it is.
  virtual bool colourTable(ConsoleColourTable& table) = 0;
  virtual bool setColourTable(const ConsoleColourTable& table) = 0;

  // Bytes through the output as a file (terminal sequences, bells, a redirected output's
  // text); false when they could not be written.
  virtual bool write(std::string_view bytes, std::size_t& written) = 0;
  // One row's run of cells at buffer cell (x, y): the characters alone, the attributes
  // alone, or both; and `count` blanks in `attributes` from (x, y) on.
  virtual void writeCharacters(int x, int y, const char16_t* chars, std::size_t count) = 0;
  virtual void writeAttributes(int x, int y, const std::uint16_t* attributes,
                               std::size_t count) = 0;
  virtual void writeCells(int x, int y, const ConsoleCell* cells, std::size_t count) = 0;
  virtual void fillBlanks(int x, int y, std::size_t count, std::uint16_t attributes) = 0;

  // Waits at most `ms` (negative: without limit) for input records or a control event;
  // false when the time ran out.
  virtual bool waitInput(long long ms) = 0;
  // Takes up to `capacity` of the records waiting, without waiting; how many it took.
  virtual std::size_t readInput(ConsoleInput* records, std::size_t capacity) = 0;

  // From now on the control events and crashes go to `events`; null: to nobody.
  virtual void watchEvents(ConsoleEvents* events) = 0;
  // A standard input that is no console, as the source of a byte stream.
  virtual std::unique_ptr<ByteSource> streamInput() = 0;
  // The system's timer made fine for the program's waits, and put back.
  virtual bool raiseTimerResolution() = 0;
  virtual void lowerTimerResolution() = 0;
  virtual long long monotonicMs() = 0;
  virtual void sleepMs(int ms) = 0;
};

}  // namespace rug
