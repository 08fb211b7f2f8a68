#include "console/terminal/posix/terminfo_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console/terminal/environment.hpp"
#include "console/terminal/terminfo.hpp"

namespace rug {

namespace {

// A compiled description is at most 32 KiB, extensions included.
constexpr std::size_t kEntryMax = 32768;

// A regular file (its first 32 KiB); nothing for anything else (a folder, a FIFO that would
// wait, a device) or when it cannot be read.
std::optional<std::string> readEntry(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  std::optional<std::string> entry;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
    std::string bytes(size < kEntryMax ? size : kEntryMax, '\0');
    std::size_t have = 0;
    for (;;) {
      const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      have += static_cast<std::size_t>(got);
      if (got == 0 || have == bytes.size()) {
        bytes.resize(have);
        entry = std::move(bytes);
        break;
      }
    }
  }
  ::close(fd);
  return entry;
}

}  // namespace

std::optional<TerminfoFacts> terminfoFactsOf(std::string_view term) {
  const TerminfoPlaces places{environmentSetting("TERMINFO"), environmentSetting("HOME"),
                              environmentSetting("TERMINFO_DIRS")};
  for (const std::string& path : terminfoFiles(term, places)) {
    if (const std::optional<std::string> entry = readEntry(path)) {
      if (std::optional<TerminfoFacts> facts = terminfoFacts(*entry)) return facts;
    }
  }
  return std::nullopt;
}

}  // namespace rug
