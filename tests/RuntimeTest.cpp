/*
 * Tests the runtime's checked integer arithmetic, real-to-integer rounding, repeatable random
 * numbers, digit-picture formatting and key-code characters. Each test calls the runtime directly
 * and checks either a result or that an Overflow RuntimeError is raised. Rounding is checked under
 * all four floating-point rounding modes, and the caller's mode is restored afterwards.
 */
#include "platform/runtime/Runtime.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

namespace {

// True only when f throws a RuntimeError numbered Overflow; a normal return or another error
// number gives false, and other exception types propagate.
bool RaisesOverflow(auto&& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.Number() == ErrorNumber::Overflow;
  }
  return false;
}

TEST(IntegerRules, EachWidthOverflowsJustPastItsLimits) {
  EXPECT_EQ(Add<Integer>(32766, 1), 32767);
  EXPECT_TRUE(RaisesOverflow([] { Add<Integer>(32767, 1); }));
  EXPECT_EQ(Sub<Integer>(-32767, 1), -32768);
  EXPECT_TRUE(RaisesOverflow([] { Sub<Integer>(-32768, 1); }));
  // 256 * 128 = 32768 is one past Integer's maximum, while -256 * 128 = -32768 is exactly its
  // minimum and fits.
  EXPECT_TRUE(RaisesOverflow([] { Mul<Integer>(256, 128); }));
  EXPECT_EQ(Mul<Integer>(-256, 128), -32768);

  EXPECT_EQ(Add<Byte>(254, 1), 255);
  EXPECT_TRUE(RaisesOverflow([] { Add<Byte>(255, 1); }));
  EXPECT_TRUE(RaisesOverflow([] { Sub<Byte>(0, 1); }));
  EXPECT_TRUE(RaisesOverflow([] { Narrow<Byte>(-1); }));

  EXPECT_EQ(Add<Long>(2147483646, 1), 2147483647);
  EXPECT_TRUE(RaisesOverflow([] { Add<Long>(2147483647, 1); }));
  EXPECT_TRUE(RaisesOverflow([] { Narrow<Long>(-2147483649LL); }));
}

TEST(IntegerRules, RealToIntegerRoundsHalvesToEvenInEveryRoundingMode) {
  struct Case { double in; long long out; };
  // Exact halves go to the even neighbour (2.5 to 2, -2.5 to -2), while values a hair above or
  // below a half round normally; the last pair are the largest halves below 2^52.
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                        {0.49999, 0}, {0.50001, 1}, {329.5, 330}, {6.999, 7}, {-7.5, -8},
                        {0.49999999999999994, 0}, {2.5000000000000004, 3}, {-6.499999999999999, -6},
                        {4503599627370495.5, 4503599627370496}, {-4503599627370495.5, -4503599627370496}};
  const int previous = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const Case& c : cases) {
      volatile double in = c.in;  // computed at run time, under the mode
      EXPECT_EQ(RoundHalfEven(in), static_cast<double>(c.out)) << c.in;
    }
    // Volatile keeps these conversions at run time, under the mode being tested.
    volatile float half = 0.5f, threeQuarters = 0.75f;
    EXPECT_EQ(Round<Byte>(half), 0);
    EXPECT_EQ(Round<Byte>(threeQuarters), 1);
    EXPECT_EQ(Round<Integer>(329.5), 330);
    // 32767.5 rounds to even 32768, past the maximum, whereas -32768.5 rounds to -32768 and fits.
    EXPECT_TRUE(RaisesOverflow([] { Round<Integer>(32767.5); }));
    EXPECT_EQ(Round<Integer>(-32768.5), -32768);
    EXPECT_TRUE(RaisesOverflow([] { Round<Byte>(-0.6); }));
    EXPECT_TRUE(RaisesOverflow([] { Round<Integer>(std::nan("")); }));
    EXPECT_TRUE(RaisesOverflow([] { Round<Long>(HUGE_VAL); }));
  }
  // Restores the mode so later tests run as before.
  std::fesetround(previous);
}

TEST(Rnd, SameSequenceEveryRunWithinZeroToOne) {
  ResetRnd();
  float first[5];
  for (float& r : first) r = Rnd();
  EXPECT_EQ(RndDrawCount(), 5u);
  ResetRnd();
  EXPECT_EQ(RndDrawCount(), 0u);
  for (float r : first) EXPECT_EQ(Rnd(), r);
  bool low = false, high = false;
  // Every draw must stay in [0, 1), and the run must reach both ends of the range.
  for (int i = 0; i < 100000; ++i) {
    const float r = Rnd();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    low |= r < 0.1f;
    high |= r > 0.9f;
  }
  EXPECT_TRUE(low && high);
}

TEST(Format, DigitPictureKeepsTextAndGrowsForWideNumbers) {
  EXPECT_EQ(Format(42, " 得点 0000 "), " 得点 0042 ");
  EXPECT_EQ(Format(0, " 得点 0000 "), " 得点 0000 ");
  // A number wider than the picture takes as many digits as it needs.
  EXPECT_EQ(Format(12345, " 得点 0000 "), " 得点 12345 ");
  EXPECT_EQ(Format(7, "00-00"), "00-07");
  // A negative number gets its sign ahead of the padded digits.
  EXPECT_EQ(Format(-5, "000"), "-005");
}

TEST(KeyChar, OnlyCapitalLetterCodesMatchLetters) {
  EXPECT_EQ(KeyChar(90), "Z");
  EXPECT_EQ(KeyChar(81), "Q");
  EXPECT_EQ(KeyChar(83), "S");
  EXPECT_NE(KeyChar(122), "Z");  // F11 is the code of a small z
  EXPECT_NE(KeyChar(113), "Q");  // F2
  EXPECT_EQ(KeyChar(300), "");
  EXPECT_EQ(KeyChar(-1), "");
}

}  // namespace
