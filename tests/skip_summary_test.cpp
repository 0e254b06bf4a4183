// The summary that ends a test run: each skipped test under its reason, the skips a package would
// remove apart from the others.
#include "support/skip_summary.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/support.h"

namespace {

// The filter SkipStatus.* selects this same test in the child, so the environment variable is what
// ends the recursion: with it set, the body returns before it launches anything.
TEST(SkipStatus, TellsASkipFromAFailureThatQuotesOne) {
  // This test run again in a process of its own, where it skips, or fails quoting a skip's text:
  // ctest tells a skip by the status alone, 77.
  if (const char* role = std::getenv("KORIDOK_SKIP_STATUS_ROLE")) {
    if (std::string(role) == "skip") GTEST_SKIP() << "as asked";
    ADD_FAILURE() << "[  SKIPPED ] quoted by a failing test";
    return;
  }
  // GoogleTest alone ends a run of skips with 0, so the first row checks that something around it
  // turns that into 77. The failing row prints a skip's text and must still give 1.
  const struct {
    const char* role;
    const char* tests;
    int status;
  } cases[] = {
      {"skip", "SkipStatus.*", 77},
      {"fail", "SkipStatus.*", 1},
      {"skip", "SkipStatus.*:Howmany.*", 0},  // a run that passed a test is no skip
  };
  for (const auto& c : cases) {
    // The assignment sets the variable for the child alone. The launcher is unquoted, so the shell
    // splits it into words or drops it when empty; the quotes keep the filter's * from being
    // expanded. The child's skip lines go to /dev/null, out of this test's own output.
    const std::string command = std::string("KORIDOK_SKIP_STATUS_ROLE=") + c.role + " " +
                                KORIDOK_LAUNCHER + " '" KORIDOK_TESTS_EXE "' --gtest_filter='" +
                                c.tests + "' > /dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code: on Linux 77 arrives as 77 * 256 =
    // 19712. WEXITSTATUS means something only once WIFEXITED holds.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
        << c.role << ": status " << status << " from " << command;
  }
}

using koridok::test::Quote;

// One test's entry in ctest's log: its output, then the verdict ctest wrote after it.
std::string Entry(int number, const std::string& name, const std::string& output,
                  const std::string& verdict) {
  // A non-empty `output` and the `verdict` must bring their own final newline, since the text
  // after each starts a new line of the log.
  return std::to_string(number) + "/9 Testing: " + name + "\n" + std::to_string(number) +
         "/9 Test: " + name + "\nCommand: \"/build/tests/koridok_tests\"\nOutput:\n" +
         "----------------------------------------------------------\n" + output +
         "<end of output>\nTest time =   0.01 sec\n" +
         "----------------------------------------------------------\n" + verdict + "\"" + name +
         "\" end time: Dec 17 22:41 UTC\n" +
         "----------------------------------------------------------\n\n";
}

// GoogleTest's output for a test that skipped with `message`.
std::string Skipped(const std::string& test, const std::string& message) {
  // The marker comes three times for one skip, yet the summary must count the test once.
  return "[ RUN      ] " + test + "\n/src/tests/x_test.cpp:12: Skipped\n" + message +
         "\n[  SKIPPED ] " + test + " (0 ms)\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] " +
         test + "\n";
}

// Also the verdict of a skip told by exit status, so this line alone does not show that a test ran
// through; its output has to settle it.
const std::string passed = "Test Passed.\n";
const std::string skip_found =
    "Test Pass Reason:\nSkip regular expression found in output. Regex=[\\[  SKIPPED \\]]\n";

// In the row of both kinds, entries 1, 2, 4 and 5 skip and 3 passes: 4 tests, of which 2 and 4
// need the package. The package's group comes first though the log opens with the other reason,
// and under a reason the tests keep the log's order.
TEST(SkipSummary, NamesEachSkippedTestUnderItsReason) {
  // The install command inside this message reappears as the group's heading, while the other
  // reason names no package and falls in the second group.
  const std::string simde =
      "avx2_emulated is built only over SIMDe's headers: apt-get install "
      "libsimde-dev";
  const std::string lacks = "neon is not available on this processor";
  const struct {
    const char* name;
    std::string log;
    std::string expected;
  } cases[] = {
      {"no test skipped", Entry(1, "A.B", "[ RUN      ] A.B\n[       OK ] A.B\n", passed), ""},
      {"no log at all", "", ""},
      {"skips of both kinds, a parameter's repetition dropped",
       Entry(1, "K/T.X/neon  # GetParam() = neon", Skipped("K/T.X/neon", lacks), skip_found) +
           Entry(2, "K/T.X/avx2_emulated  # GetParam() = avx2_emulated",
                 Skipped("K/T.X/avx2_emulated", simde), skip_found) +
           Entry(3, "A.B", "[ RUN      ] A.B\n[       OK ] A.B\n", passed) +
           Entry(4, "K/T.Y/avx2_emulated  # GetParam() = avx2_emulated",
                 Skipped("K/T.Y/avx2_emulated", simde), skip_found) +
           Entry(5, "K/T.Y/neon  # GetParam() = neon", Skipped("K/T.Y/neon", lacks), skip_found),
       "Skipped: 4 tests, 2 of which a package would run\n"
       "  that apt-get install libsimde-dev would run:\n"
       "    " +
           simde +
           "\n"
           "      K/T.X/avx2_emulated\n"
           "      K/T.Y/avx2_emulated\n"
           "  that no package runs on this processor or in this build:\n"
           "    " +
           lacks +
           "\n"
           "      K/T.X/neon\n"
           "      K/T.Y/neon\n"},
      {"a message of two lines, and none",
       Entry(1, "A.B", Skipped("A.B", "transparent huge pages are\nnever"), skip_found) +
           Entry(2, "A.C", "", "Test Pass Reason:\nSkip return code found: 77\n"),
       "Skipped: 2 tests, 0 of which a package would run\n"
       "  that no package runs on this processor or in this build:\n"
       "    transparent huge pages are never\n"
       "      A.B\n"
       "    no reason given\n"
       "      A.C\n"},
      {"a test that skipped inside and then failed is no skip",
       Entry(1, "A.B", Skipped("A.B", lacks), "Test Failed.\n"), ""},
      {"a skip by exit status, which ctest 3.25 writes as a plain pass",
       Entry(1, "A.B", Skipped("A.B", lacks), passed),
       "Skipped: 1 test, 0 of which a package would run\n"
       "  that no package runs on this processor or in this build:\n"
       "    " +
           lacks + "\n      A.B\n"},
      {"passes whose output quotes a skip: plain, and for another reason",
       Entry(1, "A.B", Skipped("A.B", lacks) + "[       OK ] A.B (0 ms)\n", passed) +
           Entry(2, "A.C", Skipped("A.C", simde),
                 "Test Pass Reason:\nRequired regular expression found. Regex=[SKIPPED]\n"),
       ""},
      {"lines that end CR LF",
       [&] {
         std::string log = Entry(1, "A.B", Skipped("A.B", simde), skip_found);
         std::string crlf;
         // Both arms of the conditional must be strings, as a newline becomes two characters. The
         // expected text has no CR, so the summary has to drop it.
         for (const char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       "Skipped: 1 test, 1 of which a package would run\n"
       "  that apt-get install libsimde-dev would run:\n"
       "    " +
           simde +
           "\n"
           "      A.B\n"},
  };
  for (const auto& c : cases) {
    // Each row gets a stream of its own, as reading uses one up.
    std::istringstream log(c.log);
    EXPECT_EQ(Quote(koridok::test::SummarizeSkips(log)), Quote(c.expected))
        << c.name << ", from the log " << Quote(c.log);
  }
}

}  // namespace
