#include "console/terminal/colour_map.hpp"

#include <array>
#include <climits>

namespace rug {

namespace {

constexpr std::array<std::uint32_t, 16> kPcRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ANSI colour numbers run black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// nearestPaletteEntry of each PC colour, worked out once: each is the one entry at the
// smallest distance, with no tie.
constexpr std::array<int, 16> kPaletteOfPc = {16,  19,  34,  37,  124, 127, 130, 248,
                                              240, 63,  83,  87,  203, 207, 227, 231};

std::uint32_t paletteRgb(int index) {
  static constexpr std::array<int, 6> kLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  if (index >= 232) {
    const auto v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return (v << 16) | (v << 8) | v;
  }
  const int i = index - 16;
  const auto r = static_cast<std::uint32_t>(kLevels[static_cast<std::size_t>(i / 36)]);
  const auto g = static_cast<std::uint32_t>(kLevels[static_cast<std::size_t>((i / 6) % 6)]);
  const auto b = static_cast<std::uint32_t>(kLevels[static_cast<std::size_t>(i % 6)]);
  return (r << 16) | (g << 8) | b;
}

int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

}  // namespace

std::optional<ColourDepth> depthFromSettings(std::string_view colorterm,
                                             std::string_view noColor) {
  if (!noColor.empty()) return ColourDepth::NoColour;
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::TrueColour;
  return std::nullopt;
}

ColourDepth colourDepthFor(std::string_view colorterm, std::string_view term,
                           std::string_view noColor, std::optional<int> colours) {
  if (const std::optional<ColourDepth> chosen = depthFromSettings(colorterm, noColor)) {
    return *chosen;
  }
  // Without a description, a guess from the name.
  ColourDepth guess = ColourDepth::Ansi16;
  if (contains(term, "256color") || contains(term, "direct")) {
    guess = ColourDepth::Palette256;
  } else if (term == "linux" || term == "vt100" || term == "vt220" || term == "ansi" ||
             term.empty() || term == "dumb") {
    guess = ColourDepth::Ansi8;
  }
  if (!colours) return guess;
  if (*colours >= 256) return ColourDepth::Palette256;
  if (*colours >= 16) return ColourDepth::Ansi16;
  // A description of 8 colours cannot tell whether the bright codes 90-97 work: the
  // emulators that call themselves xterm, screen, tmux or putty take them (their
  // descriptions say 8 all the same), the consoles named above do not. The name decides.
  if (*colours >= 8) return guess == ColourDepth::Ansi8 ? ColourDepth::Ansi8 : ColourDepth::Ansi16;
  return ColourDepth::NoColour;
}

std::uint32_t pcColourRgb(int colour) { return kPcRgb[static_cast<std::size_t>(colour & 15)]; }

int nearestPaletteEntry(int colour) {
  const std::uint32_t want = pcColourRgb(colour);
  int best = 16;
  int bestDistance = INT_MAX;
  for (int index = 16; index < 256; ++index) {
    const std::uint32_t have = paletteRgb(index);
    int distance = 0;
    for (int shift : {16, 8, 0}) {
      const int d = channel(want, shift) - channel(have, shift);
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = index;
    }
  }
  return best;
}

std::string colourParameters(ColourDepth depth, int fg) {
  fg &= 15;
  switch (depth) {
    case ColourDepth::TrueColour: {
      const std::uint32_t rgb = pcColourRgb(fg);
      return "38;2;" + std::to_string(channel(rgb, 16)) + ";" + std::to_string(channel(rgb, 8)) +
             ";" + std::to_string(channel(rgb, 0));
    }
    case ColourDepth::Palette256:
      return "38;5;" + std::to_string(kPaletteOfPc[static_cast<std::size_t>(fg)]);
    case ColourDepth::Ansi16: {
      const int base = fg >= 8 ? 90 : 30;
      return std::to_string(base + kAnsiOfPc[static_cast<std::size_t>(fg & 7)]);
    }
    case ColourDepth::Ansi8:
      return std::string(fg >= 8 ? "1;" : "22;") +
             std::to_string(30 + kAnsiOfPc[static_cast<std::size_t>(fg & 7)]);
    // Normal intensity as a reset, which every terminal knows (22 is newer than some).
    case ColourDepth::NoColour: return fg >= 8 ? "1" : "0";
  }
  return "39";
}

std::string_view blackBackground(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TrueColour: return "48;2;0;0;0";
    case ColourDepth::Palette256: return "48;5;16";
    case ColourDepth::Ansi16:
    case ColourDepth::Ansi8: return "40";
    case ColourDepth::NoColour: return "";
  }
  return "40";
}

}  // namespace rug
