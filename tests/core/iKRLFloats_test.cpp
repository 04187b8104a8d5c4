/*
 * Pins down how KRLFloat rounds, compares, divides and converts doubles to and from text. Rounding
 * is the base: comparisons round each side to the given precision first, and the division with a
 * default treats a divisor that rounds to zero as zero and rounds its quotient. A digit ending a
 * method name, as in Compare2 or IsZero6, is the precision it fixes. The text functions use a
 * decimal comma unless the last argument supplies another separator.
 */
#include "core/iKRLFloats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/iFormatSettings.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace krl_floats_test {

// One Round call and its result. Precision counts decimal places; a negative one counts powers of
// ten left of the point, so -2 rounds to a step of 100: 1250 down gives 1200.
struct RoundCase {
  double value;
  TKxRoundTypes type;
  int precision;
  double expected;
};

TEST(KRLFloatRound, RoundingKindsAndTolerances) {
  // The literals are chosen for how they are stored: 1.005 lies a little below its written value
  // and times 100 gives about 100.49999999999999, which plain rounding would turn into 1.00
  // instead of 1.01. Up works on the magnitude, so -1.001 goes to -1.01, away from zero.
  const std::vector<RoundCase> cases = {
      // Half away from zero; the representation error below the half is absorbed.
      {1.005, ctArithmetic, 2, 1.01},
      {1.004999, ctArithmetic, 2, 1.00},
      {-1.005, ctArithmetic, 2, -1.01},
      {2.675, ctArithmetic, 2, 2.68},
      {0.5, ctArithmetic, 0, 1},
      {-0.5, ctArithmetic, 0, -1},
      {2.5, ctArithmetic, 0, 3},
      {1.49999995, ctArithmetic, 0, 2},  // within the tolerance below the half
      {1.49999, ctArithmetic, 0, 1},
      {1234567.125, ctArithmetic, 2, 1234567.13},
      {1234567890123.455, ctArithmetic, 2, 1234567890123.46},
      // Up and down, with their tolerance of 1e-7 of a step.
      {1.001, ctUp, 2, 1.01},
      {-1.001, ctUp, 2, -1.01},
      {1.01, ctUp, 2, 1.01},
      {1.0100000001, ctUp, 2, 1.01},
      {1.019, ctDown, 2, 1.01},
      {1.0099999999, ctDown, 2, 1.01},
      {1.0099, ctDown, 2, 1.00},
      // Up for a non-zero amount below one step, arithmetic otherwise.
      {0.001, ctArithmeticSK, 2, 0.01},
      {0.004, ctArithmeticSK, 2, 0.01},
      {0.006, ctArithmeticSK, 2, 0.01},
      {-0.004, ctArithmeticSK, 2, -0.01},
      {0.0, ctArithmeticSK, 2, 0.0},
      {0.0000004, ctArithmeticSK, 2, 0.0},  // zero at six decimals
      {0.014, ctArithmeticSK, 2, 0.01},
      {0.015, ctArithmeticSK, 2, 0.02},
      // Negative precisions step by tens, hundreds.
      {123.456, ctArithmetic, -1, 120},
      {125, ctArithmetic, -1, 130},
      {-125, ctArithmetic, -1, -130},
      {1250, ctDown, -2, 1200},
      {1201, ctUp, -2, 1300},
      {7.123, ctNone, 2, 7.123},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " type " << int(c.type) << " precision " << c.precision);
    EXPECT_DOUBLE_EQ(KRLFloat::Round(c.value, c.type, c.precision), c.expected);
  }
  EXPECT_DOUBLE_EQ(KRLFloat::RoundArithmetic(1.005, 2), 1.01);
  EXPECT_DOUBLE_EQ(KRLFloat::RoundUp(1.001, 2), 1.01);
  EXPECT_DOUBLE_EQ(KRLFloat::RoundDown(1.019, 2), 1.01);
}

TEST(KRLFloatRound, RoundByValueSteps) {
  // 1.23 holds 24.6 steps of 0.05, which rounds to 25 and gives 1.25; 1.22 holds 24.4 and falls
  // back to 24, or 1.20. Up again moves away from zero: -7 is -1.4 steps of 5, taken as -2.
  EXPECT_DOUBLE_EQ(KRLFloat::RoundByValue(1.23, ctArithmetic, 0.05), 1.25);
  EXPECT_DOUBLE_EQ(KRLFloat::RoundByValue(1.22, ctArithmetic, 0.05), 1.20);
  EXPECT_DOUBLE_EQ(KRLFloat::RoundByValue(-7.0, ctUp, 5), -10);
  // A zero step and a kind given as the bare number 9 both hand the value back unchanged instead
  // of raising.
  EXPECT_DOUBLE_EQ(KRLFloat::RoundByValue(7.3, ctArithmetic, 0), 7.3);
  EXPECT_DOUBLE_EQ(KRLFloat::RoundByValue(7.3, static_cast<TKxRoundTypes>(9), 0.5), 7.3);
  // Beyond any 64-bit count of steps the value has no fraction left to round.
  EXPECT_DOUBLE_EQ(KRLFloat::RoundByValue(1e300, ctArithmetic, 10), 1e300);
  EXPECT_DOUBLE_EQ(KRLFloat::Round(1e300, ctArithmetic, 2), 1e300);
  // Precisions beyond the step's 8-bit exponent are held at its ends, never wrapped.
  EXPECT_DOUBLE_EQ(KRLFloat::Round(1.25, ctArithmetic, 200), 1.25);
}

TEST(KRLFloatRound, ImpossibleQuotientsRaiseThePlatformErrors) {
  try {
    KRLFloat::RoundByValue(std::numeric_limits<double>::infinity(), ctArithmetic, 10);
    // Without this line a call that raises nothing would leave the try block quietly and the test
    // would pass.
    ADD_FAILURE() << "no exception";
  } catch (const EOverflow& e) {
    EXPECT_EQ(e.Message(), u"Floating point overflow");
  }
  try {
    KRLFloat::RoundByValue(std::numeric_limits<double>::quiet_NaN(), ctArithmetic, 0.01);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOp& e) {
    EXPECT_EQ(e.Message(), u"Invalid floating point operation");
  }
  // 0.5 divided by 1e-310 is about 5e309, beyond the largest double of about 1.8e308, so the count
  // of steps itself overflows.
  EXPECT_THROW(KRLFloat::RoundByValue(0.5, ctArithmetic, 1e-310), EOverflow);
  // An infinite amount has no fraction to split off below a step of 1: undefined, not infinite.
  EXPECT_THROW(KRLFloat::RoundByValue(std::numeric_limits<double>::infinity(), ctArithmetic, 0.01), EInvalidOp);
}

TEST(KRLFloatRound, RoundToIntIsBankers) {
  // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, unlike ctArithmetic, which
  // makes 3 of 2.5.
  EXPECT_EQ(KRLFloat::RoundToInt(2.5), 2);
  EXPECT_EQ(KRLFloat::RoundToInt(3.5), 4);
  EXPECT_EQ(KRLFloat::RoundToInt(-2.5), -2);
  EXPECT_EQ(KRLFloat::RoundToInt(2.51), 3);
  // The range check applies to the rounded value: 2147483647.4 lies above the largest 32-bit int
  // but rounds down into it.
  EXPECT_EQ(KRLFloat::RoundToInt(2147483647.4), 2147483647);
  EXPECT_THROW(KRLFloat::RoundToInt(2147483648.0), ERangeError);
  EXPECT_THROW(KRLFloat::RoundToInt(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
}

TEST(KRLFloatPowers, IntPowerFracAndBaseExponent) {
  EXPECT_DOUBLE_EQ(KRLFloat::IntPower(10, 3), 1000);
  EXPECT_DOUBLE_EQ(KRLFloat::IntPower(10, -2), 0.01);
  EXPECT_DOUBLE_EQ(KRLFloat::IntPower(2, 0), 1);
  EXPECT_DOUBLE_EQ(KRLFloat::IntPower(-2, 3), -8);
  EXPECT_DOUBLE_EQ(KRLFloat::Frac(-3.25), -0.25);
  EXPECT_DOUBLE_EQ(KRLFloat::Frac(3.75), 0.75);
  EXPECT_DOUBLE_EQ(KRLFloat::BaseAndExponentToValue(5, -2), 0.05);
  EXPECT_DOUBLE_EQ(KRLFloat::BaseAndExponentToValue(-3, 2), -300);

  struct Case {
    double value;
    int base;
    int exponent;
  };
  // The base is the leading digit with its sign, and the rest is cut off, not rounded: 0.025 gives
  // 2 and -2, 999 gives 9 and 2. Zero has no leading digit and gets 0 with exponent 1.
  const std::vector<Case> cases = {
      {0.05, 5, -2}, {0.025, 2, -2}, {0.0, 0, 1}, {1.0, 1, 0},     {1000.0, 1, 3},
      {999.0, 9, 2}, {0.000007, 7, -6}, {0.3, 3, -1}, {-0.05, -5, -2}, {1e100, 1, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // No row expects 99, so an output the call fails to write is caught.
    std::int16_t base = 99;
    std::int8_t exponent = 99;
    KRLFloat::ValueToBaseAndExponent(c.value, base, exponent);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(exponent, c.exponent);
  }
  std::int16_t base = 0;
  std::int8_t exponent = 0;
  // The exponent would be 200, above the 127 that std::int8_t can hold.
  EXPECT_THROW(KRLFloat::ValueToBaseAndExponent(1e200, base, exponent), ERangeError);
}

TEST(KRLFloatCompare, EqualWhenRoundingsCoincide) {
  struct Case {
    double a;
    double b;
    int precision;
    int expected;
  };
  // Each side is rounded before the comparison, not their difference: at -1, 124 and 126 become
  // 120 and 130 and differ, although their difference of 2 would round to 0, while 121 and 124
  // both become 120 and are equal.
  const std::vector<Case> cases = {
      {1.005, 1.0, 2, 1},        {1.004, 1.0, 2, 0},        {1.0, 1.005, 2, -1},
      {0.1 + 0.2, 0.3, 6, 0},    {1.0000005, 1.0, 6, 1},    {1.0000004, 1.0, 6, 0},
      {-1.005, -1.0, 2, -1},     {1.0, 1.0, 0, 0},          {0.4, 0.0, 0, 0},
      {0.5, 0.0, 0, 1},          {124.0, 126.0, -1, -1},    {121.0, 124.0, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b << " at " << c.precision);
    EXPECT_EQ(KRLFloat::Compare(c.a, c.b, c.precision), c.expected);
    EXPECT_EQ(KRLFloat::Equal(c.a, c.b, c.precision), c.expected == 0);
    EXPECT_EQ(KRLFloat::GreaterThan(c.a, c.b, c.precision), c.expected > 0);
    EXPECT_EQ(KRLFloat::GreaterOrEqual(c.a, c.b, c.precision), c.expected >= 0);
    EXPECT_EQ(KRLFloat::LessThan(c.a, c.b, c.precision), c.expected < 0);
    EXPECT_EQ(KRLFloat::LessOrEqual(c.a, c.b, c.precision), c.expected <= 0);
  }
  EXPECT_EQ(KRLFloat::Compare2(1.005, 1.0), 1);
  EXPECT_EQ(KRLFloat::Compare2(1.004, 1.0), 0);
  EXPECT_EQ(KRLFloat::Compare6(0.1 + 0.2, 0.3), 0);
  EXPECT_EQ(KRLFloat::Compare6(1.0000005, 1.0), 1);
  EXPECT_EQ(KRLFloat::Compare3(1.0004, 1.0), 0);
  EXPECT_EQ(KRLFloat::Compare4(1.0004, 1.0), 1);
  EXPECT_EQ(KRLFloat::Compare5(1.00001, 1.0), 1);
  EXPECT_TRUE(KRLFloat::IsZero2(0.004));
  EXPECT_FALSE(KRLFloat::IsZero2(0.005));
  EXPECT_TRUE(KRLFloat::IsZero6(-0.0000004));
  EXPECT_TRUE(KRLFloat::Equal3(2.0004, 2.0));
  EXPECT_TRUE(KRLFloat::GreaterThan4(2.00005, 2.0));
  EXPECT_TRUE(KRLFloat::LessOrEqual5(2.000004, 2.0));
}

TEST(KRLFloatCompare, MaxMinAndBetween) {
  // The chosen argument comes back as passed, not rounded: both values round to 1.00, yet the
  // result is 1.002.
  EXPECT_DOUBLE_EQ(KRLFloat::Max2(1.001, 1.002), 1.002);
  EXPECT_DOUBLE_EQ(KRLFloat::Max2(1.002, 1.001), 1.001);  // equal within the precision: the second
  EXPECT_DOUBLE_EQ(KRLFloat::Max2(1.5, 1.2), 1.5);
  EXPECT_DOUBLE_EQ(KRLFloat::Min2(1.2, 1.5), 1.2);
  EXPECT_DOUBLE_EQ(KRLFloat::Min2(1.002, 1.001), 1.001);
  // A tie yields the second argument here too, even though it is the larger one.
  EXPECT_DOUBLE_EQ(KRLFloat::Min3(1.0001, 1.0002), 1.0002);
  EXPECT_TRUE(KRLFloat::Between2(1.0, 1.004, 2.0));
  // 0.996 rounds to 1.00 and meets the lower bound; 0.994 rounds to 0.99 and falls outside.
  EXPECT_TRUE(KRLFloat::Between2(1.0, 0.996, 2.0));
  EXPECT_FALSE(KRLFloat::Between2(1.0, 0.994, 2.0));
  EXPECT_TRUE(KRLFloat::Between2(1.0, 1.0, 1.004));  // bounds equal within the precision
  try {
    // Bounds in the wrong order count as a programming error and raise, even with 1.5 between
    // them.
    KRLFloat::Between(2.0, 1.5, 1.0, 2);
    ADD_FAILURE() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(StringToUtf8(e.Message()), "Assertion failure (kx/krl/iKRLFloats, line 271)");
  }
}

TEST(KRLFloatDivide, GuardedDivision) {
  EXPECT_DOUBLE_EQ(KRLFloat::Divide(1, 4), 0.25);
  // 0.001 is zero at two places, so the default 7 is returned; with a divisor of 3 the quotient is
  // rounded to 0.33.
  EXPECT_DOUBLE_EQ(KRLFloat::DivideDef2(1, 0.001, 7), 7);
  EXPECT_DOUBLE_EQ(KRLFloat::DivideDef2(1, 3, 7), 0.33);
  EXPECT_DOUBLE_EQ(KRLFloat::DivideDef(2, 3, 7, 4), 0.6667);
  EXPECT_DOUBLE_EQ(KRLFloat::DivideDef6(1, 0.0000004, -1), -1);
  EXPECT_DOUBLE_EQ(KRLFloat::DivideDef6(1, 0.000001, -1), 1000000);

  struct Bad {
    double dividend;
    double divisor;
    const char16_t* message;
    const char16_t* className;
  };
  // A non-zero dividend over zero is a zero divide, while 0 / 0 is an invalid operation. 1e300 /
  // 1e-300 would be 1e600 and overflows.
  const std::vector<Bad> cases = {
      {1, 0, u"Floating point division by zero", u"EZeroDivide"},
      {-1, 0, u"Floating point division by zero", u"EZeroDivide"},
      {1e300, 1e-300, u"Floating point overflow", u"EOverflow"},
      {0, 0, u"Invalid floating point operation", u"EInvalidOp"},
      {std::numeric_limits<double>::quiet_NaN(), 1, u"Invalid floating point operation", u"EInvalidOp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dividend << " / " << c.divisor);
    try {
      KRLFloat::Divide(c.dividend, c.divisor);
      ADD_FAILURE() << "no exception";
    } catch (const EMathError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ClassName(), c.className);
    }
  }
  // DivideDef checks its quotient the same way.
  EXPECT_THROW(KRLFloat::DivideDef2(1.7e308, 0.5, 0), EOverflow);
}

TEST(KRLFloatText, DecimalPlacesCount) {
  struct Case {
    double value;
    int expected;
  };
  // Trailing zeros of a whole number count as negative places, so 1200 gives -2. The sum 0.1 + 0.2
  // counts as 0.3, not as 0.30000000000000004. For 1.5e-7 the one mantissa place plus 7 gives 8;
  // for 1.5e15 it is 1 - 15 = -14.
  const std::vector<Case> cases = {
      {1.25, 2}, {5, 0}, {1200, -2}, {0, -1}, {-0.5, 1}, {0.1 + 0.2, 1}, {10.01, 2},
      // Exponent forms count from mantissa and exponent together.
      {0.00001, 5}, {1.5e-7, 8}, {1e20, -20}, {1.5e15, -14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(KRLFloat::DecimalPlacesCount(c.value), c.expected);
  }
}

TEST(KRLFloatText, FrameworkSettingsWithAnOptionalSeparator) {
  EXPECT_EQ(KRLFloat::FloatToStr(1.5), u"1,5");
  EXPECT_EQ(KRLFloat::FloatToStr(1.5, u"."), u"1.5");
  EXPECT_EQ(KRLFloat::FloatToStr(1.5, u"#x"), u"1#5");
  EXPECT_EQ(StringToUtf8(KRLFloat::FloatToStrF(1234.5, TFloatFormat::ffNumber, 15, 2)), "1\u00A0234,50");
  EXPECT_EQ(KRLFloat::FormatFloat(u"0.00", 2.5, u"."), u"2.50");
  // 2.25 is stored exactly, so this is a true tie, and it goes away from zero to 2.3 rather than
  // to the even 2.2.
  EXPECT_EQ(KRLFloat::Format(u"%.1f|%d", {2.25, 3}, u"."), u"2.3|3");
  EXPECT_EQ(KRLFloat::Format(u"%.1f", {2.25}), u"2,3");

  double v = 0;
  EXPECT_TRUE(KRLFloat::TryStrToFloat(u"2,5", v));
  EXPECT_EQ(v, 2.5);
  EXPECT_FALSE(KRLFloat::TryStrToFloat(u"2.5", v));
  EXPECT_TRUE(KRLFloat::TryStrToFloat(u"2.75", v, u"."));
  EXPECT_EQ(v, 2.75);
  EXPECT_EQ(KRLFloat::StrToFloat(u"-1.5", u"."), -1.5);
  EXPECT_EQ(KRLFloat::StrToFloatDef(u"x", 9), 9);
  try {
    KRLFloat::StrToFloat(u"1.5");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'1.5' is not a valid floating point value");
  }

  // TextToFloat reads a buffer up to its NUL; under a comma separator "," and "-," are 0.
  const char16_t buffer[] = {u'3', u',', u'5', u'\0', u'9'};
  // The view is 5 long and includes the 9 behind the NUL, which must not reach the result.
  EXPECT_TRUE(KRLFloat::TextToFloat(StringView(buffer, 5), v));
  EXPECT_EQ(v, 3.5);
  EXPECT_TRUE(KRLFloat::TextToFloat(u",", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(KRLFloat::TextToFloat(u"-,", v));
  EXPECT_EQ(v, 0);
  // A known value shows that a failed call leaves the output alone.
  v = 4;
  EXPECT_FALSE(KRLFloat::TextToFloat(u"", v));
  EXPECT_EQ(v, 4);
  Currency c;
  EXPECT_TRUE(KRLFloat::TextToFloat(u"1.23456", c, u"."));
  // Scaled counts ten-thousandths: 1.23456 is 12345.6 of them and rounds to 12346.
  EXPECT_EQ(c.Scaled, 12346);
}

}  // namespace krl_floats_test
}  // namespace kx
