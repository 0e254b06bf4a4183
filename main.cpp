#include <iostream>
#include <sstream>
#include <string>

#include "internal/table_memory.h"
#include "internal/texts.h"
#include "my_functions.h"
#include "program/console.h"

// The locals keep the Hungarian names the program has always had, which its maintainers know it by:
// `x` is the lap table, `srsz` (sorszam) the winner's position, `params` the typed line, `fajlok`
// (files) the stream of names in it and `fn` the name in hand.
int main() {
  koridok::TuneAllocator();
  LapTable x;
  int srsz = 0;
  std::cout << koridok::text::names_prompt;
  std::string params;
  std::stringstream fajlok(std::ios::in | std::ios::out);
  const bool held = koridok::ReadNamesLine(params);
  fajlok << params;
  std::string fn;
  // Once standard output fails, every later result would be lost as well.
  while (held && std::cout && fajlok >> fn) {
    if (!DatafromFile(fn, x)) continue;  // the loader has already said why
    if (FastestRacer(x, srsz)) {
      std::cout << koridok::text::result << srsz << std::endl;
    } else {
      std::cout << koridok::text::no_winner;
    }
  }
  int status = 0;
  // A line or a name that the memory cannot hold must not pass for an empty line, which is a
  // success; the stream of names turns bad when it cannot hold the line or a name.
  if (!held || fajlok.bad()) {
    std::cerr << koridok::text::names_line_too_long;
    status = 1;
  } else if (!std::cout.flush()) {
    // A script that keeps the results in a file must learn that they are not there.
    std::cerr << koridok::text::output_failed;
    status = 1;
  }
  koridok::KeepOwnWindow();
  return status;
}
