// What differs between the POSIX systems the terminal runs on: the deadly signals that
// only some of them have, the wait for a descriptor (poll() cannot wait for a terminal on
// macOS) and the count of bytes waiting in the input, where the system can tell it.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <time.h>

#include <cerrno>
#include <csignal>

#if !defined(__APPLE__) && (defined(_GNU_SOURCE) || defined(__FreeBSD__) || \
                            defined(__OpenBSD__) || defined(__NetBSD__) ||   \
                            defined(__DragonFly__))
// ppoll: on Linux (with the GNU extensions) and the BSDs. Elsewhere, and wherever the build
// asks for strict POSIX, pselect waits to the nanosecond as well.
#define RUGANDOR_WAIT_WITH_PPOLL 1
#include <poll.h>
#endif

namespace rug {

// Calls visit(signal) for each signal that ends the process by default and that only some
// systems have: those POSIX leaves to an option, the real-time ones and the system's own.
template <typename Visit>
void forEachOptionalDeadlySignal(Visit visit) {
  constexpr int kSignals[] = {
      0,  // no signal: keeps the list valid on a system with none of the ones below
#ifdef SIGTRAP
      SIGTRAP,
#endif
#ifdef SIGSYS
      SIGSYS,
#endif
#ifdef SIGVTALRM
      SIGVTALRM,
#endif
#ifdef SIGPROF
      SIGPROF,
#endif
#ifdef SIGXCPU
      SIGXCPU,
#endif
#ifdef SIGXFSZ
      SIGXFSZ,
#endif
#if defined(SIGIO)
      SIGIO,
#elif defined(SIGPOLL)
      SIGPOLL,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGEMT
      SIGEMT,
#endif
#ifdef SIGLOST
      SIGLOST,
#endif
  };
  for (const int sig : kSignals) {
    if (sig != 0) visit(sig);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) visit(sig);
#endif
}

enum class Readiness {
  Nothing,   // the time ran out, or a signal came first
  Ready,     // a read or write will not wait (it may find the end, or an error)
  Invalid,   // the descriptor cannot be waited for: no longer open
};

// Waits for `fd` to be readable (or writable) for at most `limit`, with no limit when it is
// null. A signal ends the wait early.
inline Readiness waitFor(int fd, bool write, const timespec* limit) {
#if defined(RUGANDOR_WAIT_WITH_PPOLL)
  pollfd p{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
  const int ready = ::ppoll(&p, 1, limit, nullptr);
  if (ready <= 0) return Readiness::Nothing;
  return (p.revents & POLLNVAL) != 0 ? Readiness::Invalid : Readiness::Ready;
#else
  if (fd < 0 || fd >= FD_SETSIZE) return Readiness::Invalid;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  const int ready = ::pselect(fd + 1, write ? nullptr : &set, write ? &set : nullptr, nullptr,
                              limit, nullptr);
  if (ready > 0) return Readiness::Ready;
  if (ready < 0 && errno == EBADF) return Readiness::Invalid;
  return Readiness::Nothing;
#endif
}

inline Readiness waitReadable(int fd, const timespec* limit) { return waitFor(fd, false, limit); }
inline Readiness waitWritable(int fd, const timespec* limit) { return waitFor(fd, true, limit); }

// A wait of `ms` milliseconds (not negative) as a limit for the waits above.
inline timespec millisecondsSpan(int ms) {
  return timespec{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
}

// The bytes waiting in the input of `fd` into `count`; false where the system cannot tell
// (no FIONREAD) or the call fails. Safe in a signal handler.
inline bool queuedInput(int fd, int& count) {
#ifdef FIONREAD
  return ::ioctl(fd, FIONREAD, &count) == 0;
#else
  (void)fd;
  count = 0;
  return false;
#endif
}

}  // namespace rug
