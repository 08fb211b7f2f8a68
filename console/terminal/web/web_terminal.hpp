// The terminal layer of the web build: the screen goes to the page's terminal (xterm.js)
// through the renderer, one write per update; the keys the page collects come back as the
// bytes a terminal sends, through the same key decoder. Waits yield to the browser, so the
// page stays responsive while the program's loops run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/byte_input.hpp"
#include "console/terminal/renderer.hpp"
#include "console/terminal/terminal_modes.hpp"

namespace rug {

class WebTerminal : public TerminalPort, private ByteSource {
 public:
  WebTerminal();
  WebTerminal(const WebTerminal&) = delete;  // the renderer records into modes_
  WebTerminal& operator=(const WebTerminal&) = delete;

  // The run has ended: the cursor at the model's cursor, every mode the renderer set
  // undone, and the page told, so that a key starts the program again.
  void finish(const ScreenModel& model);
  // Waits for a key, yielding to the browser, and drops it.
  void waitForAnyKey();

  void present(const ScreenModel& model, std::string_view text, int bells,
               bool passEnd) override;
  bool readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) override {
    return input_.readKeys(*this, out, room, timeout);
  }
  void dropHeldKeys() override { input_.dropHeldKeys(); }
  bool wantsText() const override { return false; }
  bool keysAreBytes() const override { return false; }
  bool takeInterrupt() override { return false; }
  long long monotonicMs() override;
  void sleepMs(int ms) override;

 private:
  PortRead readBytes(char* buffer, std::size_t capacity, WaitNs timeout) override;

  ByteInput input_{DecoderOptions{}, /*bytesAreKeys=*/false};
  ModeList modes_;
  Renderer renderer_;
  std::string out_;
};

}  // namespace rug
