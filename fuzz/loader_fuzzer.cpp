// Loads fuzzed file contents over a fuzzed previous table, both with the loader and with the
// straightforward reference loader, at a fuzzed block size with a fuzzed scan kernel, emulated
// ones too, from a stream or a descriptor, as they are or saved as UTF-16 in either byte order,
// now and then with a read error half-way, and aborts on any difference.
//
// Input: one byte choosing the block size, the kernel, the stream or the descriptor and the read
// error, one byte giving the previous table's row count (0 to 7) and the encoding, for each row a
// byte giving its length (0 to 15) and a byte per cell (values around 90), then the file contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/emulated_kernels.h"
#include "support/reference_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const end = data + size;
  auto next = [&]() -> std::uint8_t { return data < end ? *data++ : 0; };

  static const std::size_t block_sizes[] = {1,  2,  3,   7,   63,
                                            64, 65, 100, 129, koridok::default_block_size};
  // Every kernel, the emulated ones too; one that the processor lacks, or an emulated one built
  // without SIMDe, gives way to the automatic choice, which is compared all the same.
  static const std::vector<koridok::KernelInfo> kernels = [] {
    std::vector<koridok::KernelInfo> rows = koridok::test::KernelsToCheck();
    for (koridok::KernelInfo& row : rows) {
      if (!koridok::test::Emulated(row) || row.scan == nullptr) {
        row.scan = koridok::ScanFor(row.kernel);
      }
    }
    return rows;
  }();
  const std::size_t choice = next();
  const std::size_t block_size = block_sizes[choice % std::size(block_sizes)];
  std::size_t rest = choice / std::size(block_sizes);
  const koridok::KernelInfo& kernel = kernels[rest % kernels.size()];
  rest /= kernels.size();
  const auto feed = rest % 2 ? koridok::test::Feed::stream : koridok::test::Feed::descriptor;
  const bool read_error = rest / 2 % 3 == 2;
  const std::uint8_t rows = next();
  LapTable before(rows % 8);
  const koridok::Encoding encodings[] = {koridok::Encoding::bytes, koridok::Encoding::utf16le,
                                         koridok::Encoding::utf16be};
  const koridok::Encoding encoding = encodings[rows / 8 % 3];
  for (auto& row : before) {
    row.resize(next() % 16);
    for (int& cell : row) cell = next() - 38;  // both sides of 90, negatives too
  }
  const std::string file(reinterpret_cast<const char*>(data), std::size_t(end - data));
  // A header may ask for gigabytes; the fuzzer's inputs never need more than this.
  const std::uint64_t limit = std::uint64_t{1} << 20;

  const std::size_t saved_size = koridok::test::Encode(file, encoding).size();
  const std::string difference = koridok::test::CompareWithReference(
      file, before, block_size, limit, kernel, feed,
      read_error ? saved_size / 2 : koridok::test::no_error, encoding);
  if (!difference.empty()) {
    std::fprintf(stderr, "loader and reference differ\n%s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
