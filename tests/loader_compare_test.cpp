// The loader reads blocks and parses numbers in place; the reference reads a line at a time and
// every number with `>>`. They must agree on the table and the result for every input, whatever
// the table held before and wherever block boundaries fall. The cells after a number show whether
// its read failed and where it stopped: a failed read leaves the rest of its line unread.
#include <gtest/gtest.h>

#include "support/random_results.h"
#include "support/reference_loader.h"

namespace {

using koridok::test::CompareWithReference;
using koridok::test::Random;
using koridok::test::RandomResultFile;
using koridok::test::RandomTable;

// Small blocks put a boundary inside every number and line end; 64 bytes and a little more let
// the wide scan run and still cross boundaries often.
const std::size_t block_sizes[] = {
    1, 2, 3, 5, 8, 63, 64, 65, 67, 100, 129, 200, koridok::default_block_size};

TEST(LoaderMatchesReference, HostileCases) {
  const std::string cases[] = {
      "",
      "\n",
      "\r\n",
      "\r",
      "\r\r\n",
      " \n1 2\n",
      "2 3\n1 2 3\n4 5 6\n",
      "2 3\r\n1 2 3\r\n4 5 6\r\n",
      "2 3\n1 2 3\n4 5 6",
      "2 3\n1 2 3 4 5 6 7 8\n4\n",
      "3 3",
      "3 3\n",
      "3 5 1 2 x 4",
      "3 1 99",
      "0 -1\n1 2\n",
      "-0 3\n1 2 3\n",
      "+2 +2\n+1 -1\n-0 +0\n",
      "2 2\n- 1\n+\n",
      "2 2\n-\n+",
      "1 8\n2147483647 -2147483648 2147483648 1\n",
      "1 4\n-2147483649 1 2 3\n",
      "1 4\n99999999999999999999999999999 1 2 3\n",
      "1 4\n000000000000000000000000000000000000000000000000000000000000000000000042 1 2 3\n",
      "1 4\n12345678 123456789 1234567890 12345678901\n",
      "1 4\n1\t2\v3\f4\n",
      "1 4\n1\r2\r3\r4\r\n",
      "1 4\n0x1F 5\n",
      "1 4\n12.5 40 50\n",
      "1 4\n95,88,91\n",
      "1 4\n1 2\x00 3 4\n",
      "1 4\n1 \xff 3 4\n",
      "1 4\n1 2a 3 4\n",
      "1 4\n1 2- 3 4\n",
      "1 4\n1 -2 -3 -4\n",
      "2 2\n\n5 6\n",
      "3 2\n1\n\n",
      "2 100\n" + std::string(300, ' ') + "7\n8" + std::string(300, '\t') + "9\n",
      "1 3\n" + std::string(5000, '0') + "1 2 3\n",
      "1 100\n" + std::string(130, '9') + " 1\n",
      "abc\n",
      "2147483648 0\n",
      "3,4\n1 2 3 4\n",
      "\xEF\xBB\xBF"
      "2 2\n1 2\n3 4\n",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "\xEF\xBB\xBF\n1 1\n",
      "\xEF\xBB\xBF\r\n1 1\n",
      "\xEF\xBB\xBF"
      "3 4",
      "2 2\n\xEF\xBB\xBF"
      "1 2\n3 \xEF\xBB\xBF\n",
  };
  const LapTable befores[] = {{}, {{7, 7, 7, 7, 7}, {8}, {}, {9, 9}}};
  for (const std::string& file : cases) {
    for (const LapTable& before : befores) {
      for (const std::size_t block_size : block_sizes) {
        const std::string difference = CompareWithReference(file, before, block_size);
        ASSERT_EQ(difference, "");
      }
    }
  }
}

TEST(LoaderMatchesReference, LongLinesOfNumbers) {
  // Rows long enough to run the wide scan for many blocks, with a fault here and there.
  Random random(7);
  for (int round = 0; round < 30; ++round) {
    const auto laps = 1 + random.Below(400);
    std::string file = "5 " + std::to_string(laps) + "\n";
    for (int i = 0; i < 5; ++i) {
      for (std::uint64_t j = 0; j < laps + random.Below(3); ++j) {
        if (j) file += random.Below(8) ? " " : "  \t";
        file += std::to_string(random.Below(100000));
        if (random.Below(500) == 0) file += "x";
      }
      file += random.Below(4) ? "\n" : "\r\n";
    }
    for (const std::size_t block_size : block_sizes) {
      const std::string difference = CompareWithReference(file, RandomTable(random), block_size);
      ASSERT_EQ(difference, "");
    }
  }
}

TEST(LoaderMatchesReference, SeededRandomFiles) {
  Random random(20261215);
  for (int round = 0; round < 20000; ++round) {
    const std::string file = RandomResultFile(random);
    const LapTable before = RandomTable(random);
    const std::size_t block_size = block_sizes[random.Below(std::size(block_sizes))];
    // A header may ask for a table of gigabytes; a mebibyte is plenty for these files, and now and
    // then a tight limit compares refusals too.
    const std::uint64_t limit = random.Below(4) ? std::uint64_t{1} << 20 : random.Below(300);
    const std::string difference = CompareWithReference(file, before, block_size, limit);
    ASSERT_EQ(difference, "") << "round " << round;
  }
}

}  // namespace
