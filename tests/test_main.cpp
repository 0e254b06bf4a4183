// The main of the test programs. ctest runs each test in a process of its own and takes exit
// status 77 for a skip: GoogleTest's own main exits 0 for a skip, and the text it prints for one
// may stand in any test's output, a failing one's too, so that text cannot tell a skip.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (status == 0 && run.test_to_run_count() > 0 &&
      run.skipped_test_count() == run.test_to_run_count()) {
    return 77;
  }
  return status;
}
