#include "random_results.h"

namespace koridok::test {

std::uint64_t Random::Next() {  // splitmix64
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

namespace {

std::string Digits(Random& random, std::uint64_t count) {
  std::string s;
  for (std::uint64_t i = 0; i < count; ++i) s += static_cast<char>('0' + random.Below(10));
  return s;
}

std::string Token(Random& random) {
  static const char* const odd[] = {
      "2147483647",
      "2147483648",
      "999999999",  // the sentinel of a lap not timed
      "9999999999",
      "-2147483648",
      "-2147483649",
      "+0",
      "-0",
      "0x1F",
      "+",
      "-",
      "--5",
      "+-5",
      "12.5",
      "7,8",
      "x",
      "abc",
      "\xff",
      ("\x80"
       "9"),
      ".",
      "1e3",
      "00000000000000000000089",
  };
  switch (random.Below(12)) {
    case 0:
      return odd[random.Below(sizeof odd / sizeof *odd)];
    case 1:
      return Digits(random, 1 + random.Below(25));  // any length, overflow included
    case 2:
      return (random.Below(2) ? "-" : "+") + std::to_string(random.Below(200));
    case 3:
      return std::string(1, static_cast<char>(random.Below(256)));
    default:
      return std::to_string(random.Below(200));
  }
}

std::string Blanks(Random& random) {
  static const char blanks[] = {' ', ' ', ' ', '\t', '\v', '\f', '\r'};
  std::string s(1, blanks[random.Below(sizeof blanks)]);
  while (random.Below(4) == 0) s += blanks[random.Below(sizeof blanks)];
  return s;
}

std::string LineEnd(Random& random) {
  switch (random.Below(8)) {
    case 0:
      return "\r\n";
    case 1:
      return "\r";
    default:
      return "\n";
  }
}

// A line of `tokens` tokens; with a `width`, of numbers of that many digits, leading zeros too, and
// a token of any kind now and then.
std::string Line(Random& random, std::uint64_t tokens, std::uint64_t width = 0) {
  std::string s = random.Below(4) == 0 ? Blanks(random) : "";
  for (std::uint64_t i = 0; i < tokens; ++i) {
    if (i) s += width && random.Below(8) ? " " : Blanks(random);
    s += width && random.Below(32) ? Digits(random, width) : Token(random);
  }
  if (random.Below(4) == 0) s += Blanks(random);
  return s;
}

}  // namespace

std::string RandomResultFile(Random& random) {
  const auto n = random.Below(7);
  const auto m = random.Below(9);
  std::string file;
  switch (random.Below(8)) {
    case 0:
      file = Line(random, random.Below(4));
      break;
    case 1:
      file = std::to_string(n) + Blanks(random) + Token(random);
      break;
    case 2:
      file = "-" + std::to_string(n) + " " + std::to_string(m);
      break;
    default:
      file = std::to_string(n) + Blanks(random) + std::to_string(m);
      if (random.Below(3) == 0) file += Blanks(random) + Token(random);
  }
  const auto lines = random.Below(n + 3);
  for (std::uint64_t i = 0; i < lines; ++i) {
    file += LineEnd(random);
    // Mostly the lap count, give or take; now and then a line long enough to cross a block, half
    // of those of numbers of one width, as timing systems write them, up to ten digits.
    if (random.Below(16) == 0) {
      file += Line(random, 40 + random.Below(200), random.Below(2) ? 1 + random.Below(10) : 0);
    } else {
      file += Line(random, random.Below(m + 3));
    }
  }
  if (random.Below(2)) file += LineEnd(random);
  return file;
}

LapTable RandomTable(Random& random) {
  LapTable t(std::size_t(random.Below(8)));
  for (auto& row : t) {
    row.resize(std::size_t(random.Below(10)));
    for (int& cell : row) cell = static_cast<int>(random.Below(300)) - 50;
  }
  return t;
}

}  // namespace koridok::test
