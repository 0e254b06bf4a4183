#ifndef KORIDOK_TESTS_REFERENCE_LOADER_H
#define KORIDOK_TESTS_REFERENCE_LOADER_H

#include <cstdint>
#include <istream>
#include <string>

#include "my_functions.h"

namespace koridok::test {

// The loader written the straightforward way: a line at a time into a string stream, every number
// read with `>>`. The program's loader must give the same table and result on every input.
LoadStatus ReferenceLoad(std::istream& f, LapTable& t, std::uint64_t limit = max_table_bytes);

// Loads `file` over `before` with the program's loader, `block_size` bytes at a time with
// `kernel`, and with ReferenceLoad. Returns "" when the tables and results agree, else a report of
// both.
std::string CompareWithReference(const std::string& file, const LapTable& before,
                                 std::size_t block_size, std::uint64_t limit = max_table_bytes,
                                 Kernel kernel = Kernel::automatic);

// DatafromFile on top of ReferenceLoad, with the same messages.
bool ReferenceDatafromFile(std::string fname, LapTable& t);

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_REFERENCE_LOADER_H
