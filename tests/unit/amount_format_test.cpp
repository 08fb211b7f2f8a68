// Print masks and amount rendering: the mask parser, the program's amounts as they
// must show, and a comparison over many values with an exact decimal reference.
#include "core/amount_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace rug {
namespace {

constexpr const char* kMonthMask = "Guadagno al mese:    Euro #########.##";
constexpr const char* kDayMask = "Guadagno al giorno:  Euro #########.##";
constexpr const char* kHourMask = "Guadagno all'ora:    Euro #########.##";
constexpr const char* kMinuteMask = "Guadagno al minuto:  Euro #########.##";
constexpr const char* kSecondMask = "Guadagno al secondo: Euro #########.####";
constexpr const char* kLiveMask = "Ora stai guadagnando Euro #########.##";
constexpr const char* kPreciseMask = "(Euro #########.########)";

// ---------------------------------------------------------------------------------------
// Mask parsing

TEST(ParseMask, ReadsTheProgramMasks) {
  struct Row {
    const char* text;
    std::size_t prefixLength;
    int decimals;
    const char* suffix;
  };
  const Row rows[] = {
      {kMonthMask, 26, 2, ""},  {kDayMask, 26, 2, ""},    {kHourMask, 26, 2, ""},
      {kMinuteMask, 26, 2, ""}, {kSecondMask, 26, 4, ""}, {kLiveMask, 26, 2, ""},
      {kPreciseMask, 6, 8, ")"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const AmountMask mask = parseMask(row.text);
    EXPECT_EQ(mask.prefix, std::string(row.text, row.prefixLength));
    EXPECT_EQ(mask.integerPositions, 9);
    EXPECT_EQ(mask.decimalPlaces, row.decimals);
    EXPECT_EQ(mask.suffix, row.suffix);
  }
}

TEST(ParseMask, AcceptsTheSmallestAndWidestFields) {
  const AmountMask smallest = parseMask("##.#");
  EXPECT_EQ(smallest.prefix, "");
  EXPECT_EQ(smallest.integerPositions, 2);
  EXPECT_EQ(smallest.decimalPlaces, 1);
  EXPECT_EQ(smallest.suffix, "");

  const AmountMask wideInteger = parseMask("a: " + std::string(22, '#') + ".# b");
  EXPECT_EQ(wideInteger.prefix, "a: ");
  EXPECT_EQ(wideInteger.integerPositions, 22);
  EXPECT_EQ(wideInteger.decimalPlaces, 1);
  EXPECT_EQ(wideInteger.suffix, " b");

  const AmountMask wideDecimals = parseMask("##." + std::string(21, '#'));
  EXPECT_EQ(wideDecimals.integerPositions, 2);
  EXPECT_EQ(wideDecimals.decimalPlaces, 21);
}

TEST(ParseMask, RefusesTextsThatAreNoMask) {
  const std::string refused[] = {
      "",
      "Euro",
      "Euro ##",                          // no point
      "Euro .##",                         // no integer position
      "Euro #.##",                        // one integer position
      "Euro ##.",                         // no decimal place
      "Euro ##.x",                        // no decimal place before the suffix
      "Sig. ##.##",                       // point in the prefix
      "##.## Euro.",                      // point in the suffix
      "##.## #",                          // "#" in the suffix
      "##.##.##",                         // a second point
      std::string(22, '#') + ".##",       // 25 wide
      "##." + std::string(22, '#'),       // 25 wide
  };
  for (const std::string& text : refused) {
    EXPECT_THROW(parseMask(text), std::invalid_argument) << '"' << text << '"';
  }
}

// ---------------------------------------------------------------------------------------
// Rendering: the rows of the program's edge cases and its whole lines

enum class Width { Single, Double };

std::string formatDecimalText(const AmountMask& mask, const char* amount, Width width) {
  if (width == Width::Single) return formatAmount(mask, std::strtof(amount, nullptr));
  return formatAmount(mask, std::strtod(amount, nullptr));
}

TEST(FormatAmount, EdgeCasesWithNineIntegerPositions) {
  struct Row {
    const char* amount;  // stands for the nearest number of the width
    Width width;
    int decimals;
    const char* text;  // the field after its leading blanks
    int blanks;
  };
  constexpr Width S = Width::Single;
  constexpr Width D = Width::Double;
  const Row rows[] = {
      {"2.125", D, 2, "2.13", 8},
      {"2.125", S, 2, "2.13", 8},
      {"2.135", D, 2, "2.14", 8},
      {"2.135", S, 2, "2.13", 8},
      {"2.145", D, 2, "2.15", 8},
      {"2.145", S, 2, "2.14", 8},
      {"0.00049", D, 2, "0.00", 8},
      {"0.00049", D, 4, "0.0005", 8},
      {"0.00005", S, 4, "0.0000", 8},
      {"-3.14159", S, 4, "-3.1416", 7},
      {"0.5", D, 2, "0.50", 8},
      {"-0.5", D, 2, "-0.50", 7},
      {"0.005", D, 2, "0.01", 8},
      {"-0.005", D, 2, "-0.01", 7},
      {"0.004999", D, 2, "0.00", 8},
      {"-0.001", D, 2, "-0.00", 7},
      {"0", D, 2, "0.00", 8},
      {"-0", D, 2, "0.00", 8},
      {"0", S, 2, "0.00", 8},
      {"-0", S, 2, "0.00", 8},
      {"0", D, 8, "0.00000000", 8},
      {"-0", D, 8, "0.00000000", 8},
      {"0.995", D, 2, "1.00", 8},
      {"99.995", D, 2, "100.00", 6},
      {"123456789.5", D, 2, "123456789.50", 0},
      {"-12345678.9", D, 2, "-12345678.90", 0},
      {"999999999.994", D, 2, "999999999.99", 0},
      {"999999999.995", D, 2, "%1000000000.00", 0},
      {"1234567890.5", D, 2, "%1234567890.50", 0},
      {"-123456789", D, 2, "%-123456789.00", 0},
      {"123456789.12345678", D, 8, "123456789.12345680", 0},
      {"5883516.123456789", D, 8, "5883516.12345679", 2},
      {"0.000000005", D, 8, "0.00000001", 8},
      {"0.0000000049999", D, 8, "0.00000000", 8},
      {"12.345678", S, 2, "12.35", 7},
      {"1234567.9", S, 2, "1234567.88", 2},
      {"16777217", S, 2, "16777216.00", 1},
      {"1e13", S, 2, "%9999999827968.00", 0},
      {"-1e12", S, 2, "%-999999995904.00", 0},
      {"1e15", S, 2, "% 99999998.70E+07", 0},
      {"1e30", S, 2, "% 10000000.15E+23", 0},
      {"-1e30", S, 2, "%-10000000.15E+23", 0},
      {"3.4e38", S, 2, "% 33999999.52E+31", 0},
      {"1e14", S, 4, "% 10000000.0377E+07", 0},
      {"-2e12", S, 2, "%-19999999.92E+05", 0},
      {"1e14", D, 8, "% 10000000.00000000D+07", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.amount) + (row.width == S ? " single" : " double") +
                 ", decimals " + std::to_string(row.decimals));
    // Literal text around the field shows that the suffix follows every form directly.
    const AmountMask mask{"<", 9, row.decimals, ">"};
    std::string expected(static_cast<std::size_t>(row.blanks) + 1, ' ');
    expected.front() = '<';
    expected.append(row.text).append(">");
    EXPECT_EQ(formatDecimalText(mask, row.amount, row.width), expected);
  }
}

TEST(FormatAmount, WholeLinesOfTheProgram) {
  EXPECT_EQ(formatAmount(parseMask(kSecondMask), 0.0034722222480922937f),
            "Guadagno al secondo: Euro         0.0035");
  EXPECT_EQ(formatAmount(parseMask(kPreciseMask), 74.519688),
            "(Euro        74.51968800)");
  EXPECT_EQ(formatAmount(parseMask(kPreciseMask), -74.175544),
            "(Euro       -74.17554400)");
  EXPECT_EQ(formatAmount(parseMask(kHourMask), 1e15f),
            "Guadagno all'ora:    Euro % 99999998.70E+07");
  // The longest line of the program: the per-second amount in the exponent form.
  const std::string longest = formatAmount(parseMask(kSecondMask), -3.4e38f);
  EXPECT_EQ(longest, "Guadagno al secondo: Euro %-33999999.5214E+31");
  EXPECT_EQ(longest.size(), 45U);
}

TEST(FormatAmount, OtherFieldShapes) {
  struct Row {
    int integerPositions;
    int decimals;
    double amount;
    const char* field;
  };
  const Row rows[] = {
      {2, 1, 9.96, "10.0"},          // the carry fills both positions
      {2, 1, -9.96, "%-10.0"},       // the sign no longer fits
      {2, 1, -0.04, "-0.0"},         // minus and zero share the two positions
      {2, 1, 123456.0, "%123456.0"},  // widest widened form, r = p + 4
      {2, 1, 1234567.0, "% 1.2D+06"},
      {2, 1, -123456.0, "%-1.2D+05"},
      {2, 21, 0.5e-21, " 0.000000000000000000001"},
      {2, 21, 0.49e-21, " 0.000000000000000000000"},
      {22, 1, 1e25, "%1" "0000000000" "0000000000" "00000" ".0"},
      {22, 1, 1e26, "% 1" "0000000000" "0000000000" ".0D+06"},
  };
  for (const Row& row : rows) {
    const AmountMask mask{"", row.integerPositions, row.decimals, ""};
    EXPECT_EQ(formatAmount(mask, row.amount), row.field)
        << row.amount << " in " << row.integerPositions << "." << row.decimals;
  }
}

TEST(FormatAmount, ExponentsOfHundredOrMoreTakeThreeDigits) {
  const AmountMask mask{"", 9, 2, ""};
  EXPECT_EQ(formatAmount(mask, 1e300), "% 10000000.00D+293");
  EXPECT_EQ(formatAmount(mask, -1.7976931348623157e308), "%-17976931.35D+301");
  EXPECT_EQ(formatAmount(mask, 1e15), "% 10000000.00D+08");
}

TEST(FormatAmount, RefusesAMaskOutOfRange) {
  EXPECT_THROW(formatAmount(AmountMask{"", 1, 2, ""}, 1.0), std::invalid_argument);
  EXPECT_THROW(formatAmount(AmountMask{"", 9, 0, ""}, 1.0f), std::invalid_argument);
  EXPECT_THROW(formatAmount(AmountMask{"", 20, 4, ""}, 1.0), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------
// Reference rendering: exact decimal expansion of the binary value, then the rules
// applied with plain string arithmetic.

// A magnitude 0.digits x 10^exponent; digits have no leading or trailing zero and are
// empty for zero.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// mantissa * 2^e2 written out exactly, through a bignum in base 10^9.
Decimal exactDecimal(double magnitude) {
  Decimal out;
  if (magnitude == 0.0) return out;
  constexpr std::uint64_t kBase = 1000000000;
  int e2 = 0;
  const double fraction = std::frexp(magnitude, &e2);
  std::uint64_t mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  e2 -= 53;
  std::vector<std::uint64_t> limbs;  // least significant first
  while (mantissa != 0) {
    limbs.push_back(mantissa % kBase);
    mantissa /= kBase;
  }
  const auto multiply = [&limbs](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint64_t& limb : limbs) {
      const std::uint64_t v = limb * factor + carry;
      limb = v % kBase;
      carry = v / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(carry % kBase);
  };
  int decimalShift = 0;
  if (e2 >= 0) {
    for (int left = e2; left > 0; left -= 29) multiply(std::uint64_t{1} << std::min(left, 29));
  } else {
    // mantissa * 2^e2 = mantissa * 5^-e2 * 10^e2
    for (int left = -e2; left > 0; left -= 13) {
      std::uint64_t power = 1;
      for (int i = 0; i < std::min(left, 13); ++i) power *= 5;
      multiply(power);
    }
    decimalShift = e2;
  }
  std::string text = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(limbs[i]);
    text += std::string(9 - limb.size(), '0') + limb;
  }
  out.exponent = static_cast<int>(text.size()) + decimalShift;
  text.erase(text.find_last_not_of('0') + 1);
  out.digits = text;
  return out;
}

// The first `keep` digits (0 past the end), with one unit added at the last of them
// when the digit after them is 5 or more; one digit longer after a carry out.
std::string keepAndRound(const std::string& digits, int keep) {
  const int size = static_cast<int>(digits.size());
  std::string kept;
  for (int i = 0; i < keep; ++i) kept += i < size ? digits[static_cast<std::size_t>(i)] : '0';
  const char decider = (keep >= 0 && keep < size) ? digits[static_cast<std::size_t>(keep)] : '0';
  if (decider >= '5') {
    int i = keep - 1;
    for (; i >= 0 && kept[static_cast<std::size_t>(i)] == '9'; --i) {
      kept[static_cast<std::size_t>(i)] = '0';
    }
    if (i < 0) {
      kept.insert(0, "1");
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  return kept;
}

// The 16-digit rounding; nothing when the value lies within a few thousandths of a unit
// of a 16-digit halfway point, where either neighbour is right.
std::optional<Decimal> roundToSixteen(const Decimal& exact) {
  if (exact.digits.size() <= 16) return exact;
  std::string tail = exact.digits.substr(16, 3);
  tail.resize(3, '0');
  const int after = std::stoi(tail);
  if (after >= 495 && after <= 504) return std::nullopt;
  Decimal out;
  out.digits = keepAndRound(exact.digits, 16);
  out.exponent = exact.exponent + (out.digits.size() > 16 ? 1 : 0);
  out.digits.erase(out.digits.find_last_not_of('0') + 1);
  return out;
}

std::optional<std::string> referenceField(int p, int d, double amount, char letter) {
  const bool negative = amount < 0.0;
  const std::optional<Decimal> s = roundToSixteen(exactDecimal(std::fabs(amount)));
  if (!s) return std::nullopt;
  const std::string sign = negative ? "-" : "";

  // The amount times 10^d, rounded at the place 10^-(d+1), as a whole number.
  std::string scaled = s->digits.empty() ? "" : keepAndRound(s->digits, s->exponent + d);
  const std::size_t decimals = static_cast<std::size_t>(d);
  if (scaled.size() < decimals + 1) scaled.insert(0, decimals + 1 - scaled.size(), '0');
  std::string integerPart = scaled.substr(0, scaled.size() - decimals);
  const std::string decimalPart = scaled.substr(scaled.size() - decimals);
  integerPart.erase(0, integerPart.find_first_not_of('0'));
  const int n = static_cast<int>(integerPart.size());
  if (integerPart.empty()) integerPart = "0";
  const int r = n + (negative ? 1 : 0);

  if (r <= p) {
    const std::string number = sign + integerPart + "." + decimalPart;
    return std::string(static_cast<std::size_t>(p + 1 + d) - number.size(), ' ') + number;
  }
  if (r <= p + 4) return "%" + sign + integerPart + "." + decimalPart;

  const int m = p - 1;
  std::string kept = keepAndRound(s->digits, m + d);
  int exponent = s->exponent;
  if (static_cast<int>(kept.size()) > m + d) {
    ++exponent;
    kept.pop_back();
  }
  const int e = exponent - m;
  char exponentText[16];
  std::snprintf(exponentText, sizeof exponentText, "%c%c%02d", letter, e < 0 ? '-' : '+',
                std::abs(e));
  return std::string("%") + (negative ? "-" : " ") + kept.substr(0, static_cast<std::size_t>(m)) +
         "." + kept.substr(static_cast<std::size_t>(m)) + exponentText;
}

TEST(ReferenceDecimal, ExpandsBinaryValuesExactly) {
  EXPECT_EQ(exactDecimal(2.135).digits, "21349999999999997868371792719699442386627197265625");
  EXPECT_EQ(exactDecimal(2.135).exponent, 1);
  EXPECT_EQ(exactDecimal(static_cast<double>(2.135f)).digits, "21349999904632568359375");
  EXPECT_EQ(exactDecimal(static_cast<double>(1e30f)).digits, "100000001504746621987668885504");
  EXPECT_EQ(exactDecimal(static_cast<double>(1e30f)).exponent, 31);
  EXPECT_EQ(exactDecimal(0.00049).exponent, -3);
  const Decimal tiny = exactDecimal(std::ldexp(1.0, -1074));
  EXPECT_EQ(tiny.exponent, -323);
  EXPECT_EQ(tiny.digits.substr(0, 10), "4940656458");
  EXPECT_EQ(tiny.digits.size(), 751U);
}

struct Case {
  int integerPositions;
  int decimals;
  double value;  // the amount, exactly; a 32-bit one widened
  bool single;
};

class CaseMaker {
 public:
  std::mt19937_64 rng{20240611};

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }
  bool coin() { return (rng() & 1) != 0; }

  // A program mask half of the time, any legal field otherwise.
  std::pair<int, int> shape() {
    if (coin()) {
      const int programDecimals[] = {2, 4, 8};
      return {9, programDecimals[uniform(0, 2)]};
    }
    const int p = uniform(2, 22);
    return {p, uniform(1, 23 - p)};
  }

  Case make(int p, int d, double value, bool single) {
    if (coin()) value = -value;
    if (single) value = static_cast<double>(static_cast<float>(value));
    return Case{p, d, value, single};
  }

  // A few units in the last place away from the value, in the amount's own width.
  double nudge(double value, bool single) {
    const int steps = uniform(-3, 3);
    if (single) {
      auto f = static_cast<float>(value);
      for (int i = 0; i < std::abs(steps); ++i) {
        f = std::nextafter(f, steps < 0 ? 0.0f : HUGE_VALF);
      }
      return static_cast<double>(f);
    }
    for (int i = 0; i < std::abs(steps); ++i) value = std::nextafter(value, steps < 0 ? 0.0 : HUGE_VAL);
    return value;
  }

  Case randomBits(bool single) {
    const auto [p, d] = shape();
    for (;;) {
      const std::uint64_t bits = rng();
      double value = 0;
      if (single) {
        const auto low = static_cast<std::uint32_t>(bits);
        float f = 0;
        std::memcpy(&f, &low, sizeof f);
        value = static_cast<double>(f);
      } else {
        std::memcpy(&value, &bits, sizeof value);
      }
      if (std::isfinite(value)) return Case{p, d, value, single};
    }
  }

  Case logUniform(bool single) {
    const auto [p, d] = shape();
    return make(p, d, std::pow(10.0, -12.0 + 29.0 * unit()), single);
  }

  // Near a half unit of the last decimal place: the digit after it decides.
  Case nearRoundingPlace(bool single) {
    const auto [p, d] = shape();
    const double unitOfPlace = std::pow(10.0, -d);
    const double whole = coin() ? 0.0 : std::floor(unit() * std::pow(10.0, uniform(0, 8)));
    const double value = (whole + 0.5) * unitOfPlace;
    return make(p, d, nudge(value, single), single);
  }

  // Near the magnitudes where the fixed form gives way to the widened form (10^p, and
  // 10^(p-1) for a negative amount) and the widened to the exponent form (10^(p+4),
  // 10^(p+3) for a negative amount).
  Case nearFormBoundary(bool single) {
    const auto [p, d] = shape();
    const int powers[] = {p - 1, p, p + 3, p + 4};
    const double boundary = std::pow(10.0, powers[uniform(0, 3)]);
    double value = boundary;
    switch (uniform(0, 2)) {
      case 0: value = boundary - unit() * std::pow(10.0, -d); break;
      case 1: value = boundary * (1.0 + (unit() - 0.5) * 1e-14); break;
      default: break;
    }
    return make(p, d, nudge(value, single), single);
  }
};

TEST(FormatAmount, AgreesWithExactDecimalReference) {
  CaseMaker maker;
  std::vector<Case> cases;
  for (int i = 0; i < 2500; ++i) cases.push_back(maker.randomBits(false));
  for (int i = 0; i < 2500; ++i) cases.push_back(maker.randomBits(true));
  for (int i = 0; i < 5000; ++i) cases.push_back(maker.logUniform(i % 2 == 0));
  for (int i = 0; i < 5000; ++i) cases.push_back(maker.nearRoundingPlace(i % 2 == 0));
  for (int i = 0; i < 5000; ++i) cases.push_back(maker.nearFormBoundary(i % 2 == 0));

  int compared = 0;
  int failures = 0;
  for (const Case& c : cases) {
    const std::optional<std::string> expected =
        referenceField(c.integerPositions, c.decimals, c.value, c.single ? 'E' : 'D');
    if (!expected) continue;
    ++compared;
    const AmountMask mask{"", c.integerPositions, c.decimals, ""};
    const std::string got = c.single ? formatAmount(mask, static_cast<float>(c.value))
                                     : formatAmount(mask, c.value);
    if (got != *expected && ++failures <= 10) {
      char value[40];
      std::snprintf(value, sizeof value, "%a", c.value);
      ADD_FAILURE() << value << (c.single ? " single" : " double") << " in "
                    << c.integerPositions << "." << c.decimals << ": got \"" << got
                    << "\", expected \"" << *expected << "\"";
    }
  }
  EXPECT_EQ(failures, 0);
  // Only values near a 16-digit halfway point are left out.
  EXPECT_GT(compared, static_cast<int>(cases.size()) * 95 / 100);
}

}  // namespace
}  // namespace rug
