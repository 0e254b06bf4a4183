/*
 * Runs DatafromKeyboard on typed text and checks what it prints, the table it leaves and whether
 * input failed. Each case starts from its own table and its own streams, so the cells left over
 * from before show which reads stored a value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <sstream>

#include "my_functions.h"
#include "support/support.h"

namespace {

using koridok::test::Quote;
using koridok::test::Show;

// Expected in every case, since the second question is printed even when the first answer is
// missing or unreadable.
const std::string questions = "Hany versenyzo van?\nHany mert kor van?\n";

// Racers and laps are numbered from zero in the prompts.
std::string Lap(int i, int j) {
  return "Kerem a(z) " + std::to_string(i) + ". versenyzo " + std::to_string(j) + ". koridejet\n";
}

TEST(DatafromKeyboard, AsksForEveryValue) {
  const struct {
    const char* name;
    // Cells that survive the resize keep their values and new ones are zero: {{9, 9, 9}, {9}}
    // resized to 2 by 2 is {{9, 9}, {9, 0}} before the typed 5 replaces the first cell.
    LapTable before;
    std::string typed;
    std::string prompts;
    // With "12a 5" the first cell gets 12, the letter makes the next read store 0, and the third
    // keeps its 7 because a failed stream stores nothing more.
    LapTable after;
    // Stays false for negative or oversized counts, which read as valid numbers but lead to no lap
    // prompts.
    bool input_failed;
  } cases[] = {
      {"racer by racer, lap by lap",
       {},
       "2\n3\n1\n2\n3\n4\n5\n6\n",
       questions + Lap(0, 0) + Lap(0, 1) + Lap(0, 2) + Lap(1, 0) + Lap(1, 1) + Lap(1, 2),
       {{1, 2, 3}, {4, 5, 6}},
       false},
      {"no racers", {{1}}, "0\n5\n", questions, {}, false},
      {"no laps", {{1, 2}, {3}}, "2\n0\n", questions, {{}, {}}, false},
      {"several values on one line",
       {},
       "1 3\n7 8 9\n",
       questions + Lap(0, 0) + Lap(0, 1) + Lap(0, 2),
       {{7, 8, 9}},
       false},
      {"old cells are kept until overwritten",
       {{9, 9, 9}, {9}},
       "2\n2\n5\n",
       questions + Lap(0, 0) + Lap(0, 1) + Lap(1, 0) + Lap(1, 1),
       {{5, 9}, {9, 0}},
       true},
      {"racer count not a number", {{1}}, "x\n2\n1\n", questions, {}, true},
      {"lap count not a number", {{1}}, "2\nx\n", questions, {{}, {}}, true},
      {"a letter after a lap time",
       {{7, 7, 7}},
       "1\n3\n12a 5\n",
       questions + Lap(0, 0) + Lap(0, 1) + Lap(0, 2),
       {{12, 0, 7}},
       true},
      {"lap time above INT_MAX",
       {},
       "1\n2\n2147483648\n5\n",
       questions + Lap(0, 0) + Lap(0, 1),
       {{INT_MAX, 0}},
       true},
      {"lap time below INT_MIN",
       {},
       "1 2 -2147483649 5",
       questions + Lap(0, 0) + Lap(0, 1),
       {{INT_MIN, 0}},
       true},
      {"input ends at a lap prompt",
       {{7, 7, 7}},
       "1\n3\n4\n",
       questions + Lap(0, 0) + Lap(0, 1) + Lap(0, 2),
       {{4, 7, 7}},
       true},
      {"input ends before the counts", {{1}}, "", questions, {}, true},
      {"input ends before the lap count", {{1}}, "2", questions, {{}, {}}, true},
      {"negative racer count", {{1}}, "-2\n3\n", questions, {}, false},
      {"negative lap count", {{1}}, "2\n-3\n", questions, {{}, {}}, false},
      {"counts beyond the table limit", {{1}}, "1000000\n1000000\n", questions, {}, false},
      {"racer count beyond the table limit", {{1}}, "2147483647\n0\n", questions, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": typed " + Quote(c.typed));
    LapTable t = c.before;
    const koridok::test::StandardStreams streams(c.typed);
    DatafromKeyboard(t);
    EXPECT_EQ(Quote(streams.out()), Quote(c.prompts));
    EXPECT_EQ(Show(t), Show(c.after));
    EXPECT_EQ(streams.input_failed(), c.input_failed);
  }
}

}  // namespace
