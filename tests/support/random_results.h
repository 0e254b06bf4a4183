#ifndef KORIDOK_TESTS_RANDOM_RESULTS_H
#define KORIDOK_TESTS_RANDOM_RESULTS_H

#include <cstdint>
#include <string>

#include "my_functions.h"

namespace koridok::test {

// A small generator whose sequence is the same on every platform, unlike the standard
// distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15u + 1) {}
  std::uint64_t Next();
  // A whole number from 0 to `n` - 1.
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }

 private:
  std::uint64_t state_;
};

// A result file that is mostly malformed: odd headers, junk, signs, overflow, every blank, every
// line end, short, long and missing lines, and sometimes no final line end.
std::string RandomResultFile(Random& random);

// A small table with rows of different lengths, standing for what a previous file left.
LapTable RandomTable(Random& random);

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_RANDOM_RESULTS_H
