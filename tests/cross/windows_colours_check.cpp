// Run by run_windows.sh in wine's window console: takes the console as the program does,
// draws a first screen (the cell path, under wine), and writes to the file named by its
// argument the sixteen colours and the window the console reports before, during and after
// (the PC colours while the screen is drawn, the console's own again after the hand-back,
// the window's size the same throughout), and whether the console takes a colour table at
// all: wine 8's answers that it does and keeps its own.
#include <windows.h>

#include <cstdio>

#include "console/terminal/windows/windows_terminal.hpp"
#include "core/screen_model.hpp"

namespace {

void report(std::FILE* out, const char* when) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    std::fprintf(out, "%s unknown\n", when);
    return;
  }
  std::fprintf(out, "%s window %dx%d colours", when, info.srWindow.Right - info.srWindow.Left + 1,
               info.srWindow.Bottom - info.srWindow.Top + 1);
  for (COLORREF c : info.ColorTable) {
    // 0x00BBGGRR as RRGGBB.
    std::fprintf(out, " %02lX%02lX%02lX", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  std::fprintf(out, "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  report(out, "before");
  {
    rug::WindowsTerminal terminal(rug::WindowsTerminalSettings{});
    rug::ScreenModel model;
    rug::clearScreen(model);
    terminal.present(model, {}, 0, true);
    report(out, "during");
    terminal.restore(model);
  }
  report(out, "after");
  // A table with one colour changed, set straight and read back, then the old one again.
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  bool takes = false;
  if (GetConsoleScreenBufferInfoEx(console, &info)) {
    const COLORREF was = info.ColorTable[1];
    info.ColorTable[1] = was ^ 0x00FFFFFF;
    SetConsoleScreenBufferInfoEx(console, &info);
    CONSOLE_SCREEN_BUFFER_INFOEX now{};
    now.cbSize = sizeof now;
    takes = GetConsoleScreenBufferInfoEx(console, &now) && now.ColorTable[1] != was;
    info.ColorTable[1] = was;
    SetConsoleScreenBufferInfoEx(console, &info);
  }
  std::fprintf(out, "takes %s\n", takes ? "yes" : "no");
  std::fclose(out);
  return 0;
}
