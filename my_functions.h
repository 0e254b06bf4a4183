#ifndef KORIDOK_MY_FUNCTIONS_H
#define KORIDOK_MY_FUNCTIONS_H

#include <string>

#include "internal/lap_table.h"

// Loads the result file `fname` into `t`. Returns false after writing a message to standard
// error. Counts beyond the table limit and a table the memory cannot hold are refused before the
// first cell changes, so `t` keeps its rows and cells; so it does for a file that cannot be opened
// or whose first line is empty. A read error after the header keeps the racer lines read before
// it, the line it cut short as far as it came, and every later row as it was. After a load, no
// row holds more memory than its cells need.
bool DatafromFile(std::string fname, LapTable& t);

// Asks for the racer count, the lap count and every lap time on the console. Counts whose table
// the memory cannot hold count as 0, as counts beyond the limit do: the table is emptied and no
// lap time is asked for.
void DatafromKeyboard(LapTable& t);

// The number of laps under 90 in row `i`, which must exist.
int Howmany(const LapTable& t, int i);

// Selects the racer with the most laps under 90, the first of a tie. Returns false, leaving `ind`
// as it was, when no racer has such a lap.
bool FastestRacer(const LapTable& t, int& ind);

#endif  // KORIDOK_MY_FUNCTIONS_H
