#pragma once
// What a test needs from the machine besides the build: a tool or a data file. Where it is
// missing the test is skipped, but not under CI (the variable CI set, and not to "false" or
// "0"), which installs everything: there a skip would let the run pass with the test unrun,
// so the test fails instead, naming what is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  const std::string value = ci == nullptr ? "" : ci;
  return !value.empty() && value != "false" && value != "0";
}

}  // namespace testsupport

// Returns from the calling function, as GTEST_SKIP and FAIL do, when the file is not there.
#define KESTROVA_NEEDS_FILE(path, what)                                               \
  do {                                                                                \
    if (!std::filesystem::exists(path)) {                                             \
      if (testsupport::UnderCi()) FAIL() << (what) << " is missing: no " << (path);   \
      GTEST_SKIP() << (what) << " is missing: no " << (path);                         \
    }                                                                                 \
  } while (false)
