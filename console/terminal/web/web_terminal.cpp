#include "console/terminal/web/web_terminal.hpp"

#include <emscripten.h>

#include <cmath>
#include <string>

#include "console/terminal/frame_present.hpp"

namespace rug {

namespace {

// The page's side (web/page.js) is Module.rugandor: write(bytes, passEnd), wait(ms)
// resolving when input comes or the time is up, take(max) giving the bytes typed so far,
// and ended(). passEnd marks an update at the end of a pass of a redrawing loop (the title,
// the live counter); a wait without limit (ms < 0) means that no such loop runs.

EM_JS(void, webWrite, (const char* data, int length, bool passEnd), {
  // A copy: the terminal parses the bytes later, and the program's memory changes.
  Module.rugandor.write(HEAPU8.slice(data, data + length), !!passEnd);
});

EM_JS(int, webPending, (), { return Module.rugandor.pending(); });

EM_JS(int, webTake, (char* buffer, int capacity), {
  const bytes = Module.rugandor.take(capacity);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

// The one call that yields to the browser: only a wait goes through the asynchronous
// path, so a look for keys that finds none costs no unwinding of the program's stack.
EM_ASYNC_JS(void, webWait, (int timeoutMs), { await Module.rugandor.wait(timeoutMs); });

EM_JS(void, webEnded, (), { Module.rugandor.ended(); });

}  // namespace

WebTerminal::WebTerminal() {
  RendererOptions options;
  options.depth = ColourDepth::Ansi16;  // the page's theme holds the sixteen PC colours
  options.modes = &modes_;
  renderer_ = Renderer(options);
  out_.reserve(8192);
}

void WebTerminal::present(const ScreenModel& model, std::string_view, int bells, bool passEnd) {
  presentFrame(renderer_, model, modes_, bells, out_, [](bool) {},
               [passEnd](const std::string& bytes) {
                 webWrite(bytes.data(), static_cast<int>(bytes.size()), passEnd);
               });
}

PortRead WebTerminal::readBytes(char* buffer, std::size_t capacity, WaitNs timeout) {
  // The page's timers count whole milliseconds: rounded up, a wait never ends early.
  if (timeout != 0 && webPending() == 0) {
    webWait(static_cast<int>(wholeMilliseconds(timeout)));
  }
  if (webPending() == 0) return {};
  const int count = webTake(buffer, static_cast<int>(capacity));
  return {static_cast<std::size_t>(count), false};
}

long long WebTerminal::monotonicMs() { return std::llround(emscripten_get_now()); }

void WebTerminal::sleepMs(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }

void WebTerminal::finish(const ScreenModel& model) {
  const std::string restore = renderer_.finalDrawing(model) + modes_.undoSequence();
  webWrite(restore.data(), static_cast<int>(restore.size()), false);
  webEnded();
}

void WebTerminal::waitForAnyKey() {
  char buffer[256];
  while (readBytes(buffer, sizeof buffer, kNoLimit).count == 0) {
  }
}

}  // namespace rug
