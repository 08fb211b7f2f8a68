#include "console/terminal/posix/posix_compat.hpp"

#include <sys/ioctl.h>
#include <sys/select.h>

#include <cerrno>
#include <csignal>

// Linux with the GNU extensions and the BSDs in their default view declare ppoll;
// elsewhere, and wherever the build asks for strict POSIX 2008, pselect waits to the
// nanosecond as well.
#if defined(__APPLE__)
// No ppoll, and poll reports a terminal as an invalid descriptor: pselect.
#elif defined(_GNU_SOURCE) ||                                                        \
    ((defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__) ||        \
      defined(__DragonFly__)) &&                                                     \
     !defined(_POSIX_C_SOURCE) && !defined(_XOPEN_SOURCE))
#define RUGANDOR_WAIT_WITH_PPOLL 1
#include <poll.h>
#endif

namespace rug {

std::vector<int> optionalDeadlySignals() {
  std::vector<int> signals = {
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
// SIGIO and SIGPWR end a process on Linux (where SIGPOLL is SIGIO); on macOS and the BSDs
// they are ignored by default, and a handler that re-raised one would find it ignored.
#if defined(__linux__) && defined(SIGIO)
      SIGIO,
#elif defined(SIGPOLL) && !defined(SIGIO)
      SIGPOLL,
#endif
#if defined(__linux__) && defined(SIGPWR)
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
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
  return signals;
}

namespace {

Readiness waitFor(int fd, bool write, const timespec* limit) {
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
  const int ready =
      ::pselect(fd + 1, write ? nullptr : &set, write ? &set : nullptr, nullptr, limit, nullptr);
  if (ready > 0) return Readiness::Ready;
  if (ready < 0 && errno == EBADF) return Readiness::Invalid;
  return Readiness::Nothing;
#endif
}

}  // namespace

Readiness waitReadable(int fd, const timespec* limit) { return waitFor(fd, false, limit); }

Readiness waitWritable(int fd, const timespec* limit) { return waitFor(fd, true, limit); }

bool queuedInput(int fd, int& count) {
#ifdef FIONREAD
  return ::ioctl(fd, FIONREAD, &count) == 0;
#else
  (void)fd;
  count = 0;
  return false;
#endif
}

bool giveBackInput(int fd, const char* bytes, std::size_t count) {
#ifdef TIOCSTI
  for (std::size_t i = 0; i < count; ++i) {
    if (::ioctl(fd, TIOCSTI, bytes + i) != 0) return false;
  }
  return true;
#else
  (void)fd;
  (void)bytes;
  return count == 0;
#endif
}

}  // namespace rug
