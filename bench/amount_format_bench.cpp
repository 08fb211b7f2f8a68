// Cost of rendering one amount line through the program's print masks, set against the
// C library's fixed-point printing of the same values into a buffer.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/amount_format.hpp"

namespace {

constexpr const char* kLiveMask = "Ora stai guadagnando Euro #########.##";
constexpr const char* kPreciseMask = "(Euro #########.########)";
constexpr const char* kSecondMask = "Guadagno al secondo: Euro #########.####";
constexpr const char* kMonthMask = "Guadagno al mese:    Euro #########.##";
constexpr std::size_t kValueCount = 4096;

// Amounts of the sizes each line shows: the live total up to some thousands of euro,
// the precise live total (either sign), a pay per second below one euro, a monthly pay.
std::vector<double> amounts(const char* maskText) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> live(0.0, 20000.0);
  std::uniform_real_distribution<double> precise(-500.0, 5000.0);
  std::uniform_real_distribution<double> second(0.0, 0.5);
  std::uniform_real_distribution<double> month(500.0, 20000.0);
  const std::string text = maskText;
  std::vector<double> values(kValueCount);
  for (double& v : values) {
    if (text == kLiveMask) {
      v = live(rng);
    } else if (text == kPreciseMask) {
      v = precise(rng);
    } else if (text == kSecondMask) {
      v = static_cast<double>(static_cast<float>(second(rng)));  // a 32-bit amount
    } else {
      v = month(rng);
    }
  }
  return values;
}

void formatDouble(benchmark::State& state, const char* maskText) {
  const rug::AmountMask mask = rug::parseMask(maskText);
  const std::vector<double> values = amounts(maskText);
  std::size_t i = 0;
  for (auto _ : state) {
    std::string line = rug::formatAmount(mask, values[i]);
    benchmark::DoNotOptimize(line);
    i = (i + 1) % kValueCount;
  }
}

void formatSingle(benchmark::State& state, const char* maskText) {
  const rug::AmountMask mask = rug::parseMask(maskText);
  std::vector<float> values;
  for (double v : amounts(maskText)) values.push_back(static_cast<float>(v));
  std::size_t i = 0;
  for (auto _ : state) {
    std::string line = rug::formatAmount(mask, values[i]);
    benchmark::DoNotOptimize(line);
    i = (i + 1) % kValueCount;
  }
}

void printFixed(benchmark::State& state, const char* maskText) {
  const int decimals = rug::parseMask(maskText).decimalPlaces;
  const std::vector<double> values = amounts(maskText);
  char buffer[64];
  std::size_t i = 0;
  for (auto _ : state) {
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, values[i]);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
    i = (i + 1) % kValueCount;
  }
}

BENCHMARK_CAPTURE(formatDouble, live, kLiveMask);
BENCHMARK_CAPTURE(printFixed, live, kLiveMask);
BENCHMARK_CAPTURE(formatDouble, precise, kPreciseMask);
BENCHMARK_CAPTURE(printFixed, precise, kPreciseMask);
BENCHMARK_CAPTURE(formatSingle, second, kSecondMask);
BENCHMARK_CAPTURE(printFixed, second, kSecondMask);
BENCHMARK_CAPTURE(formatDouble, month, kMonthMask);
BENCHMARK_CAPTURE(printFixed, month, kMonthMask);

}  // namespace

BENCHMARK_MAIN();
