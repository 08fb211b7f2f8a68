/*
 * Sorts one terminal reply at a time by its opening and closing bytes and notes what it proves in
 * a shared QueryAnswers. takeAnswer strips the envelope and hands the body to the parser for its
 * kind, which returns what changed, or Nothing when it accepts nothing. The answers build up from
 * reply to reply, and no code here resets them. answeredDepth and cursorStyleRestore then turn the
 * collected answers into a colour depth and an escape sequence.
 */
#include "console/terminal/query_round.hpp"

#include <algorithm>
#include <cstddef>

namespace rug {

namespace {

constexpr int kMostColours = 1 << 24;
constexpr int kPaletteColours = 256;
constexpr int kLastCursorStyle = 6;

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal pairs as bytes; nothing for an odd count or another character.
std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// A decimal count, capped; nothing for anything but digits.
std::optional<int> count(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Capping inside the loop keeps the value small enough for the next digit, so a digit run of
    // any length cannot overflow: 99999999 becomes 16777216.
    if (value > kMostColours) value = kMostColours;
  }
  return static_cast<int>(value);
}

// XTGETTCAP's answer for names it knows: name=value pairs, in hexadecimal, split by ';'.
Answered capabilities(std::string_view pairs, QueryAnswers& answers) {
  Answered answered = Answered::Nothing;
  while (!pairs.empty()) {
    const std::size_t semicolon = pairs.find(';');
    const std::string_view pair = pairs.substr(0, semicolon);
    // Without a semicolon the pair was all that remained, and emptying the view ends the loop.
    pairs = semicolon == std::string_view::npos ? std::string_view() : pairs.substr(semicolon + 1);
    const std::size_t equals = pair.find('=');
    const std::optional<std::string> name = fromHex(pair.substr(0, equals));
    // Only this pair is dropped; the ones after it are still read.
    if (!name) continue;
    // These two count by name alone, with or without a value.
    if (*name == "RGB" || *name == "Tc") {
      answers.directColour = true;
      answered = Answered::Colours;
    } else if ((*name == "Co" || *name == "colors") && equals != std::string_view::npos) {
      const std::optional<std::string> value = fromHex(pair.substr(equals + 1));
      // For example, 436f=323536 decodes to Co=256. A value that fails to decode leaves any
      // earlier count as it was.
      if (const std::optional<int> colours = value ? count(*value) : std::nullopt) {
        answers.colours = colours;
        answered = Answered::Colours;
      }
    }
  }
  return answered;
}

// DECRQSS's answer for the cursor's shape: "Ps SP q" (the flag before "$r" is 1 for a valid
// request, 0 on some older terminals, whose digit is taken as it stands either way).
Answered cursorStyle(std::string_view body, QueryAnswers& answers) {
  // At least one character must stand before the " q", so "2 q" goes on with "2".
  if (body.size() < 3 || body.substr(body.size() - 2) != " q") return Answered::Nothing;
  const std::optional<int> style = count(body.substr(0, body.size() - 2));
  if (!style || *style > kLastCursorStyle) return Answered::Nothing;
  answers.cursorStyle = style;
  return Answered::CursorStyle;
}

// One channel of a colour as terminals write it: one to four hexadecimal digits.
bool channel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return false;
  for (const char c : digits) {
    if (hexDigit(c) < 0) return false;
  }
  return true;
}

// The OSC 4 answer for the palette's entry 255: "4;255;rgb:r/g/b".
Answered paletteColour(std::string_view body, QueryAnswers& answers) {
  constexpr std::string_view kAnswer = "4;255;rgb:";
  if (!startsWith(body, kAnswer)) return Answered::Nothing;
  std::string_view rgb = body.substr(kAnswer.size());
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = rgb.find('/');
    // A slash must follow the first two channels and not the third: "ff/ff" fails at the second,
    // "ff/ff/ff/ff" at the third.
    if ((slash == std::string_view::npos) != (i == 2)) return Answered::Nothing;
    if (!channel(rgb.substr(0, slash))) return Answered::Nothing;
    rgb = i == 2 ? std::string_view() : rgb.substr(slash + 1);
  }
  // The colour itself is checked for form and then dropped; that an answer came is what counts.
  answers.palette = true;
  return Answered::Colours;
}

}  // namespace

Answered takeAnswer(std::string_view reply, QueryAnswers& answers) {
  // Both replies open alike, so the last byte tells them apart.
  if (startsWith(reply, "\x1b[?") && reply.size() > 3) {
    if (reply.back() == 'c') {
      answers.closed = true;
      return Answered::Closed;
    }
    if (reply.back() == 'u') {
      answers.keyboardProtocol = true;
      return Answered::KeyboardProtocol;
    }
    return Answered::Nothing;
  }
  constexpr std::string_view kEnd = "\x1b\\";
  // Seven bytes are two of introducer, at least three of body and two of terminator. The later
  // reads of reply[1] and body.substr(3) rely on this.
  if (reply.size() < 5 + kEnd.size() || reply[0] != '\x1b' ||
      reply.substr(reply.size() - kEnd.size()) != kEnd) {
    return Answered::Nothing;
  }
  const std::string_view body = reply.substr(2, reply.size() - 2 - kEnd.size());
  if (reply[1] == ']') return paletteColour(body, answers);
  if (reply[1] != 'P') return Answered::Nothing;
  // Any other leading digit before "+r" falls through to Nothing.
  if (startsWith(body, "1+r")) return capabilities(body.substr(3), answers);
  if (startsWith(body, "1$r") || startsWith(body, "0$r")) {
    return cursorStyle(body.substr(3), answers);
  }
  return Answered::Nothing;
}

std::optional<ColourDepth> answeredDepth(const QueryAnswers& answers, std::string_view term) {
  if (answers.directColour) return ColourDepth::TrueColour;
  std::optional<int> colours = answers.colours;
  // The palette's answer raises a smaller or absent count to 256 and leaves a larger one alone: 8
  // becomes 256, 16777216 stays.
  if (answers.palette) colours = std::max(colours.value_or(0), kPaletteColours);
  if (!colours) return std::nullopt;
  return colourDepthFor({}, term, {}, colours);
}

std::string cursorStyleRestore(const QueryAnswers& answers) {
  if (!answers.cursorStyle) return {};
  return "\x1b[" + std::to_string(*answers.cursorStyle) + " q";
}

}  // namespace rug
