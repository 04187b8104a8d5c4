// The framework's arithmetic on money-like floating-point values: rounding by a rounding kind and
// a step, comparison of values that agree to a number of decimal places, guarded division, and
// text forms with the framework format settings and an optional decimal separator.
#pragma once

#include <cstdint>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Rounding of the magnitude to a whole number of steps; the sign is put back afterwards.
enum TKxRoundTypes : std::uint8_t {
  ctNone = 0,
  ctArithmetic = 1,    // half away from zero, a tolerance of 1e-7 below the half
  ctUp = 2,            // up when more than 1e-7 of a step is left
  ctDown = 3,          // down unless at most 1e-7 of a step is missing
  ctArithmeticSK = 4,  // up for a non-zero magnitude below one step, otherwise ctArithmetic
};

#define KX_KRLFLOAT_FIXED_FORMS(Name, Result, Params, Args) \
  static Result Name##2 Params { return Name(Args, 2); }    \
  static Result Name##3 Params { return Name(Args, 3); }    \
  static Result Name##4 Params { return Name(Args, 4); }    \
  static Result Name##5 Params { return Name(Args, 5); }    \
  static Result Name##6 Params { return Name(Args, 6); }

#define KX_KRLFLOAT_ARGS(...) __VA_ARGS__

class KRLFloat {
 public:
  KRLFloat() = delete;

  // Rounds to a whole multiple of the step AFactor; a zero step leaves the value as it is.
  static double RoundByValue(double AValue, TKxRoundTypes AType, double AFactor);
  // The step is 10^-APrecision: negative precisions round to tens, hundreds and so on.
  static double Round(double AValue, TKxRoundTypes AType, int APrecision);
  static double RoundArithmetic(double AValue, int APrecision) { return Round(AValue, ctArithmetic, APrecision); }
  static double RoundUp(double AValue, int APrecision) { return Round(AValue, ctUp, APrecision); }
  static double RoundDown(double AValue, int APrecision) { return Round(AValue, ctDown, APrecision); }
  // Nearest integer, halves to even. NaN raises EInvalidOp, a value outside the 32-bit range
  // ERangeError.
  static std::int32_t RoundToInt(double AValue);
  static double Frac(double AValue);
  static double IntPower(double Base, int Exponent);
  static double BaseAndExponentToValue(std::int16_t ABase, std::int8_t AExponent);
  // One leading digit and the power of ten: 0.025 gives 2 and -2, 0 gives 0 and 1. A negative
  // value gives a negative base. An exponent beyond the signed 8-bit range raises ERangeError.
  static void ValueToBaseAndExponent(double AValue, std::int16_t& ABase, std::int8_t& AExponent);

  // -1, 0, 1; equal exactly when the arithmetic roundings to APrecision decimals coincide.
  static int Compare(double AFloat1, double AFloat2, int APrecision);
  static bool Equal(double AFloat1, double AFloat2, int APrecision) { return Compare(AFloat1, AFloat2, APrecision) == 0; }
  static bool GreaterOrEqual(double AFloat1, double AFloat2, int APrecision) {
    return Compare(AFloat1, AFloat2, APrecision) >= 0;
  }
  static bool GreaterThan(double AFloat1, double AFloat2, int APrecision) {
    return Compare(AFloat1, AFloat2, APrecision) > 0;
  }
  static bool LessOrEqual(double AFloat1, double AFloat2, int APrecision) {
    return Compare(AFloat1, AFloat2, APrecision) <= 0;
  }
  static bool LessThan(double AFloat1, double AFloat2, int APrecision) { return Compare(AFloat1, AFloat2, APrecision) < 0; }
  static bool IsZero(double AValue, int APrecision) { return Equal(AValue, 0, APrecision); }
  // Values equal within the precision give AFloat2.
  static double Max(double AFloat1, double AFloat2, int APrecision) {
    return GreaterThan(AFloat1, AFloat2, APrecision) ? AFloat1 : AFloat2;
  }
  static double Min(double AFloat1, double AFloat2, int APrecision) {
    return LessThan(AFloat1, AFloat2, APrecision) ? AFloat1 : AFloat2;
  }
  // ALow above AHigh is a programming error (assertion failure).
  static bool Between(double ALow, double AValue, double AHigh, int APrecision);

  // The quotient; an infinite one raises EZeroDivide (divisor 0) or EOverflow, an undefined one
  // EInvalidOp.
  static double Divide(double ADividend, double ADivisor);
  // ADefault when the divisor is zero at APrecision, else the quotient rounded arithmetically.
  static double DivideDef(double ADividend, double ADivisor, double ADefault, int APrecision);

  // Decimals of the value's text form: 1.25 gives 2, 5 gives 0, 1200 gives -2, 0 gives -1.
  static int DecimalPlacesCount(double AFloat);

  KX_KRLFLOAT_FIXED_FORMS(Compare, int, (double AFloat1, double AFloat2), KX_KRLFLOAT_ARGS(AFloat1, AFloat2))
  KX_KRLFLOAT_FIXED_FORMS(Equal, bool, (double AFloat1, double AFloat2), KX_KRLFLOAT_ARGS(AFloat1, AFloat2))
  KX_KRLFLOAT_FIXED_FORMS(GreaterOrEqual, bool, (double AFloat1, double AFloat2), KX_KRLFLOAT_ARGS(AFloat1, AFloat2))
  KX_KRLFLOAT_FIXED_FORMS(GreaterThan, bool, (double AFloat1, double AFloat2), KX_KRLFLOAT_ARGS(AFloat1, AFloat2))
  KX_KRLFLOAT_FIXED_FORMS(LessOrEqual, bool, (double AFloat1, double AFloat2), KX_KRLFLOAT_ARGS(AFloat1, AFloat2))
  KX_KRLFLOAT_FIXED_FORMS(LessThan, bool, (double AFloat1, double AFloat2), KX_KRLFLOAT_ARGS(AFloat1, AFloat2))
  KX_KRLFLOAT_FIXED_FORMS(IsZero, bool, (double AValue), AValue)
  KX_KRLFLOAT_FIXED_FORMS(Max, double, (double AFloat1, double AFloat2), KX_KRLFLOAT_ARGS(AFloat1, AFloat2))
  KX_KRLFLOAT_FIXED_FORMS(Min, double, (double AFloat1, double AFloat2), KX_KRLFLOAT_ARGS(AFloat1, AFloat2))
  KX_KRLFLOAT_FIXED_FORMS(Between, bool, (double ALow, double AValue, double AHigh),
                          KX_KRLFLOAT_ARGS(ALow, AValue, AHigh))
  KX_KRLFLOAT_FIXED_FORMS(DivideDef, double, (double ADividend, double ADivisor, double ADefault),
                          KX_KRLFLOAT_ARGS(ADividend, ADivisor, ADefault))

  // Text forms with the framework format settings; a non-empty ADecimalSeparator puts its first
  // character in place of their decimal separator.
  static String FloatToStr(double AValue, StringView ADecimalSeparator = StringView());
  static String FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                            StringView ADecimalSeparator = StringView());
  static String FormatFloat(StringView AFormat, double AValue, StringView ADecimalSeparator = StringView());
  static String Format(StringView AFormat, FormatArgs AArgs, StringView ADecimalSeparator = StringView());
  static bool TryStrToFloat(StringView AStr, double& AValue, StringView ADecimalSeparator = StringView());
  // Bad text raises EConvertError.
  static double StrToFloat(StringView AStr, StringView ADecimalSeparator = StringView());
  static double StrToFloatDef(StringView AStr, double ADefault, StringView ADecimalSeparator = StringView());
  // The buffer's text up to its first NUL read as a float (the platform's fvExtended) or as
  // a currency value (fvCurrency); false and the value unchanged when it is not a number.
  static bool TextToFloat(StringView ABuffer, double& AValue, StringView ADecimalSeparator = StringView());
  static bool TextToFloat(StringView ABuffer, Currency& AValue, StringView ADecimalSeparator = StringView());
};

#undef KX_KRLFLOAT_ARGS
#undef KX_KRLFLOAT_FIXED_FORMS

}  // namespace kx
