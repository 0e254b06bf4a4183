// The loader reads blocks and parses numbers in place; the reference reads a line at a time and
// every number with `>>`. They must agree on the table and the result for every input, whatever
// the table held before, wherever block boundaries fall, and whichever scan kernel reads the
// numbers. The cells after a number show whether its read failed and where it stopped: a failed
// read leaves the rest of its line unread.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/random_results.h"
#include "support/reference_loader.h"

namespace {

using koridok::Kernel;

}  // namespace

namespace koridok {

// Names a kernel in the test names that ctest shows.
void PrintTo(Kernel kernel, std::ostream* os) { *os << KernelName(kernel); }

}  // namespace koridok

namespace {
using koridok::test::CompareWithReference;
using koridok::test::Random;
using koridok::test::RandomResultFile;
using koridok::test::RandomTable;

// Every kernel, available here or not: one the processor lacks shows as skipped.
class LoaderMatchesReference : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!koridok::KernelAvailable(GetParam())) {
      GTEST_SKIP() << koridok::KernelName(GetParam()) << " is not available on this processor";
    }
  }

  std::string Compare(const std::string& file, const LapTable& before, std::size_t block_size,
                      std::uint64_t limit = koridok::max_table_bytes) {
    return CompareWithReference(file, before, block_size, limit, GetParam());
  }
};

// Small blocks put a boundary inside every number and line end; 64 bytes and a little more let
// the wide scan run and still cross boundaries often.
const std::size_t block_sizes[] = {
    1, 2, 3, 5, 8, 63, 64, 65, 67, 100, 129, 200, koridok::default_block_size};

TEST_P(LoaderMatchesReference, HostileCases) {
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
        const std::string difference = Compare(file, before, block_size);
        ASSERT_EQ(difference, "");
      }
    }
  }
}

TEST_P(LoaderMatchesReference, LongLinesOfNumbers) {
  // Rows long enough to run the wide scan for many blocks, some wider than the loader's scratch
  // buffer of 4096 cells, with numbers of 1 to 10 digits, most of them short, and a fault here and
  // there.
  Random random(7);
  for (int round = 0; round < 30; ++round) {
    const auto laps = round < 3 ? 4097 + random.Below(6000) : 1 + random.Below(400);
    std::string file = "5 " + std::to_string(laps) + "\n";
    for (int i = 0; i < 5; ++i) {
      for (std::uint64_t j = 0; j < laps + random.Below(3); ++j) {
        if (j) file += random.Below(8) ? " " : "  \t";
        const auto digits = random.Below(4) ? 1 + random.Below(3) : 4 + random.Below(7);
        std::string number = std::to_string(random.Below(10000000000));
        number.resize(std::min<std::size_t>(number.size(), digits));
        file += number;
        if (random.Below(500) == 0) file += "x";
      }
      file += random.Below(4) ? "\n" : "\r\n";
    }
    for (const std::size_t block_size : block_sizes) {
      const std::string difference = Compare(file, RandomTable(random), block_size);
      ASSERT_EQ(difference, "");
    }
  }
}

TEST_P(LoaderMatchesReference, EveryPositionOfAChunk) {
  // A line of short numbers with something else at each byte position of its first chunks: a
  // sign, a byte that is no number, each blank and line end, a number of 1 to 11 digits that may
  // run across the end of a chunk. The wide scan starts a line at its first byte.
  const std::string line =
      "12 345 6 78 9 10 111 2 33 44 555 6 7 88 99 0 1 22 333 4 55 66 7 888 9 0 11 2 333 44 5 66";
  const std::string others[] = {
      "+5",        "-7",         "+",          "-",           "x",           "\0",
      "\xff",      ".",          ",",          "\t",          "\v",          "\f",
      "\r",        "\r\n",       "\n",         "1",           "1234",        "12345678",
      "123456789", "1234567890", "2147483648", "00000000042", "99999999999", "-2147483648"};
  for (std::size_t at = 0; at <= 130; ++at) {
    for (const std::string& other : others) {
      std::string row = line + " " + line;
      row.insert(std::min(at, row.size()), other);
      const std::string file = "2 60\n" + row + "\n" + row + "\n";
      for (const std::size_t block_size : {std::size_t{65}, koridok::default_block_size}) {
        const std::string difference = Compare(file, {{1, 2, 3}}, block_size);
        ASSERT_EQ(difference, "") << "at " << at;
      }
    }
  }
}

TEST_P(LoaderMatchesReference, SeededRandomFiles) {
  Random random(20261215);
  for (int round = 0; round < 20000; ++round) {
    const std::string file = RandomResultFile(random);
    const LapTable before = RandomTable(random);
    const std::size_t block_size = block_sizes[random.Below(std::size(block_sizes))];
    // A header may ask for a table of gigabytes; a mebibyte is plenty for these files, and now and
    // then a tight limit compares refusals too.
    const std::uint64_t limit = random.Below(4) ? std::uint64_t{1} << 20 : random.Below(300);
    const std::string difference = Compare(file, before, block_size, limit);
    ASSERT_EQ(difference, "") << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LoaderMatchesReference,
                         testing::Values(Kernel::portable, Kernel::sse2, Kernel::avx2,
                                         Kernel::avx512),
                         [](const testing::TestParamInfo<Kernel>& kernel) {
                           return std::string(koridok::KernelName(kernel.param));
                         });

}  // namespace
