#include <iostream>
#include <sstream>
#include <string>

#include "internal/console.h"
#include "internal/table_memory.h"
#include "my_functions.h"

int main() {
  koridok::UseLargePages();
  LapTable x;
  int srsz = 0;
  std::cout << "Kerem a fajlneveket: \n";
  std::string params;
  koridok::ReadNamesLine(params);
  std::stringstream fajlok(std::ios::in | std::ios::out);
  fajlok << params;
  std::string fn;
  // Once standard output fails, every later result would be lost as well.
  while (std::cout && fajlok >> fn) {
    if (!DatafromFile(fn, x)) continue;  // the loader has already said why
    if (FastestRacer(x, srsz)) {
      std::cout << "Eredmeny: " << srsz << std::endl;
    } else {
      std::cout << "Nem volt\n";
    }
  }
  // A script that keeps the results in a file must learn that they are not there.
  if (!std::cout.flush()) {
    std::cerr << "A kimenet nem irhato! \n";
    return 1;
  }
  return 0;
}
