// The test list itself: what ctest and a failure report show of each test must read the
// same in every build, so that runs can be compared by name.
#include <gtest/gtest.h>

#include <string>

namespace {

// A parameter gtest cannot print shows as its raw bytes, pointers included, which change
// from build to build and from run to run.
TEST(TestList, EveryParameterPrintsReadably) {
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  int parameterised = 0;
  for (int s = 0; s < all.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *all.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& test = *suite.GetTestInfo(t);
      if (test.value_param() == nullptr) continue;
      ++parameterised;
      const std::string printed = test.value_param();
      EXPECT_EQ(printed.find("-byte object <"), std::string::npos)
          << suite.name() << "." << test.name() << " prints as " << printed;
    }
  }
  EXPECT_GT(parameterised, 0) << "no parameterised test was seen";
}

}  // namespace
