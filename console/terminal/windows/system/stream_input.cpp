#include "console/terminal/windows/system/stream_input.hpp"
#include "console/terminal/windows/system/wait_span.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace rug {

namespace {

// Bytes the reader keeps ahead at most; it waits for the program to take some before it
// reads on, so that a writer much faster than the program waits as it would on a pipe.
constexpr std::size_t kAhead = 64 * 1024;

}  // namespace

struct StreamInput::Shared {
  HANDLE source = nullptr;
  CRITICAL_SECTION lock{};
  HANDLE ready = nullptr;  // manual reset: set while bytes or the end wait to be taken
  HANDLE room = nullptr;   // auto reset: set when the program has taken bytes
  std::string bytes;
  bool ended = false;
};

namespace {

DWORD WINAPI readAhead(LPVOID context) {
  auto& shared = *static_cast<StreamInput::Shared*>(context);
  char chunk[4096];
  for (;;) {
    EnterCriticalSection(&shared.lock);
    const bool full = shared.bytes.size() >= kAhead;
    LeaveCriticalSection(&shared.lock);
    if (full) {
      WaitForSingleObject(shared.room, INFINITE);
      continue;
    }
    DWORD got = 0;
    const BOOL ok = ReadFile(shared.source, chunk, sizeof chunk, &got, nullptr);
    EnterCriticalSection(&shared.lock);
    // A file at its end reads nothing; a pipe whose writer has gone fails as broken.
    if (ok && got > 0) {
      shared.bytes.append(chunk, got);
    } else {
      shared.ended = true;
    }
    const bool ended = shared.ended;
    SetEvent(shared.ready);
    LeaveCriticalSection(&shared.lock);
    if (ended) return 0;
  }
}

}  // namespace

StreamInput::StreamInput(void* handle) : shared_(new Shared) {
  shared_->source = handle;
  InitializeCriticalSection(&shared_->lock);
  shared_->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  shared_->room = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, readAhead, shared_, 0, nullptr);
  if (thread == nullptr) {
    shared_->ended = true;  // nothing can be read
    SetEvent(shared_->ready);
  } else {
    CloseHandle(thread);
  }
}

PortRead StreamInput::readBytes(char* buffer, std::size_t capacity, WaitNs timeout) {
  if (timeout != 0) WaitForSingleObject(shared_->ready, waitMilliseconds(timeout));
  EnterCriticalSection(&shared_->lock);
  const std::size_t count = std::min(capacity, shared_->bytes.size());
  std::memcpy(buffer, shared_->bytes.data(), count);
  shared_->bytes.erase(0, count);
  const bool ended = shared_->ended && shared_->bytes.empty();
  if (shared_->bytes.empty() && !shared_->ended) ResetEvent(shared_->ready);
  if (count > 0) SetEvent(shared_->room);
  LeaveCriticalSection(&shared_->lock);
  return {count, ended};
}

long long StreamInput::monotonicMs() { return windowsMonotonicMs(); }

long long windowsMonotonicMs() {
  // The counter's frequency is fixed at boot: asked for once.
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<long long>(now.QuadPart / frequency.QuadPart * 1000 +
                                now.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
}

}  // namespace rug
