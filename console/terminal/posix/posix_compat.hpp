// What differs between the POSIX systems the terminal runs on: the deadly signals that
// only some of them have, the wait for a descriptor (poll() cannot wait for a terminal on
// macOS), the count of bytes waiting in the input, where the system can tell it, and
// putting bytes back into it, where the system allows it.
#pragma once

#include <time.h>

#include <cstddef>
#include <vector>

namespace rug {

// The signals that end the process by default on this system and that only some systems
// have: those POSIX leaves to an option, the real-time ones and the system's own (none that
// the system ignores by default, as macOS and the BSDs do SIGIO).
std::vector<int> optionalDeadlySignals();

enum class Readiness {
  Nothing,  // the time ran out, or a signal came first
  Ready,    // a read or write will not wait (it may find the end, or an error)
  Invalid,  // the descriptor cannot be waited for: it is not open
};

// Waits for `fd` to be readable (or writable) for at most `limit`, with no limit when it is
// null; a signal ends the wait early. Through ppoll where the system has it, else pselect
// (and always on macOS, whose poll reports a terminal as an invalid descriptor).
Readiness waitReadable(int fd, const timespec* limit);
Readiness waitWritable(int fd, const timespec* limit);

// A wait of `ms` milliseconds (not negative) as a limit for the waits above.
inline timespec millisecondsSpan(int ms) {
  return timespec{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
}

// The bytes waiting in the input of `fd`, into `count`; false where the system cannot tell
// (no FIONREAD) or the call fails.
bool queuedInput(int fd, int& count);

// Puts `bytes` back into the input of the terminal `fd`, as if typed (TIOCSTI); false where
// the system does not allow it (no TIOCSTI, or Linux with legacy_tiocsti off), and the
// bytes are then lost. Async-signal-safe.
bool giveBackInput(int fd, const char* bytes, std::size_t count);

}  // namespace rug
