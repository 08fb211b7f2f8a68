// Temporary folders for the end-to-end tests, and reading and writing the files in them.
#pragma once

#include <string>
#include <string_view>

namespace rug::e2e {

// A fresh directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);  // empty when missing
// Written under another name first, so that a reader never sees half of it.
bool writeFileAtomically(const std::string& path, std::string_view contents);

}  // namespace rug::e2e
