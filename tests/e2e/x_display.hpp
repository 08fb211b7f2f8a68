// A private X server for the terminal windows under test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/tool_run.hpp"

namespace rug::e2e {

// A private X server (Xvfb on a display number it picks itself) with a window manager, so that
// new windows get the keyboard focus.
class XDisplay {
 public:
  // Null, with the reason in `whyNot`, when no X server can be started here.
  static std::unique_ptr<XDisplay> start(const std::string& logDir, std::string& whyNot);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  const std::string& name() const { return name_; }  // ":N"
  std::vector<std::string> environment() const;      // plainEnvironment() with DISPLAY

 private:
  XDisplay() = default;
  std::string name_;
  Background server_;
  Background windowManager_;
};

}  // namespace rug::e2e
