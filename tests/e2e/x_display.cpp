#include "tests/e2e/x_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

namespace rug::e2e {

std::unique_ptr<XDisplay> XDisplay::start(const std::string& logDir, std::string& whyNot) {
  // Each tool with its Debian package.
  for (const auto& [tool, package] :
       {std::pair{"Xvfb", "xvfb"}, {"xdotool", "xdotool"}, {"import", "imagemagick"}}) {
    if (!haveProgram(tool)) {
      whyNot = std::string(tool) + " is not installed (Debian package " + package + ")";
      return nullptr;
    }
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    whyNot = "pipe failed";
    return nullptr;
  }
  std::unique_ptr<XDisplay> display(new XDisplay());
  // Xvfb picks a free display number itself and writes it to descriptor 3.
  display->server_ = Background(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      plainEnvironment(), logDir + "/xvfb.log", fds[1]);
  ::close(fds[1]);
  std::string number;
  const Deadline deadline(10000);
  while (!deadline.passed()) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buffer[32];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
    if (!display->server_.running()) break;
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    whyNot = "Xvfb did not start: " + display->server_.log();
    return nullptr;
  }
  display->name_ = ":" + number;
  // The server answers once it is up.
  bool answers = false;
  while (!deadline.passed() && !answers) {
    answers = runTool({"xdotool", "getdisplaygeometry"}, display->environment(), 2000).status == 0;
    if (!answers) sleepMs(50);
  }
  if (!answers) {
    whyNot = "Xvfb on " + display->name_ + " does not answer";
    return nullptr;
  }
  if (haveProgram("openbox")) {
    display->windowManager_ =
        Background({"openbox", "--sm-disable"}, display->environment(), logDir + "/openbox.log");
    // A window mapped while the window manager takes the screen may be left unmapped: wait
    // for the windows that it makes once it has it (terminals map theirs again if need be).
    for (int waited = 0; waited < 5000 && display->windowManager_.running(); waited += 50) {
      if (!runTool({"xdotool", "search", "--classname", "^OPENBOX_FOCUS_CYCLE_POPUP$"},
                   display->environment(), 2000)
               .out.empty()) {
        break;
      }
      sleepMs(50);
    }
  }
  return display;
}

XDisplay::~XDisplay() {
  windowManager_.stop();
  server_.stop();
}

std::vector<std::string> XDisplay::environment() const {
  std::vector<std::string> env = plainEnvironment();
  env.push_back("DISPLAY=" + name_);
  return env;
}

}  // namespace rug::e2e
