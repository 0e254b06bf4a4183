// Prints why the tests of the last run skipped, from the ctest log named on the command line; ctest
// runs it after every run in the test builds. A run that left no log prints nothing.
#include <fstream>
#include <iostream>

#include "support/skip_summary.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " CTEST_LOG\n";
    return 2;
  }
  std::ifstream log(argv[1]);
  if (log) std::cout << koridok::test::SummarizeSkips(log);
  return 0;
}
