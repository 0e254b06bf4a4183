// The lap table, at the bottom of the layers: the public functions and every part of the loader
// take it, and it takes nothing of theirs.
#ifndef KORIDOK_INTERNAL_LAP_TABLE_H
#define KORIDOK_INTERNAL_LAP_TABLE_H

#include <climits>
#include <vector>

static_assert(sizeof(int) * CHAR_BIT == 32, "lap times and racer indices are 32-bit integers");

// One row per racer in file order, one cell per lap in file order.
using LapTable = std::vector<std::vector<int>>;

#endif  // KORIDOK_INTERNAL_LAP_TABLE_H
