#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "my_functions.h"
#include "support/support.h"

namespace {

using koridok::test::Show;

TEST(Howmany, CountsLapsUnder90BySignedComparison) {
  const struct {
    std::vector<int> row;
    int expected;
  } cases[] = {
      {{}, 0},
      {{90, 90, 90}, 0},
      {{89, -5, 0}, 3},
      {{89, 90, 91}, 1},
      {{INT_MIN, INT_MAX, 90, 89}, 2},
      {{95, 88, 91, 87}, 2},
  };
  for (const auto& c : cases) {
    const LapTable t = {{1, 2}, c.row, {100}};
    EXPECT_EQ(Howmany(t, 1), c.expected) << "row " << Show({c.row});
  }
}

TEST(Howmany, CountsLongRowsInEveryPart) {
  // Rows long enough for the count's vectors and of every length around them: lap j is
  // 80 + j % 20, so ten laps of every twenty are under 90, and the first few of a part cycle.
  for (std::size_t laps : {7u, 8u, 9u, 31u, 32u, 33u, 1000u, 1003u, 1017u}) {
    std::vector<int> row(laps);
    for (std::size_t j = 0; j < laps; ++j) row[j] = int(80 + j % 20);
    const int expected = int(laps / 20 * 10 + std::min<std::size_t>(laps % 20, 10));
    EXPECT_EQ(Howmany({row}, 0), expected) << laps << " laps";
  }
}

TEST(FastestRacer, SelectsTheFirstRacerWithTheMostFastLaps) {
  const int unwritten = -7;
  const struct {
    LapTable table;
    bool found;
    int index;
  } cases[] = {
      {{}, false, unwritten},
      {{{}, {}}, false, unwritten},
      {{{90}, {95, 100}, {90, 90}}, false, unwritten},
      {{{1, 1, 99}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, true, 1},  // counts 2, 5, 5
      {{{90}, {91}, {89}}, true, 2},                              // counts 0, 0, 1
      {{{1, 2, 3}, {4}, {5, 6, 7, 8}}, true, 2},                  // counts 3, 1, 4
      {{{95, 88, 91, 87}, {80, 85, 99, 100}, {91, 92, 93, 94}}, true, 0},
      {{{-1}}, true, 0},
      // Rows of different lengths are each counted over their own length.
      {{{1}, {100, 100, 100, 1, 2}, {}}, true, 1},
  };
  for (const auto& c : cases) {
    int ind = unwritten;
    EXPECT_EQ(FastestRacer(c.table, ind), c.found) << "table " << Show(c.table);
    EXPECT_EQ(ind, c.index) << "table " << Show(c.table);
  }
}

}  // namespace
