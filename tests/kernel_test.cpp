// The kernel table against what the processor says of itself in /proc/cpuinfo, and the kernel
// that runs against the one asked for.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "internal/loader.h"
#include "support/support.h"

namespace {

using koridok::Kernel;
using koridok::KernelInfo;

const KernelInfo& RowOf(Kernel kernel) {
  for (const KernelInfo& row : koridok::Kernels()) {
    if (row.kernel == kernel) return row;
  }
  throw std::logic_error("no row for a kernel");
}

// Each kernel's scans while a file of a few wide lines loads with `kernel`.
std::vector<std::uint64_t> ScansWhileLoading(Kernel kernel) {
  std::string file = "3 100\n";
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 100; ++j) file += std::to_string(60 + j % 50) + (j < 99 ? " " : "\n");
  }
  std::vector<std::uint64_t> before;
  for (const KernelInfo& row : koridok::Kernels()) before.push_back(koridok::ScanCalls(row.kernel));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(koridok::test::MemoryFile(file),
                                                          &std::fclose);
  LapTable t;
  EXPECT_EQ(koridok::LoadTable(koridok::StreamSource(f.get()), t, koridok::max_table_bytes,
                               koridok::default_block_size, kernel),
            koridok::LoadStatus::loaded);
  std::vector<std::uint64_t> scans;
  std::size_t k = 0;
  for (const KernelInfo& row : koridok::Kernels()) {
    scans.push_back(koridok::ScanCalls(row.kernel) - before[k++]);
  }
  return scans;
}

TEST(KernelTable, AvailableExactlyWhereTheProcessorRunsIt) {
  for (const KernelInfo& row : koridok::Kernels()) {
    const std::optional<bool> runs = koridok::test::CpuinfoRuns(row);
    if (!runs) GTEST_SKIP() << "no /proc/cpuinfo to ask";
    EXPECT_EQ(koridok::KernelAvailable(row.kernel), *runs) << row.name;
  }
}

TEST(KernelTable, AutomaticIsTheWidestTheProcessorRuns) {
  const Kernel widest_first[] = {Kernel::avx512, Kernel::avx2, Kernel::portable};
  std::optional<Kernel> expected;
  for (const Kernel kernel : widest_first) {
    const std::optional<bool> runs = koridok::test::CpuinfoRuns(RowOf(kernel));
    if (!runs) GTEST_SKIP() << "no /proc/cpuinfo to ask";
    if (*runs) {
      expected = kernel;
      break;
    }
  }
  ASSERT_TRUE(expected);
  EXPECT_STREQ(koridok::KernelName(koridok::BestKernel()), koridok::KernelName(*expected));
}

TEST(KernelTable, TheKernelAskedForIsTheOneThatRuns) {
  const Kernel best = koridok::BestKernel();
  std::vector<std::pair<Kernel, Kernel>> asked_and_run = {{Kernel::automatic, best}};
  for (const KernelInfo& row : koridok::Kernels()) {
    asked_and_run.emplace_back(row.kernel,
                               koridok::KernelAvailable(row.kernel) ? row.kernel : best);
  }
  for (const auto& [asked, run] : asked_and_run) {
    SCOPED_TRACE(std::string("asked for ") + koridok::KernelName(asked));
    const std::vector<std::uint64_t> scans = ScansWhileLoading(asked);
    std::size_t k = 0;
    for (const KernelInfo& row : koridok::Kernels()) {
      if (row.kernel == run) {
        EXPECT_GT(scans[k], 0u) << row.name << " did not run";
      } else {
        EXPECT_EQ(scans[k], 0u) << row.name << " ran";
      }
      ++k;
    }
  }
}

}  // namespace
