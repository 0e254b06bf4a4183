#include <iostream>
#include <sstream>
#include <string>

#include "my_functions.h"

int main() {
  LapTable x;
  int srsz = 0;
  std::cout << "Kerem a fajlneveket: \n";
  std::string params;
  koridok::ReadNamesLine(params);
  std::stringstream fajlok(std::ios::in | std::ios::out);
  fajlok << params;
  std::string fn;
  while (fajlok >> fn) {
    if (!DatafromFile(fn, x)) continue;  // the loader has already said why
    if (FastestRacer(x, srsz)) {
      std::cout << "Eredmeny: " << srsz << std::endl;
    } else {
      std::cout << "Nem volt\n";
    }
  }
  return 0;
}
