// The program's own driver with the scan held to SSE2, the kernel every x86-64 has: the baseline
// that the benchmark measures the wider kernels' whole runs against.
#include "internal/loader.h"
#define DatafromFile(name, table) koridok::DatafromFile(name, table, koridok::Kernel::sse2)
#include "main.cpp"
