// Key decoding: terminal bytes to keys, break and pause requests and terminal answers,
// the same however the bytes are split into reads.
#include "console/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/key_events.hpp"

namespace rug {

struct KeyDecoderProbe {
  static std::size_t buffered(const KeyDecoder& d) { return d.buffer_.size(); }
  static constexpr std::size_t cap() { return KeyDecoder::kMaxSequence; }
};

namespace {

using Kind = KeyEvent::Kind;
using Events = std::vector<KeyEvent>;

using testing::B;
using testing::C;
using testing::P;
using testing::S;
using testing::X;

KeyEvent R(std::string text) { return {Kind::Reply, {}, true, std::move(text)}; }

const KeyEvent kEsc = C(27);
// The palette's entry 255, as a reply.
const std::string kEntry255 = "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\";
constexpr DecoderOptions kPlain{};
constexpr DecoderOptions kLinux{.linuxConsole = true};
constexpr DecoderOptions kKitty{.kittyProtocol = true};
constexpr DecoderOptions kMintty{.minttyKeys = true};
// ISO 8859-1: every byte from 0x80 up is the Unicode value it has.
const ScreenCharset kLatin1Set = [] {
  std::array<char32_t, 256> set{};
  for (int b = 0x80; b < 256; ++b) set[static_cast<std::size_t>(b)] = static_cast<char32_t>(b);
  return ScreenCharset::eightBit(set);
}();
const DecoderOptions kLatin1{.charset = &kLatin1Set};
// The C locale's set: no byte from 0x80 up is a character.
const ScreenCharset kAsciiSet = ScreenCharset::eightBit({});
const DecoderOptions kAscii{.charset = &kAsciiSet};

std::string show(const Events& events) {
  static constexpr const char* kKinds[] = {"Key", "Silent", "Break", "Pause", "Reply"};
  std::string s;
  for (const KeyEvent& e : events) {
    s += kKinds[static_cast<int>(e.kind)];
    // A character shows as its code, an extended key as 0 and its code, an answer byte by byte.
    std::string bytes;
    if (e.key.isExtended()) bytes += '\0';
    if (!e.key.empty()) bytes += static_cast<char>(e.key.code);
    bytes += e.reply;
    if (!bytes.empty()) {
      s += '(';
      for (const char c : bytes) s += std::to_string(static_cast<unsigned char>(c)) + ' ';
      s.back() = ')';
    }
    if (e.keepsPause) s += "+keeps";
    s += ' ';
  }
  return s;
}

// Feeds the chunks in order, then flushes.
Events decode(const std::vector<std::string_view>& chunks, DecoderOptions options) {
  KeyDecoder d(options);
  Events out;
  for (const std::string_view chunk : chunks) d.feed(chunk, out);
  d.flush(out);
  EXPECT_FALSE(d.pending());
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  DecoderOptions options;
  Events want;
};

// Every input is followed by flush(); the cases that end unfinished are in the flush tests.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Plain bytes.
      {"printable ascii", "aZ9 ~", kPlain, {C('a'), C('Z'), C('9'), C(' '), C('~')}},
      {"control bytes", "\r\t\x01\x1a\n\x1c\x1d\x1e\x1f", kPlain,
       {C(13), C(9), C(1), C(26), C(10), C(28), C(29), C(30), C(31)}},
      {"nul is Ctrl+2", std::string(1, '\0'), kPlain, {X(3)}},
      {"DEL and BS are Backspace", "\x7f\x08", kPlain, {C(8), C(8)}},
      {"kitty: BS is Ctrl+Backspace", "\x7f\x08", kKitty, {C(8), C(127)}},
      // Characters outside ASCII.
      {"utf-8 to screen codes", "\xc3\xa8\xc3\xa9\xc2\xa0\xc3\xb1", kPlain,
       {C(0x8A), C(0x82), C(0xFF), C(0xA4)}},
      {"no glyph", "\xe2\x82\xac\xf0\x9f\x98\x80", kPlain, {S(), S()}},
      {"control glyph is no key", "\xe2\x98\xba\xe2\x86\x94", kPlain, {S(), S()}},
      {"stray and bad leads", "\x80\xbf\xc0\xc1\xf5\xff", kPlain, {S(), S(), S(), S(), S(), S()}},
      {"cut short resynchronises", "\xc3(\xe2\x82x", kPlain, {S(), C('('), S(), C('x')}},
      {"overlong and surrogate", "\xe0\x80\xed\xa0\xf4\x90", kPlain, {S(), S(), S(), S(), S(), S()}},
      // Cursor and editing keys.
      {"csi cursor", "\x1b[A\x1b[B\x1b[C\x1b[D", kPlain, {X(72), X(80), X(77), X(75)}},
      {"ss3 cursor", "\x1bOA\x1bOB\x1bOC\x1bOD", kPlain, {X(72), X(80), X(77), X(75)}},
      {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~", kPlain,
       {X(71), X(79), X(71), X(79), X(71), X(79), X(71), X(79)}},
      {"insert keeps a pause", "\x1b[2~\x1b[2;5~", kPlain, {X(82, true), S(true)}},
      {"delete pgup pgdn", "\x1b[3~\x1b[5~\x1b[6~", kPlain, {X(83), X(73), X(81)}},
      {"ctrl cursor", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~", kPlain,
       {X(115), X(116), X(117), X(118), X(119), X(132)}},
      {"combinations outside the table", "\x1b[1;2D\x1b[1;5A\x1b[1;3C\x1b[3;5~\x1b[1;6D", kPlain,
       {S(), S(), S(), S(), S()}},
      {"shift tab", "\x1b[Z\x1b[1;2Z\x1b[1;6Z", kPlain, {X(15), X(15), S()}},
      // Function keys.
      {"f1-f4", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[P", kPlain,
       {X(59), X(60), X(61), X(62), X(59), X(60), X(61), X(62), X(59)}},
      {"f5-f12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~", kPlain,
       {X(63), X(64), X(65), X(66), X(67), X(68), X(133), X(134)}},
      {"modified f keys", "\x1b[1;2P\x1b[1;5Q\x1b[1;3S\x1b[15;2~\x1b[21;5~\x1b[20;3~", kPlain,
       {X(84), X(95), X(107), X(88), X(103), X(112)}},
      {"modified f11 f12", "\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~", kPlain,
       {X(135), X(136), X(137), X(138), X(139), X(140)}},
      {"f key with two modifiers", "\x1b[15;6~\x1b[1;4P\x1b[1;9P", kPlain, {S(), S(), S()}},
      {"ss3 with modifier", "\x1bO5P\x1bO1;2Q", kPlain, {X(94), X(85)}},
      {"unknown tilde", "\x1b[99~\x1b[9~", kPlain, {S(), S()}},
      // Linux console, rxvt, the numeric pad.
      {"linux f1-f5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[[Z", kLinux,
       {X(59), X(60), X(61), X(62), X(63), S()}},
      {"linux pause", "\x1b[P\x1b[1;5P", kLinux, {P(), X(94)}},
      {"linux and rxvt shifted f keys", "\x1b[25~\x1b[26~\x1b[34~", kPlain, {X(86), X(87), X(93)}},
      {"rxvt modifiers", "\x1b[7^\x1b[11^\x1b[11$\x1b[2$\x1b[3@\x1bOd\x1bOc\x1bOa", kPlain,
       {X(119), X(94), X(84), S(true), S(), X(115), X(116), S()}},
      {"application keypad", "\x1bOM\x1bOp\x1bOy\x1bOk\x1bOX", kPlain,
       {C(13), C('0'), C('9'), C('+'), C('=')}},
      // Alt with a key.
      {"alt letters", "\x1bq\x1bP\x1b" "a\x1bL\x1bz\x1bM", kPlain,
       {X(16), X(25), X(30), X(38), X(44), X(50)}},
      {"alt digit row", "\x1b" "1\x1b" "9\x1b" "0\x1b-\x1b=", kPlain,
       {X(120), X(128), X(129), X(130), X(131)}},
      {"alt others", "\x1b;\x1b\r\x1b\x7f\x1b\xc3\xa8" "a", kPlain, {S(), S(), S(), S(), C('a')}},
      // ESC before a whole sequence is Alt with its key (rxvt), which has no code; before
      // anything else the first ESC is Esc.
      {"esc before a sequence is alt", "\x1b\x1b[D\x1b\x1bOA\x1b\x1b[1;5D\x1b\x1b[3~\x1b\x1b[F", kPlain,
       {S(), S(), S(), S(), S()}},
      {"esc esc before anything else", "\x1b\x1bq\x1b\x1b\x1b[A", kPlain, {kEsc, X(16), kEsc, S()}},
      // Broken or unknown sequences.
      {"unknown final consumed", "\x1b[5xy", kPlain, {S(), C('y')}},
      {"private and intermediate", "\x1b[<0;1;1M\x1b[ 5A\x1b[5;1$yz", kPlain, {S(), S(), S(), C('z')}},
      {"control byte breaks a sequence", "\x1b[1\x01\x1b[\x1b[A", kPlain, {S(), C(1), S(), X(72)}},
      {"alt+O before a control byte", "\x1bO\x01\x1bO5\r", kPlain, {X(24), C(1), S(), C(13)}},
      {"too many fields", "\x1b[1;2;3;4;5;6;7;8;9A", kPlain, {S()}},
      {"huge number", "\x1b[99999999999999999999u\x1b[1;99999999999999D", kPlain, {S(), S()}},
      // kitty keyboard protocol.
      {"kitty esc enter tab backspace", "\x1b[27u\x1b[13u\x1b[9u\x1b[127u", kKitty,
       {kEsc, C(13), C(9), C(8)}},
      {"kitty modified specials", "\x1b[127;5u\x1b[13;5u\x1b[9;2u\x1b[13;3u\x1b[9;5u", kKitty,
       {C(127), C(10), X(15), S(), S()}},
      {"kitty ctrl letters", "\x1b[99;5u\x1b[99;6u\x1b[122;5u\x1b[99;69u\x1b[99;133u", kKitty,
       {C(3), C(3), C(26), C(3), C(3)}},
      {"kitty ctrl signs", "\x1b[91;5u\x1b[92;5u\x1b[93;5u\x1b[54;5u\x1b[45;5u\x1b[50;5u\x1b[32;5u\x1b[59;5u",
       kKitty, {C(27), C(28), C(29), C(30), C(31), X(3), X(3), S()}},
      {"kitty alt", "\x1b[97;3u\x1b[97;4u\x1b[49;3u\x1b[61;3u\x1b[59;3u", kKitty,
       {X(30), X(30), X(120), X(131), S()}},
      {"kitty text", "\x1b[97u\x1b[97;2u\x1b[97;65u\x1b[97;66u\x1b[233u\x1b[8364u", kKitty,
       {C('a'), C('A'), C('A'), C('a'), C(0x82), S()}},
      {"kitty shifted non-letters", "\x1b[49;2u\x1b[49:33;2u\x1b[49;2;33u\x1b[32;2u", kKitty,
       {S(), C('!'), C('!'), C(' ')}},
      {"kitty associated text", "\x1b[101;;232u\x1b[101;;8364u", kKitty, {C(0x8A), S()}},
      {"kitty super", "\x1b[97;9u\x1b[1;9D", kKitty, {S(), S()}},
      {"kitty events", "\x1b[97;1:3u\x1b[97;1:2u\x1b[1;5:3D\x1b[1;5:1D\x1b[2;1:3~\x1b[57362;1:3u",
       kKitty, {C('a'), X(115)}},
      {"kitty functional keys", "\x1b[P\x1b[13~\x1b[1;2S\x1b[2~\x1b[57361;5u\x1b[57376u\x1b[57428u",
       kKitty, {X(59), X(61), X(87), X(82, true), X(114), S(), S()}},
      {"kitty numeric pad", "\x1b[57399u\x1b[57411u\x1b[57414u\x1b[57417;5u\x1b[57425u", kKitty,
       {C('0'), C('*'), C(13), X(115), X(82, true)}},
      {"kitty u without flags", "\x1b[99;5u", kPlain, {C(3)}},
      {"xterm modifyOtherKeys", "\x1b[27;5;99~\x1b[27;3;97~", kPlain, {C(3), X(30)}},
      // Break and pause.
      {"kitty pause and break", "\x1b[57362u\x1b[57362;5u\x1b[57362;3u\x1b[57362;7u", kKitty,
       {P(), B(), S(true), S(true)}},
      {"kitty ctrl+num lock", "\x1b[57360;5u\x1b[57360;133u\x1b[57360;7u\x1b[57360u", kKitty,
       {P(true), P(true), S(true), S(true)}},
      {"kitty ctrl+scroll lock", "\x1b[57359;5u\x1b[57359;7u\x1b[57359u", kKitty,
       {B(), S(true), S(true)}},
      {"kitty keys that keep a pause", "\x1b[57358u\x1b[57441;2u\x1b[57442;5u\x1b[57443;3u\x1b[57454u",
       kKitty, {S(true), S(true), S(true), S(true), S(true)}},
      {"vte pause", "\x1b[26;2~\x1b[26;6~\x1b[26;5~\x1b[26;4~", kPlain, {P(), B(), B(), S(true)}},
      {"mintty", "\x1d\x1c\x1b\x1d", kMintty, {P(), B(), S(true)}},
      {"fallback legacy", "\x1b\x10\x1b\x02", kPlain, {P(), B()}},
      // Alt as the eighth bit, in UTF-8: Ctrl+Alt+P, Ctrl+Alt+B, Ctrl+Alt+A.
      // U+0090 is DCS too: alone, it is Ctrl+Alt+P.
      {"fallback eighth bit", "\xC2\x82\xC2\x81", kPlain, {B(), S()}},
      {"fallback eighth bit: pause", "\xC2\x90", kPlain, {P()}},
      // An 8-bit locale: one byte, one character, where no UTF-8 continuation follows a lead;
      // the C1 controls are no keys.
      {"latin-1 characters", "\xE8\xE9" "a\xA0\xC3", kLatin1, {C(0x8A), C(0x82), C('a'), C(0xFF), S()}},
      {"latin-1 leads cut short", "\xC4(\xE0 \xF1\xF1", kLatin1,
       {C(0x8E), C('('), C(0x85), C(' '), C(0xA4), C(0xA4)}},
      {"latin-1 C1 controls are no keys", "\x82\x81\x9c\x1b\xE8\x90", kLatin1,
       {S(), S(), S(), S(), S()}},
      // Bytes that begin UTF-8 and do not finish it: each the set's character.
      {"latin-1 e acute and degree sign", "1\xE9\xB0" "2\xE9\xB0", kLatin1,
       {C('1'), C(0x82), C(0xF8), C('2'), C(0x82), C(0xF8)}},
      // A UTF-8 terminal in an 8-bit or the C locale: euro sign, Cyrillic te and A, eth,
      // e grave; Alt with e acute; Ctrl+Alt+P and B as U+0090 and U+0082.
      {"utf-8 typed in latin-1", "\xE2\x82\xAC\xD1\x82\xD0\x90\xC3\x90\xC3\xA8\x1b\xC3\xA9" "a",
       kLatin1, {S(), S(), S(), S(), C(0x8A), S(), C('a')}},
      {"utf-8 typed in C", "\xE2\x82\xAC\xD1\x82\xD0\x90\xC3\x90\xC3\xA8\xE8" "a", kAscii,
       {S(), S(), S(), S(), C(0x8A), S(), C('a')}},
      {"eighth bit in utf-8 in an 8-bit locale", "\xC2\x82", kLatin1, {B()}},
      {"eighth bit in utf-8 in an 8-bit locale: pause", "\xC2\x90", kLatin1, {P()}},
      {"fallback kitty", "\x1b[112;7u\x1b[98;7u\x1b[80;8u\x1b[113;7u", kKitty, {P(), B(), P(), S()}},
      // Terminal answers.
      {"replies", "\x1b[?62;22c\x1b[?1u\x1b[>1;4000;29c", kPlain,
       {R("\x1b[?62;22c"), R("\x1b[?1u"), R("\x1b[>1;4000;29c")}},
      {"reply between keys", "a\x1b[?0u\x1b[Ab", kKitty, {C('a'), R("\x1b[?0u"), X(72), C('b')}},
      // The answers to the program's DCS queries: the colours (XTGETTCAP) and the cursor's
      // shape (DECRQSS); another DCS is swallowed.
      {"dcs answers", "\x1bP1+r436f=323536\x1b\\\x1bP0+r524742\x1b\\\x1bP1$r2 q\x1b\\\x1bP>|xt\x1b\\x",
       kPlain, {R("\x1bP1+r436f=323536\x1b\\"), R("\x1bP0+r524742\x1b\\"), R("\x1bP1$r2 q\x1b\\"), C('x')}},
      {"dcs answer too long to keep", "\x1bP1+r" + std::string(200, '3') + "\x1b\\x", kPlain, {C('x')}},
      // Answers in 8-bit form, as single bytes and as UTF-8: never typed.
      {"8-bit answers", "\x9b?62;1c\x9d" "11;rgb:0/0/0\x9c\x90" "1$r2 q\x9c" "a", kPlain,
       {R("\x1b[?62;1c"), R("\x1bP1$r2 q\x1b\\"), C('a')}},
      {"8-bit answers in utf-8", "\xC2\x9b?62;1c\xC2\x9d" "11;rgb:0/0/0\xC2\x9c\xC2\x90" "1+r524742\xC2\x9c" "a",
       kPlain, {R("\x1b[?62;1c"), R("\x1bP1+r524742\x1b\\"), C('a')}},
      {"8-bit answers in latin-1", "\x9b?62;1c\x90" "1$r4 q\x9c\xC2\x9b?1u" "a", kLatin1,
       {R("\x1b[?62;1c"), R("\x1bP1$r4 q\x1b\\"), R("\x1b[?1u"), C('a')}},
      // The answer to the palette query (OSC 4), ended by ST or BEL, in 8-bit form, and
      // ended by its ESC alone as rxvt-unicode ends it: the byte after that ESC is decoded
      // on its own, whether it starts the next answer, a key's sequence or is a key.
      {"colour answers", "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\\x1b]4;255;rgb:ee/ee/ee\x07x", kPlain,
       {R(kEntry255), R("\x1b]4;255;rgb:ee/ee/ee\x1b\\"), C('x')}},
      {"colour answers in 8-bit form", "\x9d" "4;255;rgb:eeee/eeee/eeee\x9c\xC2\x9d" "4;255;rgb:eeee/eeee/eeee\xC2\x9c" "a",
       kPlain, {R(kEntry255), R(kEntry255), C('a')}},
      {"colour answer in 8-bit form in latin-1", "\x9d" "4;255;rgb:eeee/eeee/eeee\x9c" "a",
       kLatin1, {R(kEntry255), C('a')}},
      {"rxvt's colour answer before the attributes", "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\x1b[?1;2c",
       kPlain, {R(kEntry255), R("\x1b[?1;2c")}},
      {"rxvt's colour answer before keys", "\x1b]4;255;rgb:eeee/eeee/eeee\x1b" "2\x1b]4;255;rgb:eeee/eeee/eeee\x1b\x1b[A",
       kPlain, {R(kEntry255), C('2'), R(kEntry255), X(72)}},
      {"another OSC 4 is no answer", "\x1b]4;1;?\x1b\\\x1b]4;x;rgb:0/0/0\x1b\\z", kPlain, {C('z')}},
      // Terminal strings, swallowed whole up to their terminator.
      {"osc colour answer ended by ST", "a\x1b]11;rgb:0000/0000/0000\x1b\\b", kPlain,
       {C('a'), C('b')}},
      {"osc ended by BEL", "\x1b]10;rgb:ffff/ffff/ffff\x07x", kPlain, {C('x')}},
      {"dcs version answer", "\x1bP>|xterm(388)\x1b\\\r", kPlain, {C(13)}},
      {"apc, pm and sos", "\x1b_Gi=1;OK\x1b\\\x1b^note\x1b\\\x1bXtext\x07z", kKitty, {C('z')}},
      {"an empty string", "\x1bP\x1b\\q", kPlain, {C('q')}},
      {"ESC in a string starts afresh", "\x1b]0;ti\x1b[Atle", kPlain,
       {X(72), C('t'), C('l'), C('e')}},
      {"a long string is swallowed whole", "\x1b]52;c;" + std::string(6000, 'Q') + "\x07zz", kPlain,
       {C('z'), C('z')}},
      // 0x9C, the 8-bit ST: in UTF-8 only a continuation byte (U+00DC is C3 9C); in an 8-bit
      // set a terminator, unless it continues a UTF-8 character.
      {"0x9C that continues no character ends a string", "\x1b]2;\xC3\x9C" "ber\x9Cy", kPlain,
       {C('y')}},
      {"0x9C in an 8-bit set", "\x1b]2;\xC3\x9C" "ber\x07z\x1b]2;a\x9Cy", kLatin1, {C('z'), C('y')}},
  };
  return table;
}

TEST(KeyDecoder, DecodesTheTable) {
  for (const Case& c : cases()) {
    EXPECT_EQ(show(decode({c.bytes}, c.options)), show(c.want)) << c.name;
  }
}

TEST(KeyDecoder, SameEventsWhateverTheSplit) {
  for (const Case& c : cases()) {
    const std::string_view all = c.bytes;
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
      ASSERT_EQ(decode({all.substr(0, cut), all.substr(cut)}, c.options), c.want)
          << c.name << " cut at " << cut;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < all.size(); ++i) bytes.push_back(all.substr(i, 1));
    EXPECT_EQ(decode(bytes, c.options), c.want) << c.name << " byte by byte";
  }
}

// What the decoder holds after the bytes: nothing, what may be a key (waited for as a key
// is), or a terminal's answer that has begun (waited for longer).
enum class Hold : std::uint8_t { Nothing, Key, Answer };

struct FlushCase {
  const char* name;
  std::string bytes;
  DecoderOptions options;
  Events before;  // after feed, before flush
  Hold hold;
  Events added;  // what flush adds
};

TEST(KeyDecoder, FlushDecidesWhatIsPending) {
  using enum Hold;
  const std::vector<FlushCase> table = {
      {"lone esc", "\x1b", kPlain, {}, Key, {kEsc}},
      {"esc after a key", "a\x1b", kPlain, {C('a')}, Key, {kEsc}},
      {"two escs", "\x1b\x1b", kPlain, {}, Key, {kEsc, kEsc}},
      {"esc esc [", "\x1b\x1b[", kPlain, {}, Key, {S()}},
      {"esc [ is alt+[", "\x1b[", kPlain, {}, Key, {S()}},
      {"esc O is alt+O", "\x1bO", kPlain, {}, Key, {X(24)}},
      {"unfinished csi", "\x1b[1;5", kPlain, {}, Answer, {S()}},
      {"unfinished device attributes", "\x1b[?62;", kPlain, {}, Answer, {S()}},
      {"unfinished ss3", "\x1bO2", kPlain, {}, Key, {S()}},
      {"unfinished linux f key", "\x1b[[", kLinux, {}, Key, {S()}},
      {"unfinished utf-8", "\xe2\x82", kPlain, {}, Key, {S()}},
      {"alt with unfinished utf-8", "\x1b\xc3", kPlain, {}, Key, {S()}},
      {"8-bit lead alone is the set's character", "\xe9", kLatin1, {}, Key, {C(0x82)}},
      {"8-bit lead with a continuation", "\xe2\xb0", kLatin1, {}, Key, {C(0x83), C(0xF8)}},
      {"8-bit dcs alone", "\x90", kLatin1, {}, Key, {S()}},
      {"esc P alone is alt+P", "\x1bP", kPlain, {}, Key, {X(25)}},
      {"esc X alone is alt+X", "\x1bX", kPlain, {}, Key, {X(45)}},
      {"esc ] alone is alt+], which has no code", "\x1b]", kPlain, {}, Key, {S()}},
      {"esc P then esc", "\x1bP\x1b", kPlain, {}, Key, {X(25), kEsc}},
      {"a string broken off by the wait is swallowed", "\x1b]11;rgb:00", kPlain, {}, Answer, {}},
      {"a string that may end in ST", "\x1b]11;rgb:00\x1b", kPlain, {}, Answer, {}},
      {"a colour answer that its ESC may have ended", "\x1b]4;255;rgb:eeee/eeee/eeee\x1b", kPlain,
       {}, Answer, {R(kEntry255)}},
      {"a colour answer broken off by the wait", "\x1b]4;255;rgb:eeee/ee", kPlain, {}, Answer, {}},
      {"complete key", "\x1b[A", kPlain, {X(72)}, Nothing, {}},
      {"complete character", "\xc3\xa8", kPlain, {C(0x8A)}, Nothing, {}},
  };
  for (const FlushCase& c : table) {
    KeyDecoder d(c.options);
    Events out;
    d.feed(c.bytes, out);
    EXPECT_EQ(out, c.before) << c.name;
    EXPECT_EQ(d.pending(), c.hold != Nothing) << c.name;
    EXPECT_EQ(d.pendingSequence(), c.hold == Answer) << c.name;
    out.clear();
    d.flush(out);
    EXPECT_EQ(out, c.added) << c.name;
    EXPECT_FALSE(d.pending()) << c.name;
    out.clear();
    d.flush(out);
    EXPECT_TRUE(out.empty()) << c.name << ": a second flush adds nothing";
  }
}

// Discarded while the decoder holds the start of a sequence: the keys it completes to are
// dropped, whether the rest comes or the wait ends it; what comes after is kept, and so are
// break, pause and the terminal's answers.
TEST(KeyDecoder, DiscardDropsTheKeysOfWhatIsPending) {
  struct DiscardCase {
    const char* name;
    std::string held;   // fed before the discard
    std::string later;  // fed after it, then flush
    DecoderOptions options;
    Events want;
  };
  const DiscardCase table[] = {
      {"lone esc", "\x1b", "", kPlain, {}},
      {"an arrow whose esc was held", "\x1b", "[A", kPlain, {}},
      {"alt key", "\x1b", "x", kPlain, {}},
      {"keys after it", "a\x1b", "[Az\x1b[B", kPlain, {C('z'), X(80)}},
      {"an esc after it", "\x1b", "\x1b", kPlain, {kEsc}},
      {"an esc after a held introducer", "\x1bP", "\x1b", kPlain, {kEsc}},
      {"a sequence after a held string", "\x1b]0;ti", "\x1b[A", kPlain, {X(72)}},
      {"utf-8", "\xc3", "\xa8\xc3\xa8", kPlain, {C(0x8A)}},
      {"8-bit lead", "\xe9", "", kLatin1, {}},
      {"answer", "\x1b[?62;", "22c", kPlain, {R("\x1b[?62;22c")}},
      {"break", "\x1b[57362;", "5u", kPlain, {B()}},
      {"nothing held", "a", "b", kPlain, {C('b')}},
  };
  for (const DiscardCase& c : table) {
    KeyDecoder d(c.options);
    Events out;
    d.feed(c.held, out);
    out.clear();  // the keys already handed over, which the caller drops itself
    d.discardPending();
    d.feed(c.later, out);
    d.flush(out);
    EXPECT_EQ(show(out), show(c.want)) << c.name;
  }
}

TEST(KeyDecoder, BytesAfterAFlushStartAfresh) {
  KeyDecoder d;
  Events out;
  d.feed("\x1b", out);
  d.flush(out);
  d.feed("[A", out);
  EXPECT_EQ(out, (Events{kEsc, C('['), C('A')}));
}

TEST(KeyDecoder, OverlongSequenceIsSkippedWithoutGrowing) {
  KeyDecoder d;
  Events out;
  d.feed("\x1b[", out);
  const std::string digits(1000, '1');
  for (int i = 0; i < 10; ++i) {
    d.feed(digits, out);
    ASSERT_LE(KeyDecoderProbe::buffered(d), KeyDecoderProbe::cap());
    ASSERT_TRUE(d.pending());
  }
  d.feed("Ax", out);
  EXPECT_EQ(out, (Events{S(), C('x')}));

  out.clear();
  d.feed("\x1bO" + digits + "\x01", out);  // broken off by a control byte, which still counts
  EXPECT_EQ(out, (Events{S(), C(1)}));

  out.clear();  // the longest sequence that is kept whole
  const std::string reply = "\x1b[?" + std::string(KeyDecoderProbe::cap() - 4, '1') + "c";
  d.feed(reply, out);
  EXPECT_EQ(out, (Events{R(reply)}));

  out.clear();  // one byte more is too long to keep
  d.feed("\x1b[?1" + reply.substr(3), out);
  EXPECT_EQ(out, (Events{S()}));
}

TEST(KeyDecoder, RandomFloodKeepsTheBufferWithinItsCap) {
  std::mt19937 rng(20240307);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(1, 40);
  // Mostly sequence bytes, so that long sequences do occur.
  const std::string alphabet = "\x1b[O;:0123456789?$ ~uAP\xc3\xa8";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (const DecoderOptions options : {kPlain, kLinux, kKitty, kMintty}) {
    KeyDecoder d(options);
    Events out;
    for (int chunk = 0; chunk < 5000; ++chunk) {
      std::string bytes;
      const int n = length(rng);
      for (int i = 0; i < n; ++i) {
        bytes += byte(rng) < 32 ? static_cast<char>(byte(rng)) : alphabet[pick(rng)];
      }
      d.feed(bytes, out);
      ASSERT_LE(KeyDecoderProbe::buffered(d), KeyDecoderProbe::cap());
    }
    d.flush(out);
    EXPECT_FALSE(d.pending());
    EXPECT_FALSE(out.empty());
  }
}

}  // namespace
}  // namespace rug
