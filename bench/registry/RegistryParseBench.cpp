// Measures how the registry hive's parse time grows with the number of keys: hives of N
// and 4N keys (three values each) are parsed in turn, interleaved, and the median times
// and their ratio printed. A linear parser gives a ratio near 4.
//
//   registry_parse_bench [keys] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Registry.h"

namespace {

using bench::Median;
using bench::Ms;
using bench::TClock;

std::string BuildHive(int keys) {
  std::string text;
  for (int i = 0; i < keys; ++i) {
    text += "[Software\\Tavelo Multimedia\\Channel " + std::to_string(i) + "]\n";
    text += "\"Name\"=\"Channel " + std::to_string(i) + "\"\n\"Number\"=dword:0000002a\n\"Block\"=hex:01,02,03\n";
  }
  return text;
}

double ParseMs(const std::string& hive) {
  const auto start = TClock::now();
  const auto keys = platform::Registry::ParseHive(hive);
  const auto end = TClock::now();
  if (keys.empty()) std::abort();
  return Ms(end - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string small = BuildHive(keys);
  const std::string large = BuildHive(keys * 4);
  std::vector<double> smallMs, largeMs;
  for (int r = 0; r < rounds; ++r) {
    smallMs.push_back(ParseMs(small));
    largeMs.push_back(ParseMs(large));
  }
  const double a = Median(smallMs), b = Median(largeMs);
  std::printf("keys %d: %.2f ms; keys %d: %.2f ms; ratio %.2f (4 is linear, 16 quadratic)\n", keys, a, keys * 4, b,
              b / a);
  return 0;
}
