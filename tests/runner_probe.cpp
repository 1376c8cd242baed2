// A GoogleTest program that ends in a chosen way, for checking the test
// runner's verdict (scripts/lib/check-run-gtest). Its one argument of its
// own picks:
//   passes            one test, passing
//   suite-setup-fails the suite's set-up fails, so its tests are skipped
//   crash-after-tests every test passes, then the process faults in teardown
//   no-tests          the filter matches nothing
//   exits-zero-in-a-test
//                     a test ends the process with status 0, as the game's
//                     "exit" and "quit" do, before any summary is printed
//   no-report         every test passes and the summary says so, but the
//                     program drops the report it was asked for
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
std::string mode;

class ProbeSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (mode == "suite-setup-fails") FAIL() << "the suite's set-up failed";
  }
};

TEST_F(ProbeSuite, Passes) {
  if (mode == "exits-zero-in-a-test") ExitProcess(0);
  EXPECT_EQ(1 + 1, 2);
}

class CrashAtTeardown : public ::testing::Environment {
 public:
  void TearDown() override {
    if (mode == "crash-after-tests") *static_cast<volatile int*>(nullptr) = 1;
  }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);  // leaves the arguments that are not its own
  if (argc > 1) mode = argv[1];
  if (mode == "no-tests") ::testing::GTEST_FLAG(filter) = "Nothing.Matches";
  if (mode == "no-report") {
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_xml_generator());
  }
  ::testing::AddGlobalTestEnvironment(new CrashAtTeardown);
  return RUN_ALL_TESTS();
}
