// Terminal descriptions that a test brings along, compiled with tic into a folder of its own.
#pragma once

#include <string>
#include <string_view>

namespace rug::e2e {

// Compiles the terminfo `entries` (written to `sourceFile` first) into `folder` with tic; true
// when `entryFile` (such as "x/xterm-16color") is there afterwards.
bool compileTerminfo(std::string_view entries, const std::string& sourceFile,
                     const std::string& folder, std::string_view entryFile);

}  // namespace rug::e2e
