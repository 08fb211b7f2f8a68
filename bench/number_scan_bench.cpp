// Cost of reading a typed line as a number, for the integer and the single target, set
// against the C library's strtod on the same texts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/number_scan.hpp"

namespace {

// A line of the greatest length: 255 digits with a point in the middle.
std::string longLine() {
  std::string line;
  for (int i = 0; line.size() < 255; ++i) {
    line += line.size() == 127 ? '.' : static_cast<char>('0' + (i % 9) + 1);
  }
  return line;
}

void readIntegerLine(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(rug::readInteger(line));
  }
}

void readSingleLine(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(rug::readSingle(line));
  }
}

void strtodLine(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    char* end = nullptr;
    benchmark::DoNotOptimize(std::strtod(line.c_str(), &end));
    benchmark::DoNotOptimize(end);
  }
}

}  // namespace

BENCHMARK_CAPTURE(readIntegerLine, pay_27200, std::string("27200"));
BENCHMARK_CAPTURE(strtodLine, pay_27200, std::string("27200"));
BENCHMARK_CAPTURE(readIntegerLine, blanks_minus_1200, std::string("  -1200  "));
BENCHMARK_CAPTURE(strtodLine, blanks_minus_1200, std::string("  -1200  "));
BENCHMARK_CAPTURE(readSingleLine, days_272, std::string("272"));
BENCHMARK_CAPTURE(strtodLine, days_272, std::string("272"));
BENCHMARK_CAPTURE(readSingleLine, hours_7_5, std::string("7.5"));
BENCHMARK_CAPTURE(strtodLine, hours_7_5, std::string("7.5"));
BENCHMARK_CAPTURE(readSingleLine, exponent_1_5E3, std::string("1.5E3"));
BENCHMARK_CAPTURE(strtodLine, exponent_1_5E3, std::string("1.5E3"));
BENCHMARK_CAPTURE(readSingleLine, long_255, longLine());
BENCHMARK_CAPTURE(strtodLine, long_255, longLine());

BENCHMARK_MAIN();
