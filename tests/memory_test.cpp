// The loaders and their memory, in a program of its own whose operator new can fail on request and
// fence what it hands out. When memory runs out, each load is repeated with the first, second,
// third... allocation failing, once or from then on, until a load goes through: every attempt must
// end either with the table the reference loader builds, or with the table exactly as it was and
// the file refused. Beside that: what a small file and a tall table cost, the cleared bytes around
// the block buffer's data, and the allocator's tuning for large tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "internal/block_reader.h"
#include "internal/loader.h"
#include "support/allocator_calls.h"
#include "support/emulated_kernels.h"
#include "support/failing_new.h"
#include "support/reference_loader.h"
#include "support/support.h"

namespace {

using koridok::Encoding;
using koridok::LoadStatus;
using koridok::test::AllocationFailed;
using koridok::test::BytesAllocated;
using koridok::test::Encode;
using koridok::test::EncodingName;
using koridok::test::FailAllocation;
using koridok::test::Quote;
using koridok::test::Show;
using koridok::test::StandardStreams;
using koridok::test::TempDir;

// A load goes through in far fewer allocations than this; more means the loop does not end.
constexpr std::uint64_t most_allocations = 1000;

const char* const faulty = "Hibas vagy nem letezo fajl! \n";

TEST(OutOfMemory, FileLoaderKeepsTheTableOrLoadsIt) {
  const LapTable befores[] = {
      {},
      {{1}},
      {{9, 9, 9}, {9, 9, 9}},
      {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {1, 1, 1, 1, 1, 1}, {2}, {3, 3, 3, 3, 3, 3}},
      {{1, 2, 3, 4, 5, 6, 7}, {}, {8}},
  };
  const std::string files[] = {
      "3 4\n95 88 91 87\n80 85 99 100\n91 92 93 94\n",
      "1 2\n5 6\n",
      "2 3\n70 x 60\n95,88,91\n",
      "2 6\n1 2 3 4 5 6\n7 8 9 10 11 12\n",
      "5 1\n1\n2\n3\n4\n5\n",
      "3 4",
      "4 3\n1 2 3\n",
      "3 3\n7 8\n1",
      "2 5000\n" + std::string(20000, '7') + "\n1 2",
      "0\n",
  };
  const TempDir dir;
  // Each file also saved as UTF-16, in both byte orders: decoding it must ask for no memory that,
  // refused, would pass for a file that holds nothing.
  for (const std::string& file : files) {
    for (const Encoding encoding : {Encoding::bytes, Encoding::utf16le, Encoding::utf16be}) {
      const std::string name = dir.Write("race.txt", Encode(file, encoding)).string();
      for (const LapTable& before : befores) {
        LapTable expected = before;
        std::istringstream in(file);
        ASSERT_EQ(koridok::test::ReferenceLoad(in, expected), LoadStatus::loaded);
        for (const bool persistent : {false, true}) {
          for (std::uint64_t k = 1;; ++k) {
            SCOPED_TRACE("file " + Quote(file) + " in " + EncodingName(encoding) +
                         ", table before " + Show(before) + ", allocation " + std::to_string(k) +
                         (persistent ? " and after" : " alone") + " failing");
            ASSERT_LT(k, most_allocations);
            LapTable t = before;
            std::string fname = name;  // the copy DatafromFile takes is made here, not under test
            bool loaded = false;
            bool failed = false;
            std::string message;
            {
              const StandardStreams streams;
              FailAllocation(k, persistent);
              loaded = DatafromFile(std::move(fname), t);
              failed = AllocationFailed();
              FailAllocation(0);
              message = streams.err();
            }
            if (loaded) {
              EXPECT_EQ(message, "");
              EXPECT_EQ(Show(t), Show(expected));
            } else {
              EXPECT_TRUE(failed) << "refused without running out of memory";
              EXPECT_EQ(message, faulty);
              EXPECT_EQ(Show(t), Show(before));
            }
            if (!failed) break;
          }
        }
      }
    }
  }
}

TEST(OutOfMemory, KeyboardLoaderCountsATableItCannotHoldAsNone) {
  const std::string questions = "Hany versenyzo van?\nHany mert kor van?\n";
  const LapTable befores[] = {{}, {{9, 9, 9}}, {{1, 2}, {3}, {4, 5, 6, 7}}};
  const std::string typed[] = {"2 3 1 2 3 4 5 6", "1 2 5", "3 1 7 x", "0 4"};
  for (const std::string& input : typed) {
    for (const LapTable& before : befores) {
      for (const bool persistent : {false, true}) {
        std::string expected_prompts;
        LapTable expected = before;
        for (std::uint64_t k = 0;; ++k) {
          SCOPED_TRACE("typed " + Quote(input) + ", table before " + Show(before) +
                       ", allocation " + std::to_string(k) +
                       (persistent ? " and after" : " alone") + " failing");
          ASSERT_LT(k, most_allocations);
          LapTable t = before;
          std::string prompts;
          bool failed = false;
          {
            const StandardStreams streams(input);
            FailAllocation(k, persistent);
            DatafromKeyboard(t);
            failed = AllocationFailed();
            FailAllocation(0);
            prompts = streams.out();
          }
          if (k == 0) {  // no failure: what every other attempt is compared with
            expected = t;
            expected_prompts = prompts;
            continue;
          }
          const bool as_typed = Show(t) == Show(expected) && prompts == expected_prompts;
          const bool as_none = t.empty() && prompts == questions;
          EXPECT_TRUE(as_typed || as_none)
              << "prompts " << Quote(prompts) << ", table " << Show(t) << "; typed, they are "
              << Quote(expected_prompts) << " and " << Show(expected);
          if (!failed) break;
        }
      }
    }
  }
}

LapTable HeaderOnly(const TempDir& dir, const std::string& header) {
  LapTable t;
  EXPECT_TRUE(DatafromFile(dir.Write("t.txt", header + "\n").string(), t));
  return t;
}

TEST(OutOfMemory, ATallTableAfterAWideOneHoldsOnlyItsOwnMemory) {
  const TempDir dir;
  LapTable t = HeaderOnly(dir, "10 100000");
  const std::string tall = dir.Write("tall.txt", "100000 10\n").string();
  ASSERT_TRUE(DatafromFile(tall, t));
  EXPECT_EQ(koridok::HeldBytes(t), koridok::TableBytes(100000, 10));

  // Memory runs out a few thousand rows into the tall table: the wide one stays whole.
  t = HeaderOnly(dir, "10 100000");
  const LapTable wide = t;
  std::string fname = tall;
  bool loaded = true;
  {
    const StandardStreams streams;
    FailAllocation(5000, true);
    loaded = DatafromFile(std::move(fname), t);
    FailAllocation(0);
  }
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(t == wide);
}

TEST(SmallFiles, CostNoBlockBufferOfTheirOwn) {
  // A batch of heats loads many small files one after another: after the first, a file must not
  // allocate a block buffer again, whichever way it is read.
  const TempDir dir;
  const std::string heat = "3 4\n95 92 91 87\n80 85 99 88\n91 92 93 94\n";
  const std::string path = dir.Write("heat.txt", heat).string();
  LapTable t;
  ASSERT_TRUE(DatafromFile(path, t));
  const std::uint64_t before_file = BytesAllocated();
  ASSERT_TRUE(DatafromFile(path, t));
  EXPECT_LT(BytesAllocated() - before_file, 1024u);

  const koridok::test::MemoryFile f(heat);
  const std::uint64_t before_stream = BytesAllocated();
  ASSERT_EQ(koridok::LoadTable(koridok::StreamSource(f.get()), t), LoadStatus::loaded);
  EXPECT_LT(BytesAllocated() - before_stream, 1024u);
}

TEST(BlockBuffer, ClearsWhatTheKernelsReadBeforeTheDataAndHoldsTheZerosAfterIt) {
  // A thread of its own takes a block buffer of its own, from allocations filled with digits that
  // end at a page that cannot be touched: the bytes before the data must have been cleared, and
  // the zeros after a full block must fit before that page.
  const std::string file = "3 4\n95 88 91 87\n80 85 99 100\n91 92 93 94\n";
  LapTable expected;
  std::istringstream in(file);
  ASSERT_EQ(koridok::test::ReferenceLoad(in, expected), LoadStatus::loaded);
  for (const std::size_t block_size : {std::size_t{1}, std::size_t{16}, std::size_t{64}}) {
    SCOPED_TRACE("blocks of " + std::to_string(block_size));
    const koridok::test::MemoryFile f(file);
    std::string front;
    LoadStatus status = LoadStatus::faulty;
    LapTable t;
    std::thread([&] {
      koridok::test::FenceAllocations(true);
      {
        const koridok::BlockReader blocks(koridok::StreamSource(f.get()), block_size);
        if (blocks.buf != nullptr) front.assign(blocks.buf, koridok::BlockReader::front);
      }
      status = koridok::LoadTable(koridok::StreamSource(f.get()), t, koridok::max_table_bytes,
                                  block_size);
      koridok::test::FenceAllocations(false);
    }).join();
    EXPECT_EQ(Quote(front), Quote(std::string(koridok::BlockReader::front, '\0')));
    EXPECT_EQ(status, LoadStatus::loaded);
    EXPECT_EQ(Show(t), Show(expected));
  }
}

// Reads its parts one read each, so that each is a block of its own.
struct Parts {
  std::vector<std::string> parts;
  std::size_t next = 0;

  static long Read(void* context, char* to, std::size_t n) {
    auto& self = *static_cast<Parts*>(context);
    if (self.next == self.parts.size()) return 0;
    const std::string& part = self.parts[self.next++];
    if (part.size() > n) return -1;  // a part the block cannot hold is a fault of the test
    std::memcpy(to, part.data(), part.size());
    return long(part.size());
  }
};

TEST(BlockBuffer, HoldsNumbersAtItsFirstAndLastByte) {
  // Blocks that are whole chunks of short numbers from their first byte to their last, in a block
  // buffer of a thread of its own whose allocations are filled with digits and end at a page that
  // cannot be touched. A scan started at a block's first digit must take the bytes before the data
  // for no digit; the exact reading of a number at a block's last byte must stop at the zeros after
  // the data; and a kernel's reads past the data must find room before the fence.
  const std::string numbers =
      "12 345 6 78 9 10 111 2 33 44 555 6 7 88 99 0 1 22 333 4 55 66 77 888 9 0 11 2 333 44 5 6 "
      "7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 ";
  const std::string block = numbers.substr(0, 2 * koridok::scan::chunk - 1) + "7";
  ASSERT_TRUE(koridok::scan::IsDigit(block.front()) && koridok::scan::IsDigit(block.back()));
  std::vector<int> values;
  for (std::istringstream in(block); in.good();) {
    int value = 0;
    if (in >> value) values.push_back(value);
  }
  // A racer line made of such blocks, each after a blank or a line feed that a block of its own
  // holds, and the same with the blanks inside the blocks.
  const std::size_t width = 4 * values.size();
  const std::vector<std::string> parts = {"2 " + std::to_string(width) + "\n",
                                          block,
                                          " ",
                                          block,
                                          "\t",
                                          block,
                                          " ",
                                          block,
                                          "\n",
                                          block,
                                          " ",
                                          block + " " + block,
                                          " ",
                                          block,
                                          "\n"};
  std::string file;
  std::size_t block_size = 0;
  for (const std::string& part : parts) {
    file += part;
    block_size = std::max(block_size, part.size());
  }
  LapTable expected;
  std::istringstream in(file);
  ASSERT_EQ(koridok::test::ReferenceLoad(in, expected), LoadStatus::loaded);
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_EQ(expected[1].size(), width);

  for (const koridok::KernelInfo& row : koridok::test::KernelsToCheck()) {
    if (row.scan == nullptr ||
        !(koridok::test::Emulated(row) || koridok::KernelAvailable(row.kernel))) {
      continue;
    }
    SCOPED_TRACE(row.name);
    std::vector<int> scanned;
    LoadStatus status = LoadStatus::faulty;
    LapTable t;
    std::thread([&] {
      koridok::test::FenceAllocations(true);
      {
        // The scan from the first digit of a block: every number but the one at its last byte,
        // which may go on in the next block.
        Parts first{{block}};
        koridok::BlockReader b({Parts::Read, &first}, block.size());
        if (b.buf != nullptr && b.Start()) {
          std::vector<int> cells(values.size() + koridok::scan::cells_slack);
          const koridok::scan::Scanned s = row.scan(b.p, b.end, cells.data(), values.size());
          scanned.assign(cells.begin(), cells.begin() + std::ptrdiff_t(s.count));
        }
      }
      Parts all{parts};
      status = koridok::LoadTable({Parts::Read, &all}, t, koridok::max_table_bytes, block_size,
                                  row.scan);
      koridok::test::FenceAllocations(false);
    }).join();
    EXPECT_EQ(scanned, std::vector<int>(values.begin(), values.end() - 1));
    EXPECT_EQ(status, LoadStatus::loaded);
    EXPECT_EQ(Show(t), Show(expected));
  }
}

// The tuning is a setting of the whole process: each test that asks for it takes it back, so that
// the tests pass in any order.
class Allocator : public testing::Test {
 protected:
  void TearDown() override { koridok::WantAllocatorTuning(false); }
};

TEST_F(Allocator, LeftAloneUnlessTheProgramAsks) {
  // 80 MB, a table large enough for the tuning.
  const TempDir dir;
  const std::string name = dir.Write("large.txt", "100 200000\n").string();
  LapTable t;
  const std::uint64_t before = koridok::test::AllocatorTunings();
  ASSERT_TRUE(DatafromFile(name, t));
  EXPECT_EQ(koridok::test::AllocatorTunings(), before);

  koridok::TuneAllocator();
  t = LapTable();
  ASSERT_TRUE(DatafromFile(name, t));
  EXPECT_GT(koridok::test::AllocatorTunings(), before);
}

// The bytes of the mapping that holds `address` that are on transparent huge pages, from
// /proc/self/smaps; -1 where it does not tell.
std::int64_t HugePageBytesAround(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t first = 0;
    std::uintptr_t last = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> first >> dash >> last && dash == '-') {
      inside = first <= at && at < last;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return std::stoll(line.substr(14)) * 1024;
    }
  }
  return -1;
}

// The setting in force of /sys/kernel/mm/transparent_hugepage/enabled, such as "madvise"; empty
// where there is none.
std::string TransparentHugePages() {
  std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string settings;
  std::getline(enabled, settings);
  const auto open = settings.find('[');
  const auto close = settings.find(']');
  if (open == std::string::npos || close == std::string::npos) return "";
  return settings.substr(open + 1, close - open - 1);
}

TEST_F(Allocator, BuildsALargeTableOnHugePages) {
  if (KORIDOK_SANITIZED) GTEST_SKIP() << "the sanitizers' allocator takes no tuning of glibc's";
  if (!std::string(KORIDOK_LAUNCHER).empty()) GTEST_SKIP() << "an emulator maps memory its own way";
  const std::string setting = TransparentHugePages();
  if (setting != "always" && setting != "madvise") {
    GTEST_SKIP() << "transparent huge pages are "
                 << (setting.empty() ? "not offered by this system" : "set to " + setting)
                 << ", so no table can be given them; the check needs always or madvise";
  }
  // 80 MB in rows of 800 KB: most of the mapping that holds them must be on huge pages, as the
  // tuning asks.
  const TempDir dir;
  const std::string name = dir.Write("large.txt", "100 200000\n").string();
  koridok::TuneAllocator();
  LapTable t;
  ASSERT_TRUE(DatafromFile(name, t));
  const std::int64_t huge = HugePageBytesAround(t[50].data());
  if (huge < 0) GTEST_SKIP() << "no /proc/self/smaps tells how memory is mapped";
  EXPECT_GE(huge, std::int64_t{64} << 20) << "with transparent huge pages set to " << setting;
}

std::int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

// After the tuning was asked for, as the program asks for it.
TEST_F(Allocator, GivesBackWhatATallTableLeaves) {
  if (KORIDOK_SANITIZED) GTEST_SKIP() << "the sanitizers' allocator keeps freed memory for itself";
  if (!std::string(KORIDOK_LAUNCHER).empty()) GTEST_SKIP() << "an emulator keeps freed memory";
  const TempDir dir;
  const std::string small = dir.Write("small.txt", "3 4\n95 88 91 87\n80 85 99 100\n").string();
  LapTable t;
  ASSERT_TRUE(DatafromFile(small, t));
  const std::int64_t before = ResidentBytes();
  ASSERT_GT(before, 0);
  koridok::TuneAllocator();
  for (const char* header : {"3000000 1", "1000000 16", "300 100000"}) {
    SCOPED_TRACE(std::string("after ") + header);
    ASSERT_TRUE(DatafromFile(dir.Write("large.txt", std::string(header) + "\n").string(), t));
    ASSERT_TRUE(DatafromFile(small, t));
    EXPECT_LT(ResidentBytes() - before, 8 << 20);
  }
}

}  // namespace
