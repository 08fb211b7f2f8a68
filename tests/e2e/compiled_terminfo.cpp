#include "tests/e2e/compiled_terminfo.hpp"

#include <filesystem>
#include <system_error>

#include "tests/e2e/temp_dir.hpp"
#include "tests/e2e/tool_run.hpp"

namespace rug::e2e {

bool compileTerminfo(std::string_view entries, const std::string& sourceFile,
                     const std::string& folder, std::string_view entryFile) {
  if (!writeFileAtomically(sourceFile, entries)) return false;
  // tic writes to ~/.terminfo where it cannot make the folder: make it first.
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  return !failed &&
         runTool({"tic", "-o", folder, sourceFile}, plainEnvironment(), 10000).status == 0 &&
         std::filesystem::exists(folder + "/" + std::string(entryFile));
}

}  // namespace rug::e2e
