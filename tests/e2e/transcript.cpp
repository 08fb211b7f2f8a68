#include "tests/e2e/transcript.hpp"

#include <cstdio>

#ifndef RUGANDOR_TRANSCRIPTS
#error "RUGANDOR_TRANSCRIPTS must name the folder of the expected transcripts"
#endif

namespace rug::e2e {

std::string readTranscript(const std::string& name) {
  const std::string path = std::string(RUGANDOR_TRANSCRIPTS) + "/" + name;
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  // The transcripts hold the version as a placeholder, so that a new version leaves them
  // as they are.
  const std::string placeholder = "@VERSION@";
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), RUGANDOR_VERSION);
  }
  return text;
}

}  // namespace rug::e2e
