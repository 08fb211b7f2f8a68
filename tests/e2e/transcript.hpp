// The expected byte transcripts of redirected runs, kept in tests/e2e/transcripts.
#pragma once

#include <string>

namespace rug::e2e {

// The transcript `name`, with its version placeholder filled in.
std::string readTranscript(const std::string& name);

}  // namespace rug::e2e
