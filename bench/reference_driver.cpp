// The program's own driver with the straightforward reference loader in place of the fast one:
// the baseline that the benchmark measures koridok against.
#include "support/reference_loader.h"
#define DatafromFile koridok::test::ReferenceDatafromFile
#include "main.cpp"
