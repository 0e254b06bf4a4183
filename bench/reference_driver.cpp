// The program's own driver with the straightforward reference loader in place of the fast one:
// the baseline that the benchmark measures koridok against. The driver is compiled with one name
// changed rather than linked against a second loader library, since the program's DatafromFile
// shares my_functions.cpp with FastestRacer, which the driver needs as well: a second DatafromFile
// would clash with it at link time.
#include "support/reference_loader.h"
#define DatafromFile koridok::test::ReferenceDatafromFile
#include "main.cpp"
