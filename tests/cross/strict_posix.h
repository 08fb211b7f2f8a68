/* Forced into every source of the strict POSIX build (-include): the system's headers
   are read first, then what POSIX 2008 does not promise and some systems lack is taken
   away: the real-time signals, the power, stack-fault and I/O signals and the count of
   queued input. The code must build and pass its tests without them. */
#ifndef RUGANDOR_STRICT_POSIX_H
#define RUGANDOR_STRICT_POSIX_H

#include <signal.h>
#include <sys/ioctl.h>

#undef SIGRTMIN
#undef SIGRTMAX
#undef SIGPWR
#undef SIGSTKFLT
#undef SIGIO
#undef SIGPOLL
#undef FIONREAD

#endif
