// The terminfo database without a library: where a terminal's compiled description may be,
// and what the program takes from it (the colour count, the keypad's transmit strings).
// Pure: terminfo_file reads the files and the environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rug {

// The settings that say where the database is.
struct TerminfoPlaces {
  std::string_view terminfo;      // TERMINFO: one folder, searched first
  std::string_view home;          // HOME: its .terminfo folder comes next
  std::string_view terminfoDirs;  // TERMINFO_DIRS: folders separated by ':'
};

// Whether a TERM setting may name a file of the database: not empty, at most 255 bytes, and
// without '/', ".." or NUL, so that no TERM reaches a file outside the database's folders.
bool terminfoNameUsable(std::string_view term);

// The files that may hold the description of `term`, in the order they are searched: in
// TERMINFO, ~/.terminfo, each folder of TERMINFO_DIRS, then the systems' own folders
// (/etc/terminfo, /lib/terminfo and /usr/share/terminfo as Linux and macOS have them, then
// /usr/lib/terminfo, the BSDs' and pkgsrc's /usr/local/share, /usr/pkg/share and Homebrew's
// /opt/homebrew/share), the file under the name's first letter and then under that letter
// as two hexadecimal digits. None for a name that is not usable.
std::vector<std::string> terminfoFiles(std::string_view term, const TerminfoPlaces& places);

// The number of colours of a compiled description, in the format of 16-bit or of 32-bit
// numbers: 0 where it has none (absent or cancelled). Nothing where `entry` is not a whole
// compiled description (a wrong magic number, a negative count, a section that runs past
// the end).
std::optional<int> terminfoColours(std::string_view entry);

// What the program takes from a compiled description.
struct TerminfoFacts {
  int colours = 0;         // 0 where it has none
  std::string keypadOn;    // smkx: the keys then send what the description's key strings say
  std::string keypadOff;   // rmkx: back to the keys' normal mode
};
// The facts of a whole compiled description (as terminfoColours accepts it); a string
// that is absent, cancelled or runs past the table is empty.
std::optional<TerminfoFacts> terminfoFacts(std::string_view entry);

}  // namespace rug
