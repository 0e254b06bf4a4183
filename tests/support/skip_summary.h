#ifndef KORIDOK_TESTS_SUPPORT_SKIP_SUMMARY_H
#define KORIDOK_TESTS_SUPPORT_SKIP_SUMMARY_H

#include <istream>
#include <string>

namespace koridok::test {

// What ends a test run: from ctest's log of the run, the tests it skipped, each under the reason
// the test gave, those that a package would run (the reason names it after "apt-get install")
// apart from those that nothing installed runs on this processor or in this build. Empty when no
// test skipped.
std::string SummarizeSkips(std::istream& ctest_log);

}  // namespace koridok::test

#endif  // KORIDOK_TESTS_SUPPORT_SKIP_SUMMARY_H
