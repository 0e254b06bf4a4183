// The kernel table against what the processor says of itself in /proc/cpuinfo, and the kernel
// that a load scans with against the one asked for.
#include <gtest/gtest.h>

#if defined(__arm__)
#include <sys/auxv.h>
#endif

#include <ios>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "internal/kernel_table.h"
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

TEST(KernelTable, AvailableExactlyWhereTheProcessorRunsIt) {
  for (const KernelInfo& row : koridok::Kernels()) {
    const std::optional<bool> runs = koridok::test::CpuinfoRuns(row);
    if (!runs) GTEST_SKIP() << "no /proc/cpuinfo to ask";
    EXPECT_EQ(koridok::KernelAvailable(row.kernel), *runs) << row.name;
  }
}

TEST(KernelTable, AutomaticIsTheWidestTheProcessorRuns) {
  const Kernel widest_first[] = {Kernel::avx512, Kernel::avx2, Kernel::neon, Kernel::portable};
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

// A load with a kernel scans with ScanFor's function for it: the kernel asked for where the
// processor runs it, the widest it runs otherwise.
TEST(KernelTable, TheKernelAskedForIsTheOneThatRuns) {
  const Kernel best = koridok::BestKernel();
  std::vector<std::pair<Kernel, Kernel>> asked_and_run = {{Kernel::automatic, best}};
  for (const KernelInfo& row : koridok::Kernels()) {
    asked_and_run.emplace_back(row.kernel,
                               koridok::KernelAvailable(row.kernel) ? row.kernel : best);
  }
  for (const auto& [asked, run] : asked_and_run) {
    EXPECT_EQ(koridok::ScanFor(asked), RowOf(run).scan)
        << "asked for " << koridok::KernelName(asked) << ", expected " << koridok::KernelName(run);
  }
}

// On 32-bit ARM the kernel table offers NEON by one bit of the processor's hardware capabilities;
// under qemu, which emulates a processor with every bit, only a table of capabilities shows that it
// is the right one.
TEST(KernelTable, NeonByItsOwnCapabilityBit) {
#if defined(__arm__)
  const struct {
    unsigned long capabilities;
    bool neon;
  } cases[] = {
      {0, false},
      {HWCAP_ARM_NEON, true},
      {HWCAP_ARM_VFPv3, false},
      {HWCAP_ARM_VFP | HWCAP_ARM_VFPv3 | HWCAP_ARM_VFPv3D16 | HWCAP_ARM_VFPv4 | HWCAP_ARM_IDIVA,
       false},
      {HWCAP_ARM_VFPv3 | HWCAP_ARM_NEON, true},
      {~static_cast<unsigned long>(HWCAP_ARM_NEON), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(koridok::scan::HardwareCapabilitiesHaveNeon(c.capabilities), c.neon)
        << "capabilities " << std::hex << c.capabilities;
  }
#else
  GTEST_SKIP() << "the capability bits are 32-bit ARM's";
#endif
}

}  // namespace
