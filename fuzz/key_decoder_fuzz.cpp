// Fuzzes the key decoder: the events must not depend on how the bytes are split into reads,
// every key must be a character other than 0 or a code of the extended key table, and
// the decoder must never keep more than its cap, and a terminal string in front of the bytes
// (an answer the terminal sent) must change nothing.
// Input: byte 0 chooses the options (an 8-bit set among them), bytes 1-2 seed the split
// points, the rest is fed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.hpp"

namespace rug {

struct KeyDecoderProbe {
  static std::size_t buffered(const KeyDecoder& d) { return d.buffer_.size(); }
  static constexpr std::size_t cap() { return KeyDecoder::kMaxSequence; }
};

namespace {

// The extended key codes: F keys plain, with Shift, Ctrl and Alt; F11 and F12; cursor and
// editing keys; their Ctrl forms; Shift+Tab, Ctrl+PrtSc, Ctrl+2; Alt with letters and digits.
std::array<bool, 256> extendedCodes() {
  std::array<bool, 256> set{};
  const auto range = [&set](int first, int last) {
    for (int c = first; c <= last; ++c) set[static_cast<std::size_t>(c)] = true;
  };
  range(59, 68);
  range(84, 93);
  range(94, 103);
  range(104, 113);
  range(133, 134);
  range(135, 140);
  range(71, 73);
  range(75, 75);
  range(77, 77);
  range(79, 83);
  range(115, 119);
  range(132, 132);
  range(15, 15);
  range(114, 114);
  range(3, 3);
  range(16, 25);
  range(30, 38);
  range(44, 50);
  range(120, 131);
  return set;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkEvents(const std::vector<KeyEvent>& events) {
  static const std::array<bool, 256> kExtended = extendedCodes();
  for (const KeyEvent& e : events) {
    switch (e.kind) {
      case KeyEvent::Kind::Key:
        check(e.reply.empty());
        if (e.key.isCharacter()) {
          check(e.key.code != 0);
        } else {
          check(e.key.isExtended() && kExtended[e.key.code]);
        }
        break;
      case KeyEvent::Kind::Reply:
        // CSI answers, and the DCS and OSC answers to the program's queries, ended by ST
        check(e.key.empty() && e.reply.size() >= 4 && e.reply.size() <= KeyDecoderProbe::cap() &&
              (e.reply.compare(0, 2, "\x1b[") == 0 ||
               ((e.reply.compare(0, 2, "\x1bP") == 0 || e.reply.compare(0, 2, "\x1b]") == 0) &&
                e.reply.compare(e.reply.size() - 2, 2, "\x1b\\") == 0)));
        break;
      default:
        check(e.key.empty() && e.reply.empty());
        break;
    }
  }
}

}  // namespace
}  // namespace rug

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using rug::KeyDecoder;
  using rug::KeyDecoderProbe;
  using rug::KeyEvent;
  if (size < 3) return 0;
  // ISO 8859-1, an 8-bit set: every byte from 0x80 up is the Unicode value it has.
  static const rug::ScreenCharset latin1 = [] {
    std::array<char32_t, 256> set{};
    for (std::size_t b = 0x80; b < set.size(); ++b) set[b] = static_cast<char32_t>(b);
    return rug::ScreenCharset::eightBit(set);
  }();
  const rug::DecoderOptions options{.linuxConsole = (data[0] & 1) != 0,
                                    .kittyProtocol = (data[0] & 2) != 0,
                                    .minttyKeys = (data[0] & 4) != 0,
                                    .charset = (data[0] & 8) != 0 ? &latin1 : nullptr};
  std::uint32_t seed = (std::uint32_t{data[1]} << 8 | data[2]) * 2654435761u + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);

  std::vector<KeyEvent> whole;
  {
    KeyDecoder d(options);
    d.feed(bytes, whole);
    rug::check(KeyDecoderProbe::buffered(d) <= KeyDecoderProbe::cap());
    d.flush(whole);
    rug::check(!d.pending());
  }
  std::vector<KeyEvent> split;
  {
    KeyDecoder d(options);
    std::size_t at = 0;
    while (at < bytes.size()) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      const std::size_t n = seed % 24;  // empty reads too
      d.feed(bytes.substr(at, n), split);
      rug::check(KeyDecoderProbe::buffered(d) <= KeyDecoderProbe::cap());
      at += n;
    }
    d.flush(split);
  }
  std::vector<KeyEvent> single;
  {
    KeyDecoder d(options);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      d.feed(bytes.substr(i, 1), single);
      rug::check(KeyDecoderProbe::buffered(d) <= KeyDecoderProbe::cap());
    }
    d.flush(single);
  }
  rug::check(whole == split);
  rug::check(whole == single);
  rug::checkEvents(whole);
  {
    // The bytes themselves, less the terminators, as an OSC string ahead of them.
    std::string string = "\x1b]";
    for (const char c : bytes) {
      if (c != '\x07' && c != '\x1b' && c != '\x9c') string += c;
    }
    string += '\x07';
    std::vector<KeyEvent> after;
    KeyDecoder d(options);
    d.feed(string, after);
    // Bytes that spell a colour answer (4;index;rgb:...) make the string the terminal's
    // reply; no string gives a key.
    const bool reply = after.size() == 1 && after[0].kind == KeyEvent::Kind::Reply &&
                       after[0].reply.rfind("\x1b]4;", 0) == 0;
    rug::check((after.empty() || reply) && !d.pending());
    after.clear();
    d.feed(bytes, after);
    d.flush(after);
    rug::check(after == whole);
  }
  return 0;
}
