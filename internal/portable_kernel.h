// The portable kernel: sixteen bytes at a time in the compilers' generic vectors, on any processor.
#ifndef KORIDOK_INTERNAL_PORTABLE_KERNEL_H
#define KORIDOK_INTERNAL_PORTABLE_KERNEL_H

#include "scan_contract.h"

namespace koridok::scan {

Scanned ScanPortable(const char*& p, const char* end, int* cells, std::size_t count);

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_PORTABLE_KERNEL_H
