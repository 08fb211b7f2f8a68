// Reading typed lines as numbers: the outcome of whole lines for the integer and the
// single target, and the scan of one number where its fields matter.
#include "core/number_scan.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace rug {
namespace {

using V = EntryVerdict;

const char* verdictName(V v) {
  switch (v) {
    case V::Accepted: return "Accepted";
    case V::Refused: return "Refused";
    case V::Overflow: return "Overflow";
    case V::TypeMismatch: return "TypeMismatch";
  }
  return "?";
}

// 2^1024 - 2^970, the smallest magnitude that rounds to double infinity, and the integer
// just below it, written out in full.
constexpr std::string_view kDoubleLimit =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    "559699508093042880177904174497792";
constexpr std::string_view kBelowDoubleLimit =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    "559699508093042880177904174497791";

struct IntegerCase {
  std::string_view line;
  V verdict;
  std::int32_t value;  // checked when accepted
};

TEST(ReadInteger, TypedLines) {
  const IntegerCase cases[] = {
      // Plain numbers, blanks anywhere inside a decimal number.
      {"30000", V::Accepted, 30000},
      {"30 000", V::Accepted, 30000},
      {"30.000", V::Accepted, 30},
      {"30,000", V::Refused, 0},
      {"", V::Accepted, 0},
      {"   ", V::Accepted, 0},
      {"  -1200  ", V::Accepted, -1200},
      {"- 5", V::Accepted, -5},
      {"+5", V::Accepted, 5},
      {"\t3\n0 0\t", V::Accepted, 300},
      {"-0", V::Accepted, 0},
      {"00000000000000000000000042", V::Accepted, 42},
      // Rounding to the nearest integer, ties to even.
      {"2.5", V::Accepted, 2},
      {"3.5", V::Accepted, 4},
      {"-2.5", V::Accepted, -2},
      {"0.5", V::Accepted, 0},
      {"1.5", V::Accepted, 2},
      {"-0.5", V::Accepted, 0},
      {"-1.5", V::Accepted, -2},
      {"2.4999999", V::Accepted, 2},
      {"1e4", V::Accepted, 10000},
      {"1.5E3", V::Accepted, 1500},
      {"1 e - 2", V::Accepted, 0},
      {"25D-1", V::Accepted, 2},
      {"35d-1", V::Accepted, 4},
      // The range of a 32-bit integer.
      {"2147483647", V::Accepted, 2147483647},
      {"-2147483648", V::Accepted, -2147483647 - 1},
      {"2147483648", V::Overflow, 0},
      {"-2147483649", V::Overflow, 0},
      {"2147483647.5", V::Overflow, 0},
      {"2147483647.4", V::Accepted, 2147483647},
      {"2147483646.5", V::Accepted, 2147483646},
      {"-2147483648.5", V::Accepted, -2147483647 - 1},
      {"-2147483648.6", V::Overflow, 0},
      {"99999999999999999999", V::Overflow, 0},
      {"1e400", V::Overflow, 0},
      {"1e999999999999", V::Overflow, 0},
      {"1e-99999999999", V::Accepted, 0},
      {"0e999999999999", V::Accepted, 0},
      // Base prefixes.
      {"&H7530", V::Accepted, 30000},
      {"&h7530", V::Accepted, 30000},
      {"&HFFFF", V::Accepted, -1},
      {"&H8000", V::Accepted, -32768},
      {"&HFFFF&", V::Accepted, 65535},
      {"&H10000", V::Accepted, 65536},
      {"&HFFFFFFFF", V::Accepted, -1},
      {"&H80000000", V::Accepted, -2147483647 - 1},
      {"&H7FFFFFFF", V::Accepted, 2147483647},
      {"&H-1", V::Accepted, -1},
      {"&H-80000000", V::Accepted, -2147483647 - 1},
      {"&H00000000000000ff", V::Accepted, 255},
      {"&O17", V::Accepted, 15},
      {"&o17", V::Accepted, 15},
      {"&17", V::Accepted, 15},
      {"&O37777777777", V::Accepted, -1},
      {"&H100000000", V::Overflow, 0},
      {"&O40000000000", V::Overflow, 0},
      {"&H100000000 junk", V::Overflow, 0},
      {"&H", V::Accepted, 0},
      {"&", V::Accepted, 0},
      {"  &H10  ", V::Accepted, 16},
      {"&H 10", V::Refused, 0},
      {"&8", V::Refused, 0},
      {"&HG", V::Refused, 0},
      // Type suffixes.
      {"12%", V::Accepted, 12},
      {"12 %", V::Accepted, 12},
      {"-32768%", V::Accepted, -32768},
      {"32767%", V::Accepted, 32767},
      {"32768%", V::TypeMismatch, 0},
      {"40000%", V::TypeMismatch, 0},
      {"1.5&", V::TypeMismatch, 0},
      {"12.%", V::TypeMismatch, 0},
      {"12e%", V::TypeMismatch, 0},
      {"40000&", V::Accepted, 40000},
      {"2.5!", V::Accepted, 2},
      {"3#", V::Accepted, 3},
      {"&HFFFF%", V::Accepted, -1},
      {"&HFFFFFFFF&", V::TypeMismatch, 0},
      {"&H%", V::TypeMismatch, 0},
      {"&HFF %", V::Refused, 0},
      {"12%%", V::Refused, 0},
      // A message of the suffix or the conversion comes first, whatever follows.
      {"1.5& xyz", V::TypeMismatch, 0},
      {"1e400 abc", V::Overflow, 0},
      {"2147483648,5", V::Overflow, 0},
      // Numbers without digits, and exponent letters without digits.
      {"E5", V::Accepted, 0},
      {"-", V::Accepted, 0},
      {".", V::Accepted, 0},
      {"-.e+", V::Accepted, 0},
      {"12e", V::Accepted, 12},
      {"12 e", V::Accepted, 12},
      {"12e+", V::Accepted, 12},
      // Anything left after the number.
      {"abc", V::Refused, 0},
      {"12 euro", V::Refused, 0},
      {"7,5", V::Refused, 0},
      {"1.2.3", V::Refused, 0},
      {"5-", V::Refused, 0},
      {"--5", V::Refused, 0},
      {"1e5.5", V::Refused, 0},
      {"1e--5", V::Refused, 0},
      {"12 34x", V::Refused, 0},
  };
  for (const IntegerCase& c : cases) {
    const IntegerReading r = readInteger(c.line);
    EXPECT_EQ(r.verdict, c.verdict)
        << "line \"" << c.line << "\" gave " << verdictName(r.verdict);
    if (c.verdict == V::Accepted && r.verdict == V::Accepted) {
      EXPECT_EQ(r.value, c.value) << "line \"" << c.line << "\"";
    }
  }
}

struct SingleCase {
  std::string_view line;
  V verdict;
  float value;  // checked bit for bit when accepted
};

TEST(ReadSingle, TypedLines) {
  const SingleCase cases[] = {
      {"272", V::Accepted, 272.0f},
      {"7.5", V::Accepted, 7.5f},
      {"7,5", V::Refused, 0.0f},
      {"0.1", V::Accepted, 0.100000001490116119384765625f},
      {"  -1200  ", V::Accepted, -1200.0f},
      {"1.5E3", V::Accepted, 1500.0f},
      {"", V::Accepted, 0.0f},
      {"-0", V::Accepted, 0.0f},
      {"-1e-46", V::Accepted, 0.0f},
      {"1e-46", V::Accepted, 0.0f},
      {"1e-40", V::Accepted, 9.99994610111476E-41f},
      {"16777217", V::Accepted, 16777216.0f},
      {"2147483647", V::Accepted, 2147483648.0f},
      {"2.5!", V::Accepted, 2.5f},
      {"12%", V::Accepted, 12.0f},
      {"1.5&", V::TypeMismatch, 0.0f},
      {"abc", V::Refused, 0.0f},
      // Based numbers go through the same value.
      {"&HFFFFFFFF", V::Accepted, -1.0f},
      {"&HFFFF", V::Accepted, -1.0f},
      {"&HFFFF&", V::Accepted, 65535.0f},
      {"&H80000000", V::Accepted, -2147483648.0f},
      {"&H100000000", V::Overflow, 0.0f},
      // The top of the single range.
      {"1e38", V::Accepted, 9.99999968e37f},
      {"1e39", V::Overflow, 0.0f},
      {"3.4028235e38", V::Accepted, FLT_MAX},
      {"-3.4028235e38", V::Accepted, -FLT_MAX},
      {"3.4028236e38", V::Overflow, 0.0f},
      // Halfway between the largest single and 2^128, and the double just below it.
      {"340282356779733661637539395458142568448", V::Overflow, 0.0f},
      {"-340282356779733661637539395458142568448", V::Overflow, 0.0f},
      {"340282356779733623858607532500980858880", V::Accepted, FLT_MAX},
      // Decimals near the halfway point first round to a double: these two lie on either
      // side of the midpoint between the halfway double and the double below it.
      {"340282356779733642e21", V::Accepted, FLT_MAX},
      {"340282356779733643e21", V::Overflow, 0.0f},
      {"340282356779733661637539395458142568447", V::Overflow, 0.0f},
      // Beyond the double range.
      {"1.7976931348623158e308", V::Overflow, 0.0f},
      {"1e400", V::Overflow, 0.0f},
  };
  for (const SingleCase& c : cases) {
    const SingleReading r = readSingle(c.line);
    EXPECT_EQ(r.verdict, c.verdict)
        << "line \"" << c.line << "\" gave " << verdictName(r.verdict);
    if (c.verdict == V::Accepted && r.verdict == V::Accepted) {
      EXPECT_EQ(r.value, c.value) << "line \"" << c.line << "\"";
      EXPECT_EQ(std::signbit(r.value), std::signbit(c.value)) << "line \"" << c.line << "\"";
    }
  }
}

// The significand keeps 18 significant digits and drops the rest without rounding. The
// texts below sit just above the midpoint between 1 and the next double, so dropping the
// 19th digit gives 1 while the full value (and rounding the 19th digit) gives the next.
TEST(ScanNumber, NineteenthDigitIsDroppedNotRounded) {
  const double next = std::nextafter(1.0, 2.0);
  const char* texts[] = {"1.000000000000000119", "0001.000000000000000119",
                         "0.0001000000000000000119e4", "1 .000 000 000 000 000 119"};
  for (const char* text : texts) {
    EXPECT_EQ(scanNumber(text, 0, 10).realValue, 1.0) << text;
  }
  EXPECT_EQ(std::strtod("1.000000000000000119", nullptr), next);
  EXPECT_EQ(scanNumber("1.00000000000000012", 0, 10).realValue, next);
}

TEST(ScanNumber, DroppedDigitsStillCountForTheMagnitude) {
  EXPECT_EQ(scanNumber("123456789012345678999", 0, 10).realValue, 123456789012345678e3);
  EXPECT_EQ(scanNumber("-1234567890123456789.99", 0, 10).realValue, -123456789012345678e1);
  EXPECT_EQ(scanNumber("0.00000000000000000000123456789012345678999", 0, 10).realValue,
            123456789012345678e-38);
}

TEST(ScanNumber, DoubleOverflowLimit) {
  // Written in full, the limit keeps only its first 18 digits, 179769313486231580, and
  // that decimal lies below the limit: it rounds to the largest double.
  const NumberScan limit = scanNumber(kDoubleLimit, 0, 10);
  EXPECT_FALSE(limit.tooLarge);
  EXPECT_EQ(limit.realValue, DBL_MAX);
  const NumberScan below = scanNumber(kBelowDoubleLimit, 0, 10);
  EXPECT_FALSE(below.tooLarge);
  EXPECT_EQ(below.realValue, DBL_MAX);
  // Ten times the limit, and the first 18-digit decimal above it.
  EXPECT_TRUE(scanNumber(std::string(kDoubleLimit) + "0", 0, 10).tooLarge);
  EXPECT_TRUE(scanNumber("1.79769313486231581e308", 0, 10).tooLarge);
  EXPECT_TRUE(scanNumber("-1.79769313486231581e308", 0, 10).tooLarge);
  const NumberScan largest = scanNumber("1.7976931348623158e308", 0, 10);
  EXPECT_FALSE(largest.tooLarge);
  EXPECT_EQ(largest.realValue, DBL_MAX);
  EXPECT_TRUE(scanNumber("1e999999999999", 0, 10).tooLarge);
}

TEST(ScanNumber, TinyMagnitudesGiveSubnormalsOrZero) {
  EXPECT_EQ(scanNumber("4e-324", 0, 10).realValue, std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(scanNumber("1e-310", 0, 10).realValue, 1e-310);
  for (const char* text : {"2e-324", "1e-400", "-1e-400", "1e-99999999999", "-0", "-0.000"}) {
    const NumberScan s = scanNumber(text, 0, 10);
    EXPECT_EQ(s.realValue, 0.0) << text;
    EXPECT_FALSE(std::signbit(s.realValue)) << text;
    EXPECT_FALSE(s.tooLarge) << text;
  }
}

TEST(ScanNumber, DecimalWholenessAndEnd) {
  struct Case {
    const char* text;
    bool isWhole;
    std::int32_t wholeValue;
    std::size_t endIndex;
  };
  const Case cases[] = {
      {"12", true, 12, 2},          {"12  ", true, 12, 2},
      {"- 12 x", true, -12, 4},     {"12.", false, 0, 3},
      {"12e", false, 0, 3},         {"12 euro", false, 0, 4},
      {"2147483648", false, 0, 10}, {"-2147483648", true, -2147483647 - 1, 11},
      {"", false, 0, 0},            {"-", false, 0, 1},
      {"1.2.3", false, 0, 3},       {"7,5", true, 7, 1},
  };
  for (const Case& c : cases) {
    const NumberScan s = scanNumber(c.text, 0, 10);
    EXPECT_EQ(s.isWhole, c.isWhole) << c.text;
    if (c.isWhole) {
      EXPECT_EQ(s.wholeValue, c.wholeValue) << c.text;
    }
    EXPECT_EQ(s.endIndex, c.endIndex) << c.text;
  }
  EXPECT_EQ(scanNumber("x 42", 1, 10).wholeValue, 42);
}

TEST(ScanNumber, BasedDigits) {
  struct Case {
    const char* text;
    int base;
    bool isWhole;
    std::int32_t value;
    std::size_t endIndex;
  };
  const Case cases[] = {
      {"FFFF", 16, true, -1, 4},
      {"ffff&", 16, true, 65535, 4},
      {"FFFFFFFF", 16, false, -1, 8},
      {"-80000000", 16, true, -2147483647 - 1, 9},
      {"-80000001", 16, false, 2147483647, 9},
      {"17", 8, true, 15, 2},
      {"178", 8, true, 15, 2},
      {"", 16, false, 0, 0},
      {"-", 16, false, 0, 1},
      {" 1", 16, false, 0, 0},
  };
  for (const Case& c : cases) {
    const NumberScan s = scanNumber(c.text, 0, c.base);
    EXPECT_EQ(s.isWhole, c.isWhole) << c.text;
    EXPECT_EQ(s.wholeValue, c.value) << c.text;
    EXPECT_EQ(s.realValue, c.value) << c.text;
    EXPECT_EQ(s.endIndex, c.endIndex) << c.text;
    EXPECT_FALSE(s.digitsOverflow) << c.text;
  }
  const NumberScan wide = scanNumber("123456789", 0, 16);
  EXPECT_TRUE(wide.digitsOverflow);
  EXPECT_FALSE(wide.isWhole);
  EXPECT_EQ(wide.endIndex, 9u);
  EXPECT_TRUE(scanNumber("40000000000", 0, 8).digitsOverflow);
  EXPECT_FALSE(scanNumber("0000000FFFFFFFF", 0, 16).digitsOverflow);
}

}  // namespace
}  // namespace rug
