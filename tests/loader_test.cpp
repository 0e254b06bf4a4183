#include "internal/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "internal/kernels/eight_digits.h"
#include "internal/scan_contract.h"
#include "support/support.h"

namespace {

using koridok::LoadStatus;
using koridok::test::MemoryFile;
using koridok::test::Quote;
using koridok::test::Show;
using koridok::test::StandardStreams;
using koridok::test::TempDir;

const char* const faulty = "Hibas vagy nem letezo fajl! \n";
const char* const empty = "Ures fajl! \n";

struct LoaderCase {
  const char* name;
  LapTable before;
  std::string file;
  const char* message;  // nullptr when the file loads
  LapTable after;       // ignored when the file is refused: the table must stay as it was
};

const LoaderCase loader_cases[] = {
    {"well formed",
     {},
     "3 4\n95 88 91 87\n80 85 99 100\n91 92 93 94\n",
     nullptr,
     {{95, 88, 91, 87}, {80, 85, 99, 100}, {91, 92, 93, 94}}},
    {"zero bytes", {{1, 2}}, "", empty, {}},
    {"empty first line", {{1, 2}}, "\n3 4\n1 2 3 4\n", empty, {}},
    {"CR LF first line", {{1, 2}}, "\r\n1 1\n5\n", empty, {}},
    {"lone CR is not a line end", {{1, 2}}, "\r", nullptr, {}},
    {"word header", {{1, 2}}, "abc 2\n1 2\n", nullptr, {}},
    {"header of blanks", {{1, 2}}, " \t \n1 2\n", nullptr, {}},
    {"header 0", {{1, 2}}, "0\n", nullptr, {}},
    {"header 0 with negative laps", {{1, 2}}, "0 -5\n", nullptr, {}},
    {"header of one count", {{1, 2}}, "2\n5 6\n", nullptr, {{}, {}}},
    {"no laps", {{1, 2}}, "2 0\n5\n6\n", nullptr, {{}, {}}},
    {"word for the lap count", {}, "3 laps\n1\n", nullptr, {{}, {}, {}}},
    {"comma in the header", {}, "3,4\n1 2 3 4\n", nullptr, {{}, {}, {}}},
    {"negative racers", {{1, 2}}, "-1 3\n", faulty, {}},
    {"negative laps", {{1, 2}}, "2 -1\n", faulty, {}},
    {"overflowing racer count", {{1, 2}}, "2147483648 0\n", faulty, {}},
    {"too large to hold", {{1, 2}}, "1000000 1000000\n", faulty, {}},
    {"two billion racers", {{1, 2}}, "2147483647 0\n", faulty, {}},
    {"long and short lines, new rows",
     {},
     "2 3\n10 20 30 40\n50\n",
     nullptr,
     {{10, 20, 30}, {50, 0, 0}}},
    {"long and short lines, old rows",
     {{1, 2, 3}, {4, 5, 6}},
     "2 3\n10 20 30 40\n50\n",
     nullptr,
     {{10, 20, 30}, {50, 5, 6}}},
    {"a word stops the line", {{1, 2, 3}}, "1 3\n70 x 60\n", nullptr, {{70, 0, 3}}},
    {"commas", {{1, 2, 3}}, "1 3\n95,88,91\n", nullptr, {{95, 0, 3}}},
    {"decimal point", {{1, 2, 3}}, "1 3\n12.5 40 50\n", nullptr, {{12, 0, 3}}},
    {"above INT_MAX", {{1, 2, 3}}, "1 3\n2147483648 5 6\n", nullptr, {{INT_MAX, 2, 3}}},
    {"far above INT_MAX", {{1, 2}}, "1 2\n99999999999999999999 5\n", nullptr, {{INT_MAX, 2}}},
    {"INT_MIN", {{1, 2, 3}}, "1 3\n-2147483648 5 6\n", nullptr, {{INT_MIN, 5, 6}}},
    {"below INT_MIN", {{1, 2, 3}}, "1 3\n-2147483649 5 6\n", nullptr, {{INT_MIN, 2, 3}}},
    {"signs, zeros and no base prefix", {}, "1 5\n+7 -3 007 0x1F\n", nullptr, {{7, -3, 7, 0, 0}}},
    {"sign without a digit", {{1, 2, 3}}, "1 3\n5 - 6\n", nullptr, {{5, 0, 3}}},
    {"sign at the end of the line", {{1, 2, 3}}, "1 3\n5 +\n", nullptr, {{5, 0, 3}}},
    {"every blank separates", {}, "1 4\n\t1\v2\f3\r4\n", nullptr, {{1, 2, 3, 4}}},
    {"NUL byte", {{1, 2}}, std::string("1 2\n7\0 8\n", 9), nullptr, {{7, 0}}},
    {"surplus lines are ignored", {}, "1 1\n5\n6\n7\n", nullptr, {{5}}},
    {"fewer racers shrink the table", {{1, 2}, {3, 4}, {5, 6}}, "1 1\n7\n", nullptr, {{7}}},
    {"missing racer lines read as empty",
     {{1, 2}},
     "3 2\n7 8\n",
     nullptr,
     {{7, 8}, {0, 0}, {0, 0}}},
    {"missing racer lines repeat a last line without line end",
     {{1, 2, 3}},
     "3 3\n7 8\n1",
     nullptr,
     {{7, 8, 3}, {1, 0, 0}, {1, 0, 0}}},
    {"missing lines repeat the last line only as far as it read",
     {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}},
     "3 3\n1 2\n4 x 5",
     nullptr,
     {{1, 2, 9}, {4, 0, 9}, {4, 0, 9}}},
    {"header alone without line end",
     {{9, 9, 9, 9, 9}},
     "3 4",
     nullptr,
     {{3, 4, 9, 9}, {3, 4, 0, 0}, {3, 4, 0, 0}}},
    {"header alone with more values", {}, "2 4 80 x 70", nullptr, {{2, 4, 80, 0}, {2, 4, 80, 0}}},
    {"header alone, one lap", {}, "2 1", nullptr, {{2}, {2}}},
    {"header alone with line end",
     {},
     "3 4\n",
     nullptr,
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {"Windows line ends", {}, "2 2\r\n80 95\r\n100 85\r\n", nullptr, {{80, 95}, {100, 85}}},
    {"Windows line ends, last line without one",
     {},
     "3 1\r\n80\r\n70",
     nullptr,
     {{80}, {70}, {70}}},
    {"CR inside a line is a blank", {}, "1 2\n5\r6\n", nullptr, {{5, 6}}},
    {"old Mac line ends are blanks", {}, "2 1\r5\r6\r", nullptr, {{2}, {2}}},
    {"byte-order mark before the header",
     {},
     "\xEF\xBB\xBF"
     "1 2\n80 95\n",
     nullptr,
     {{80, 95}}},
    {"byte-order mark and nothing else", {{1, 2}}, "\xEF\xBB\xBF", empty, {}},
    {"byte-order mark before a CR LF", {{1, 2}}, "\xEF\xBB\xBF\r\n1 1\n5\n", empty, {}},
    {"byte-order mark in a racer line is no number",
     {{1, 2}},
     "1 2\n\xEF\xBB\xBF"
     "80 95\n",
     nullptr,
     {{0, 2}}},
    {"two byte-order marks",
     {{1, 2}},
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "1 2\n",
     nullptr,
     {}},
};

TEST(DatafromFile, LoadsByTheReadingRules) {
  const TempDir dir;
  for (const LoaderCase& c : loader_cases) {
    SCOPED_TRACE(std::string(c.name) + ": file " + Quote(c.file) + ", table before " +
                 Show(c.before));
    const auto file = dir.Write("race.txt", c.file);
    LapTable t = c.before;
    bool loaded = false;
    std::string message;
    {
      const StandardStreams streams;
      loaded = DatafromFile(file.string(), t);
      message = streams.err();
    }
    EXPECT_EQ(loaded, c.message == nullptr);
    EXPECT_EQ(message, c.message ? c.message : "");
    EXPECT_EQ(Show(t), Show(c.message ? c.before : c.after));
  }
}

TEST(DatafromFile, RefusesWhatCannotBeRead) {
  const TempDir dir;
  const auto folder = dir.path() / "folder";
  std::filesystem::create_directory(folder);
  const std::string names[] = {
      (dir.path() / "missing.txt").string(),
      folder.string(),
      // A NUL must not cut the name short and open "race.txt".
      dir.Write("race.txt", "1 1\n5\n").string() + std::string("\0x", 2),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE("name " + Quote(name));
    LapTable t = {{1, 2}};
    const StandardStreams streams;
    EXPECT_FALSE(DatafromFile(name, t));
    EXPECT_EQ(streams.err(), faulty);
    EXPECT_EQ(Show(t), "{{1, 2}}");
  }
}

TEST(DatafromFile, LoadsALargeTable) {
  // The header alone asks for 100,000 racers by 10 laps; every racer line is missing. Many rows
  // are the point: each is sized, the first keeps what it held, the others are new.
  const TempDir dir;
  LapTable t = {{1, 2}};
  ASSERT_TRUE(DatafromFile(dir.Write("large.txt", "100000 10\n").string(), t));
  ASSERT_EQ(t.size(), 100000u);
  std::vector<int> row(10, 0);
  EXPECT_EQ(t[1], row);
  EXPECT_EQ(t.back(), row);
  row[0] = 1;
  row[1] = 2;
  EXPECT_EQ(t[0], row);  // kept from before, as a missing line does not supply it
}

// Where the bytes come from, counting what each read asks for.
struct CountingSource {
  koridok::Source inner;
  std::size_t largest = 0;

  static long Read(void* context, char* to, std::size_t n) {
    auto* self = static_cast<CountingSource*>(context);
    self->largest = std::max(self->largest, n);
    return self->inner.read(self->inner.context, to, n);
  }
};

TEST(Loader, ReadsAFile256KiBAtATime) {
  // A file of about a megabyte: each read asks for a block of 256 KiB, never more.
  std::string file = "3 100000\n";
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 100000; ++j) file += j ? " 95" : "95";
    file += "\n";
  }
  const MemoryFile f(file);
  CountingSource counting{koridok::StreamSource(f.get())};
  LapTable t;
  ASSERT_EQ(koridok::LoadTable({CountingSource::Read, &counting}, t), LoadStatus::loaded);
  EXPECT_EQ(counting.largest, std::size_t{256} << 10);
}

TEST(Loader, AFailedReadIsAFaultWhereverTheBytesComeFrom) {
  // A file open for writing alone fails every read: a stream says so by its error flag, a
  // descriptor by its read's result, and the table stays as it was.
  const TempDir dir;
  const std::string path = dir.Write("race.txt", "2 2\n1 2\n3 4\n").string();
  const struct {
    const char* name;
    koridok::Source (*source)(std::FILE*);
  } sources[] = {
      {"stream", [](std::FILE* f) { return koridok::StreamSource(f); }},
      {"descriptor", [](std::FILE* f) { return koridok::DescriptorSource(fileno(f)); }},
  };
  for (const auto& from : sources) {
    std::FILE* const f = std::fopen(path.c_str(), "a");
    ASSERT_NE(f, nullptr);
    LapTable t = {{7}};
    EXPECT_EQ(koridok::LoadTable(from.source(f), t), LoadStatus::faulty) << from.name;
    EXPECT_EQ(Show(t), "{{7}}") << from.name;
    std::fclose(f);
  }
}

// A row takes its place in the outer array and its own allocation: a header of a word before the
// cells, rounded up to two words, at least four words, none for a row without cells. The limit
// counts them as a 64-bit system takes them on every platform, 32-bit ones too.
TEST(TableLimit, CountsRowsAndCellsAsA64BitAllocatorTakesThem) {
  const struct {
    std::int64_t n, m;
    std::uint64_t bytes;
  } cases[] = {
      {0, 5, 0},
      {2, 0, 2 * 24},
      {5, 1, 5 * (24 + 32)},
      {1, 6, 24 + 32},
      {1, 7, 24 + 48},
      {100000, 1000, 100000 * (24 + 4016)},
      {INT_MAX, INT_MAX, UINT64_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(koridok::TableBytes(c.n, c.m), c.bytes) << "counts " << c.n << " " << c.m;
  }
}

// The same boundaries on every platform. A 32-bit process also refuses a row of more cells than it
// can address, which RefusesWhatTheAddressSpaceCannotHold checks.
TEST(TableLimit, RefusesJustBeyondTheLimit) {
  const std::uint64_t max = koridok::max_table_bytes;
  const struct {
    std::int64_t n, m;
    std::uint64_t limit;
    bool usable;
  } cases[] = {
      {0, -1, 0, true},
      {0, INT_MAX, 0, true},
      {-1, 0, max, false},
      {1, -1, max, false},
      {1, 2, 56, true},
      {1, 2, 55, false},
      {3, 0, 72, true},
      {3, 0, 71, false},
      {1000, 1000, 4040000, true},
      {1000, 1000, 4039999, false},
      {1, 1073741814, max, true},  // one row of four gibibytes less its header and place, rounded
      {1, 1073741815, max, false},
      {76695844, 1, max, true},  // 56 bytes a racer
      {76695845, 1, max, false},
      {INT_MAX, INT_MAX, max, false},
      {INT_MAX, 0, max, false},
  };
  for (const auto& c : cases) {
    if (std::uint64_t(c.m) > std::vector<int>().max_size()) continue;
    EXPECT_EQ(koridok::CountsUsable(c.n, c.m, c.limit), c.usable)
        << "counts " << c.n << " " << c.m << ", limit " << c.limit;
  }
}

TEST(TableLimit, RefusesWhatTheAddressSpaceCannotHold) {
  // Within the limit, but more cells than a row of this build can have: on a 32-bit system a
  // billion lap times. Refused like memory that cannot be had, by both loaders.
  const auto most_cells = std::vector<int>().max_size();
  if (most_cells >= std::size_t{INT_MAX}) GTEST_SKIP() << "a row of this build holds any count";
  const std::string header = "1 " + std::to_string(most_cells + 1) + "\n";
  ASSERT_LE(koridok::TableBytes(1, std::int64_t(most_cells) + 1), koridok::max_table_bytes);
  const TempDir dir;
  const std::string name = dir.Write("race.txt", header).string();
  LapTable t = {{1, 2}};
  {
    const StandardStreams streams;
    EXPECT_FALSE(DatafromFile(name, t)) << header;
    EXPECT_EQ(streams.err(), faulty);
  }
  EXPECT_EQ(Show(t), "{{1, 2}}");

  const std::string typed = "1 " + std::to_string(most_cells + 1) + "\n";
  {
    const StandardStreams streams(typed);
    DatafromKeyboard(t);
  }
  EXPECT_EQ(Show(t), "{}") << "counts the keyboard loader cannot use count as 0";
}

TEST(TableLimit, LoaderRefusesBeforeTouchingTheTable) {
  const std::uint64_t limit = koridok::TableBytes(2, 3);
  const struct {
    const char* file;
    std::uint64_t limit;
    LoadStatus status;
  } cases[] = {
      {"2 3\n1 2 3\n4 5 6\n", limit, LoadStatus::loaded},
      {"2 3\n1 2 3\n4 5 6\n", limit - 1, LoadStatus::faulty},
      {"3 2\n1 2\n", limit, LoadStatus::faulty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("file ") + Quote(c.file) + ", limit " + std::to_string(c.limit));
    const MemoryFile f(c.file);
    LapTable t = {{9}};
    EXPECT_EQ(koridok::LoadTable(koridok::StreamSource(f.get()), t, c.limit), c.status);
    EXPECT_EQ(Show(t), c.status == LoadStatus::loaded ? "{{1, 2, 3}, {4, 5, 6}}" : "{{9}}");
  }
}

TEST(ExactReading, CountsTheDigitsInARowByTheByteClasses) {
  // Each byte value at each of eight places after digits: the count of leading digits that the
  // exact reading takes a number's length from, in a general register, is where the first byte
  // that the byte classes call no digit stands. The bytes beside '0' and '9', and those from 0x80
  // up that share a digit's low four bits, are among them.
  for (int c = 0; c < 256; ++c) {
    for (int at = 0; at < 8; ++at) {
      std::string bytes = "12345678";
      bytes[std::size_t(at)] = static_cast<char>(c);
      const int expected = koridok::scan::IsDigit(static_cast<char>(c)) ? 8 : at;
      EXPECT_EQ(koridok::scan::LeadingDigits(bytes.data()), expected)
          << "byte " << c << " at " << at << " of " << Quote(bytes);
    }
  }
}

}  // namespace
