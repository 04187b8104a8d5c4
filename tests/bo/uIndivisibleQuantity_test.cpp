#include "bo/uIndivisibleQuantity.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

// The expected answers were worked out with Python's decimal arithmetic (ROUND_HALF_UP), not
// with binary floating point.
struct TTestCase {
  double quantity, indivisible, rate;
  bool expected;
};

TEST(CFxIndivisibleQuantity, TestsWholeMultiplesOfTheConvertedStep) {
  const TTestCase cases[] = {
      {10, 2.5, 1, true},     {10, 3, 1, false},   {7.5, 2.5, 3, true},  {10, 2.5, 3, false},
      {0.9, 0.3, 1, true},    {0.7, 0.1, 7, true}, {-10, 2.5, 1, true},  {-10, 3, 1, false},
      {1, 0.0004, 1, true},   {1, 2, 0.0004, true},  // a factor below half a thousandth sets no step
      {5, 0.0006, 0.0006, true},                     // a step below one millionth sets none either
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, CFxIndivisibleQuantity::TestForIndivisibleQuantity(c.quantity, c.indivisible, c.rate))
        << c.quantity << " / " << c.indivisible << " x " << c.rate;
}

struct TRoundCase {
  double value, indivisible, rate;
  TKxRoundTypes type;
  double expected;
};

TEST(CFxIndivisibleQuantity, RoundsToTheNearestStepByRoundingType) {
  const TRoundCase cases[] = {
      {10, 3, 1, ctArithmetic, 9},       {11, 3, 1, ctArithmetic, 12},        {10, 3, 1, ctUp, 12},
      {10, 3, 1, ctDown, 9},             {12, 3, 1, ctArithmetic, 12},        {12, 3, 1, ctUp, 12},
      {12, 3, 1, ctDown, 12},            {-10, 3, 1, ctUp, -10},              {10, 3, 1, ctNone, 10},
      {10.5, 3, 1, ctArithmetic, 12},    {10.499999, 3, 1, ctArithmetic, 9},  {0.8, 0.1, 3, ctArithmetic, 0.9},
      {0.7, 0.1, 3, ctUp, 0.9},          {0.7, 0.1, 3, ctDown, 0.6},          {1, 2.5, 0.1, ctUp, 1},
      {7, 0.0004, 2, ctUp, 7},           {5, 0.0006, 0.0006, ctUp, 5},
      // Steps whose binary product lies just below the whole millionth.
      {2.002, 1.001, 1, ctUp, 2.002},    {3.5, 1.001, 1, ctArithmetic, 3.003}, {0.000498, 0.249, 0.001, ctDown, 0.000498},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(c.expected,
                     CFxIndivisibleQuantity::RoundForIndivisibleQuantity(c.value, c.indivisible, c.rate, c.type))
        << c.value << " by " << c.indivisible << " x " << c.rate << " type " << int(c.type);
}

TEST(CFxIndivisibleQuantity, AnotherRoundingTypeFailsOnlyWhereAStepIsTaken) {
  EXPECT_THROW(CFxIndivisibleQuantity::RoundForIndivisibleQuantity(10, 3, 1, ctArithmeticSK), EAssertionFailed);
  EXPECT_DOUBLE_EQ(12, CFxIndivisibleQuantity::RoundForIndivisibleQuantity(12, 3, 1, ctArithmeticSK));
}

// Beyond about 9.2e12 a quantity has no 64-bit count of millionths: an overflow, never a wrong
// answer. The largest quantity that still fits is answered.
TEST(CFxIndivisibleQuantity, QuantitiesWithoutAMillionthsFormRaiseTheOverflowError) {
  struct TOverflowCase {
    double value, indivisible, rate;
  };
  const TOverflowCase cases[] = {
      {1e13, 3, 1}, {-1e13, 3, 1}, {9.3e12, 2, 1}, {10, 1e13, 1}, {10, 5e6, 2e6},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(CFxIndivisibleQuantity::TestForIndivisibleQuantity(c.value, c.indivisible, c.rate), EOverflow)
        << c.value << " / " << c.indivisible << " x " << c.rate;
    EXPECT_THROW(CFxIndivisibleQuantity::RoundForIndivisibleQuantity(c.value, c.indivisible, c.rate, ctUp), EOverflow)
        << c.value << " by " << c.indivisible << " x " << c.rate;
  }
  EXPECT_TRUE(CFxIndivisibleQuantity::TestForIndivisibleQuantity(9e12, 3, 1));
  EXPECT_DOUBLE_EQ(9e12, CFxIndivisibleQuantity::RoundForIndivisibleQuantity(9e12, 3, 1, ctUp));
}

}  // namespace
}  // namespace kx
