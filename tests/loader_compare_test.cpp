// The loader reads blocks and parses numbers in place; the reference reads a line at a time and
// every number with `>>`. They must agree on the table and the result for every input, whatever
// the table held before, wherever block boundaries fall, whichever scan kernel reads the numbers,
// whether the bytes come from a stream, a file's descriptor or a pipe that delivers them one at a
// time, and wherever a read error strikes. The cells after a number show whether its read failed
// and where it stopped: a failed read leaves the rest of its line unread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "internal/block_reader.h"
#include "support/emulated_kernels.h"
#include "support/random_results.h"
#include "support/reference_loader.h"
#include "support/support.h"

namespace koridok {

// Names a kernel in failure messages.
void PrintTo(const KernelInfo& row, std::ostream* os) { *os << row.name; }

}  // namespace koridok

namespace {

using koridok::Encoding;
using koridok::KernelInfo;
using koridok::test::CompareWithReference;
using koridok::test::Feed;
using koridok::test::no_error;
using koridok::test::Quote;
using koridok::test::Random;
using koridok::test::RandomResultFile;
using koridok::test::RandomTable;

// Every kernel of the library, available here or not, and every kernel again as emulated code,
// which runs on any processor: a library kernel that this processor cannot run shows as skipped,
// and one that it can run but the library does not offer fails.
class LoaderMatchesReference : public testing::TestWithParam<KernelInfo> {
 protected:
  void SetUp() override {
    const KernelInfo& row = GetParam();
    if (koridok::test::Emulated(row) && row.scan == nullptr) {
      GTEST_SKIP() << row.name << " is built only over SIMDe's headers: apt-get install "
                   << koridok::test::emulation_package;
    }
    if (koridok::test::Emulated(row) || koridok::KernelAvailable(row.kernel)) return;
    if (koridok::test::CpuinfoRuns(row).value_or(false)) {
      FAIL() << row.name << " is not available, yet /proc/cpuinfo says this processor runs it";
    }
    GTEST_SKIP() << row.name << " is not available on this processor";
  }

  std::string Compare(const std::string& file, const LapTable& before, std::size_t block_size,
                      std::uint64_t limit = koridok::max_table_bytes, Feed feed = Feed::descriptor,
                      std::size_t error_at = no_error, Encoding encoding = Encoding::bytes) {
    return CompareWithReference(file, before, block_size, limit, GetParam(), feed, error_at,
                                encoding);
  }
};

// Small blocks put a boundary inside every number and line end; 64 bytes and a little more let
// the wide scan run and still cross boundaries often.
const std::size_t block_sizes[] = {
    1, 2, 3, 5, 8, 63, 64, 65, 67, 100, 129, 200, koridok::default_block_size};

const std::uint64_t table_limit = koridok::max_table_bytes;

// Each file as it is, and saved as UTF-16 in either byte order: the same text, the same table.
const Encoding encodings[] = {Encoding::bytes, Encoding::utf16le, Encoding::utf16be};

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
      // Files that are UTF-16 already: with U+FEFF after the mark, once or twice, with an odd last
      // byte, a mark alone and half a mark.
      std::string("\xFF\xFE\xFF\xFE"
                  "2\0 \0"
                  "1\0\n\0"
                  "9\0"
                  "5\0\n\0"
                  "8\0"
                  "0\0",
                  22),
      std::string("\xFE\xFF\xFE\xFF\xFE\xFF"
                  "\0"
                  "1\0 \0"
                  "1\0\n\0"
                  "5",
                  16),
      std::string("\xFF\xFE"
                  "1\0 \0"
                  "2\0\n\0"
                  "7\0 \0"
                  "8",
                  15),
      "\xFE\xFF",
      "\xFF",
  };
  const LapTable befores[] = {{}, {{7, 7, 7, 7, 7}, {8}, {}, {9, 9}}};
  for (const Encoding encoding : encodings) {
    for (const std::string& file : cases) {
      for (const LapTable& before : befores) {
        for (const std::size_t block_size : block_sizes) {
          for (const Feed feed : {Feed::stream, Feed::descriptor}) {
            const std::string difference =
                Compare(file, before, block_size, table_limit, feed, no_error, encoding);
            ASSERT_EQ(difference, "");
          }
        }
        // A pipe delivers a byte at a time whatever the block size: a byte-order mark too.
        const std::string difference =
            Compare(file, before, 256, table_limit, Feed::trickle, no_error, encoding);
        ASSERT_EQ(difference, "");
      }
    }
  }
}

TEST_P(LoaderMatchesReference, ReadErrorAtEveryByte) {
  // The racer lines before the error stay loaded, the one it cuts short loads as far as it came,
  // and the rows after it, more or fewer than the file has, are as they were.
  const std::string cases[] = {
      "3 4\n95 88 91 87\n80 85 99 100\n91 92 93 94\n",
      "2 3\r\n1 2 3\r\n4 5 6",
      "1 2\n123456789 42\n",
      "\xEF\xBB\xBF"
      "2 2\n1 2\n3 4\n",
      "3 3",
      "0\n",
      "4 1\n\n5\n\n",
      "2 40\n" + std::string(100, '1') + "\n7\n",
  };
  const LapTable befores[] = {{}, {{7, 7, 7, 7, 7}, {8}, {}, {9, 9}, {6}}};
  for (const Encoding encoding : encodings) {
    for (const std::string& file : cases) {
      const std::size_t saved_size = koridok::test::Encode(file, encoding).size();
      for (std::size_t error_at = 0; error_at <= saved_size; ++error_at) {
        for (const LapTable& before : befores) {
          for (const std::size_t block_size : {std::size_t{1}, std::size_t{3}, std::size_t{65}}) {
            for (const Feed feed : {Feed::stream, Feed::descriptor}) {
              const std::string difference =
                  Compare(file, before, block_size, table_limit, feed, error_at, encoding);
              ASSERT_EQ(difference, "");
            }
          }
        }
      }
    }
  }
}

TEST_P(LoaderMatchesReference, BlockSizesBeyondWhatCanWork) {
  // No block can be empty, and a block larger than the largest is read as the largest.
  const std::string file = "3 4\n95 88 91 87\n80 85 99 100\n91 92 93 94\n";
  for (const std::size_t block_size :
       {std::size_t{0}, koridok::max_block_size + 1, std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE("block size " + std::to_string(block_size));
    const std::string difference = Compare(file, {{1}}, block_size);
    ASSERT_EQ(difference, "");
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
        number.resize(std::min(number.size(), std::size_t(digits)));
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

TEST_P(LoaderMatchesReference, LongLinesOfShortNumbers) {
  // Real files are mostly lines of numbers of one to three digits between single blanks, which the
  // streaming loops take chunk after chunk: the digits carried from one chunk into the next, and
  // the byte before a loop's first chunk, which ends a number already read where the loader's
  // scratch buffer of 4096 cells was full, decide one value after another. The line starts at every
  // offset of a chunk from the start of a block, and rows are as wide as the scratch buffer or
  // wider.
  Random random(4096);
  for (std::size_t offset = 0; offset < koridok::scan::chunk; ++offset) {
    for (const std::size_t laps :
         {std::size_t{4095}, std::size_t{4097}, std::size_t{4110}, std::size_t{8200}}) {
      // Blanks after the counts, which the header ignores, move the racer lines.
      std::string file = "2 " + std::to_string(laps);
      file.resize(koridok::scan::chunk + offset - 1, ' ');
      file += '\n';
      for (int i = 0; i < 2; ++i) {
        for (std::size_t j = 0; j < laps; ++j) {
          const std::uint64_t digits[] = {10, 100, 1000};
          file += std::to_string(random.Below(digits[random.Below(3)]));
          file += j + 1 < laps ? " " : "\n";
        }
      }
      for (const std::size_t block_size : {std::size_t{1000}, koridok::default_block_size}) {
        const std::string difference = Compare(file, RandomTable(random), block_size);
        ASSERT_EQ(difference, "") << "line at offset " << offset << ", " << laps << " laps";
      }
    }
  }
}

TEST_P(LoaderMatchesReference, NumbersOfEveryWidthAtEveryOffset) {
  // Numbers of one to ten digits, which the kernels convert a chunk at a time up to 2147483647
  // and leave to the exact reading past it, as they leave eleven digits and more (one longer than
  // a chunk among them), start at every offset of a chunk from the start of a line, after short
  // numbers, and run across the ends of chunks and blocks: once among short numbers, as a sentinel
  // stands among lap times, then as the first of a chunk of wide numbers after another, then short
  // numbers again, at the end of a line, and once among four-digit numbers.
  const std::string numbers[] = {"7",          "42",         "123",
                                 "1234",       "98765",      "123456",
                                 "9876543",    "12345678",   "00000090",
                                 "0000",       "123456789",  "999999999",
                                 "1000000000", "2147483647", "2147483648",
                                 "4294967296", "9999999999", "000000001234",
                                 "-1234",      "+12345678",  "9999" + std::string(66, '0') + "2"};
  for (const std::string& number : numbers) {
    for (std::size_t offset = 0; offset < 2 * koridok::scan::chunk; ++offset) {
      std::string before = offset % 2 ? " " : "";
      while (before.size() < offset) before += "1 ";
      // Four-digit numbers before too, which a chunk converts by slots of four bytes unless it
      // takes a longer number.
      std::string fours(offset % 5, ' ');
      while (fours.size() < offset) fours += "1234 ";
      std::string among_fours = fours + number;
      std::string once = before + number;
      std::string wide = before + number;
      for (int i = 0; i < 20; ++i) wide += " " + number;
      const std::string last = wide;
      for (int i = 0; i < 40; ++i) {
        once += " 1";
        wide += " 1";
        among_fours += " 1234";
      }
      const std::size_t laps = offset / 2 + 21 + 40;
      const std::string file = "4 " + std::to_string(laps) + "\n" + once + "\n" + wide + "\n" +
                               last + "\n" + among_fours + "\n";
      for (const Encoding encoding : encodings) {
        for (const std::size_t block_size : {std::size_t{65}, koridok::default_block_size}) {
          if (encoding != Encoding::bytes && block_size != koridok::default_block_size) continue;
          const std::string difference = Compare(file, {{1, 2, 3}}, block_size, table_limit,
                                                 Feed::descriptor, no_error, encoding);
          ASSERT_EQ(difference, "") << number << " at offset " << offset;
        }
      }
    }
  }
}

TEST_P(LoaderMatchesReference, EveryPositionOfAChunk) {
  // A line of short numbers, one of numbers of four to eight digits, and one of numbers of one to
  // ten digits, whose short numbers have a digit of the number before them up to twelve bytes
  // back, with something else at each byte position of its first chunks: a sign, a byte that is no
  // number, among them those just below and above the digits, the blanks and the line feed, each
  // blank and line end, a number of 1 to 11 digits that may run across the end of a chunk. The wide
  // scan starts a line at its first byte.
  const std::string lines[] = {
      "12 345 6 78 9 10 111 2 33 44 555 6 7 88 99 0 1 22 333 4 55 66 7 888 9 0 11 2 333 44 5 66",
      "1234 56789 123456 7654321 12345678 9876 54321 654321 1234567 87654321 1000 20000 300000",
      "1234567890 10000000 5 20000000 7 1000000000 2 21000000 63 100000000 4 2000000000 9 1 0",
  };
  const std::string others[] = {
      "+5",        "-7",         "+",          "-",           "x",           "\0",
      "\xff",      ".",          ",",          "\t",          "\v",          "\f",
      "\r",        "\r\n",       "\n",         "1",           "1234",        "12345678",
      "123456789", "1234567890", "2147483648", "00000000042", "99999999999", "-2147483648",
      "/",         ":",          "\x08",       "\x0e",        "\x1f",        "!",
      "\x7f",      "\x80"};
  for (const std::string& line : lines) {
    for (std::size_t at = 0; at <= 130; ++at) {
      for (const std::string& other : others) {
        std::string row = line + " " + line;
        row.insert(std::min(at, row.size()), other);
        const std::string file = "2 60\n" + row + "\n" + row + "\n";
        for (const std::size_t block_size : {std::size_t{65}, koridok::default_block_size}) {
          const std::string difference = Compare(file, {{1, 2, 3}}, block_size);
          ASSERT_EQ(difference, "") << Quote(other) << " at " << at << " in " << line;
        }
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
    const Feed feed = random.Below(2) ? Feed::stream : Feed::descriptor;
    const std::size_t error_at =
        random.Below(8) == 0 ? std::size_t(random.Below(file.size() + 1)) : no_error;
    for (const Encoding encoding : encodings) {
      // In UTF-16 a file has twice the bytes, and a read error strikes as far into the text.
      const std::size_t saved_error_at =
          error_at == no_error || encoding == Encoding::bytes ? error_at : 2 + 2 * error_at;
      const std::string difference =
          Compare(file, before, block_size, limit, feed, saved_error_at, encoding);
      ASSERT_EQ(difference, "") << "round " << round;
    }
  }
}

// Where each number of a line starts and ends, and its value, for the tests that call a scan
// directly.
struct Numbers {
  std::vector<std::size_t> firsts;
  std::vector<std::size_t> ends;  // one past the last digit
  std::vector<int> values;
};

Numbers NumbersOf(const std::string& line) {
  Numbers numbers;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!koridok::scan::IsDigit(line[i])) continue;
    if (i == 0 || !koridok::scan::IsDigit(line[i - 1])) {
      numbers.firsts.push_back(i);
      numbers.values.push_back(std::stoi(line.substr(i)));
    }
    if (i + 1 == line.size() || !koridok::scan::IsDigit(line[i + 1])) numbers.ends.push_back(i + 1);
  }
  return numbers;
}

// The loader goes on after a scan by where it stopped: a scan that filled every cell asked for
// must say so, and stop between that number and the next, since the loader reads on from there.
TEST_P(LoaderMatchesReference, ScanStopsWithTheLastCellAskedFor) {
  const std::string lines[] = {
      // A number ends at the first chunk's last byte; the line feed is in the second chunk.
      "12 345 6 78 9 10 111 2 33 44 555 6 7 88 99 0 1 22 333 4 55 66 77 888 9 0 11 2 333 44 5 66\n",
      // Each chunk ends inside a number, and the line feed follows the last number at once.
      "1 22 333 4444 55555 666666 7777777 88888888 9 100 101 102 103 104 105 106 107 108 109 110 "
      "111 112 113 114 115 116 117 118 119 120 121 122 123 124 125\n",
      // Numbers as many as a chunk holds, blanks of every kind, a Windows line end.
      "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2\t3\v4\f5\r6 7 8 9 0 1 2 "
      "3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9\r\n",
  };
  for (const std::string& line : lines) {
    Numbers numbers = NumbersOf(line);
    std::vector<std::size_t>& firsts = numbers.firsts;
    const std::vector<std::size_t>& ends = numbers.ends;
    const std::vector<int>& values = numbers.values;
    firsts.push_back(line.find('\n'));
    // Blanks before, and a chunk of zeros and the overread after, as in a block.
    std::string buffer = std::string(koridok::BlockReader::front, ' ') + line +
                         std::string(koridok::scan::chunk + koridok::scan::overread, '\0');
    const char* const begin = buffer.data() + koridok::BlockReader::front;
    const char* const end = buffer.data() + buffer.size() - koridok::scan::overread;
    for (std::size_t count = 1; count <= values.size() + 1; ++count) {
      std::vector<int> cells(count + koridok::scan::cells_slack, -1);
      const char* p = begin;
      const koridok::scan::Scanned scanned = GetParam().scan(p, end, cells.data(), count);
      const std::size_t at = std::size_t(p - begin);
      const std::size_t read = scanned.count;
      SCOPED_TRACE(line + "asked for " + std::to_string(count) + ", read " + std::to_string(read) +
                   ", stopped at byte " + std::to_string(at));
      // Plain numbers of up to eight digits are the scan's to read, up to the line feed.
      ASSERT_EQ(read, std::min(count, values.size()));
      EXPECT_EQ(std::vector<int>(cells.begin(), cells.begin() + std::ptrdiff_t(read)),
                std::vector<int>(values.begin(), values.begin() + std::ptrdiff_t(read)));
      EXPECT_EQ(scanned.stop == koridok::scan::Stop::full, read == count);
      if (read > 0) {
        EXPECT_GE(at, ends[read - 1]);
      }
      EXPECT_LE(at, firsts[read]);
    }
  }
}

// A kernel reads nothing before `lookbehind` bytes ahead of where it starts, nothing past
// `overread` bytes after the end of its data, and writes no cell past `cells_slack` after the count
// asked for: each bound is placed against a page that cannot be touched, where a step past it
// faults. What it reads before its start is no part of its first number, whatever byte but a digit
// it is: those just below and above the digits too.
TEST_P(LoaderMatchesReference, ScanStaysWithinItsBounds) {
  using koridok::scan::cells_slack;
  using koridok::scan::lookbehind;
  using koridok::scan::overread;
  // Lines of short numbers and of four-, five-, eight- and nine-digit ones, of lengths around whole
  // chunks, that end in a digit, a blank or a line feed.
  Random random(64);
  std::vector<std::string> lines;
  const std::size_t lengths[] = {64, 65, 127, 128, 130, 192, 200, 257};
  for (const std::size_t length : lengths) {
    std::string short_numbers;
    while (short_numbers.size() < length) {
      short_numbers += std::to_string(random.Below(1000)) + " ";
    }
    // A one-digit number first: each number of a chunk with one of nine digits or more may take
    // the sixteen bytes up to its last digit.
    std::string fours, fives, eights, nines = "7 ";
    while (nines.size() < length) {
      fours += "1234 ";
      fives += "12345 ";
      eights += "12345678 ";
      nines += "123456789 ";
    }
    for (std::string line : {short_numbers, fours, fives, eights, nines}) {
      line.resize(length);
      line.back() = '7';
      lines.push_back(line);
      line.back() = ' ';
      lines.push_back(line);
      line.back() = '\n';
      lines.push_back(line);
    }
  }
  for (const std::string& line : lines) {
    for (const char before : {' ', '/', ':', '-', '\0', '\xff'}) {
      const std::vector<int> values = NumbersOf(line).values;
      const std::size_t bytes = lookbehind + line.size() + overread;
      const koridok::test::FencedPages data(bytes);
      const koridok::test::FencedPages cell_pages((values.size() + 1 + cells_slack) * sizeof(int));
      for (char* const place : {data.front(), data.back(bytes)}) {
        std::memset(place, before, lookbehind);
        std::memcpy(place + lookbehind, line.data(), line.size());
        std::memset(place + lookbehind + line.size(), 0, overread);
        const char* const begin = place + lookbehind;
        const char* const end = begin + line.size();
        for (std::size_t count = 1; count <= values.size() + 1; ++count) {
          SCOPED_TRACE(Quote(std::string(1, before)) + " before " + Quote(line) +
                       (place == data.front() ? " after" : " before") + " a fence, asked for " +
                       std::to_string(count));
          int* const cells =
              reinterpret_cast<int*>(cell_pages.back((count + cells_slack) * sizeof(int)));
          const char* p = begin;
          const koridok::scan::Scanned scanned = GetParam().scan(p, end, cells, count);
          ASSERT_LE(scanned.count, std::min(count, values.size()));
          EXPECT_EQ(
              std::vector<int>(cells, cells + scanned.count),
              std::vector<int>(values.begin(), values.begin() + std::ptrdiff_t(scanned.count)));
          EXPECT_EQ(scanned.stop == koridok::scan::Stop::full, scanned.count == count);
          EXPECT_TRUE(begin <= p && p <= end);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LoaderMatchesReference,
                         testing::ValuesIn(koridok::test::KernelsToCheck()),
                         [](const testing::TestParamInfo<KernelInfo>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
