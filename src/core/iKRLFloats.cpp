#include "core/iKRLFloats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/iFormatSettings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace kx_krl_floats {

constexpr StringView kUnit = u"kx/krl/iKRLFloats";
// The line of the range check in Between, as the assertion text names it.
constexpr int kBetweenCheckLine = 271;

// Tolerances of the rounding kinds, in fractions of a step.
constexpr double kHalfMark = 0.4999999;
constexpr double kUpMark = 1e-7;
constexpr double kDownMark = 0.9999999;

// No floating-point traps: an impossible quotient is reported as the platform's exceptions.
void CheckQuotient(double quotient, double divisor) {
  if (std::isnan(quotient)) throw EInvalidOp(SInvalidOp);
  if (std::isinf(quotient)) {
    if (divisor == 0) throw EZeroDivide(SZeroDivide);
    throw EOverflow(SOverflow);
  }
}

TFormatSettings SettingsWith(StringView decimalSeparator) {
  TFormatSettings settings = KRLFormatSettings::New();
  if (!decimalSeparator.empty()) settings.DecimalSeparator = decimalSeparator[0];
  return settings;
}

// The platform reads a character buffer up to its terminating NUL.
StringView UpToNul(StringView buffer) {
  const std::size_t nul = buffer.find(u'\0');
  return nul == StringView::npos ? buffer : buffer.substr(0, nul);
}

}  // namespace kx_krl_floats

double KRLFloat::RoundByValue(double AValue, TKxRoundTypes AType, double AFactor) {
  using namespace kx_krl_floats;
  if (AFactor == 0) return AValue;
  const double sign = AValue < 0 ? -1.0 : 1.0;
  double magnitude = std::fabs(AValue);
  const bool belowOneStep = AType == ctArithmeticSK && LessThan6(magnitude, AFactor) && !IsZero6(magnitude);
  // With a step below 1 only the fraction is divided by the step, so large amounts stay exact.
  double whole = 0;
  if (AFactor < 1) {
    whole = std::trunc(magnitude);
    magnitude -= whole;
  }
  const double steps = magnitude / AFactor;
  CheckQuotient(steps, AFactor);
  if (AType < ctArithmetic || AType > ctArithmeticSK) return AValue;
  // A step count beyond 2^52 has no fraction left; trunc on the double keeps such magnitudes
  // (which no 64-bit count could hold) unchanged instead of failing.
  const double count = std::trunc(steps);
  const double rest = steps - count;
  bool up = false;
  switch (AType) {
    case ctArithmetic: up = rest >= kHalfMark; break;
    case ctUp: up = rest > kUpMark; break;
    case ctDown: up = rest >= kDownMark; break;
    case ctArithmeticSK: up = belowOneStep ? rest > kUpMark : rest >= kHalfMark; break;
    default: break;
  }
  const double chosen = up ? count + 1 : count;
  double result = chosen * AFactor * sign;
  if (AFactor < 1) result += whole * sign;
  return result;
}

double KRLFloat::Round(double AValue, TKxRoundTypes AType, int APrecision) {
  if (AType == ctNone) return AValue;
  // The step's exponent is a signed 8-bit number; precisions beyond it are held at its ends
  // rather than wrapped into a step of the opposite size.
  const int exponent = std::clamp(-APrecision, -128, 127);
  return RoundByValue(AValue, AType, BaseAndExponentToValue(1, static_cast<std::int8_t>(exponent)));
}

std::int32_t KRLFloat::RoundToInt(double AValue) {
  if (std::isnan(AValue)) throw EInvalidOp(SInvalidOp);
  const double r = std::nearbyint(AValue);  // default rounding mode: halves to even
  if (r < -2147483648.0 || r > 2147483647.0) throw ERangeError(SRangeError);
  return static_cast<std::int32_t>(r);
}

double KRLFloat::Frac(double AValue) { return AValue - std::trunc(AValue); }

double KRLFloat::IntPower(double Base, int Exponent) {
  // The magnitude as unsigned so that the smallest int has one too.
  unsigned n = Exponent < 0 ? 0u - static_cast<unsigned>(Exponent) : static_cast<unsigned>(Exponent);
  double result = 1;
  double factor = Base;
  while (n != 0) {
    if (n & 1u) result *= factor;
    factor *= factor;
    n >>= 1;
  }
  return Exponent < 0 ? 1 / result : result;
}

double KRLFloat::BaseAndExponentToValue(std::int16_t ABase, std::int8_t AExponent) {
  return ABase * IntPower(10, AExponent);
}

void KRLFloat::ValueToBaseAndExponent(double AValue, std::int16_t& ABase, std::int8_t& AExponent) {
  if (AValue == 0) {
    ABase = 0;
    AExponent = 1;
    return;
  }
  if (!std::isfinite(AValue)) throw EInvalidOp(SInvalidOp);
  // The leading digit and the power of ten are read from the value's 15-digit decimal form:
  // floor(x × 10^-e) on the binary value would give 6 for 0.000007 (6.999…).
  static const TFormatSettings invariant = TFormatSettings::Invariant();
  const String text = FloatToText(std::fabs(AValue), TFloatFormat::ffExponent, 15, 0, invariant);
  const std::size_t e = text.find(u'E');
  int exponent = StrToInt(StringView(text).substr(e + 1));
  if (exponent < -128 || exponent > 127) throw ERangeError(SRangeError);
  const int digit = text[0] - u'0';
  ABase = static_cast<std::int16_t>(AValue < 0 ? -digit : digit);
  AExponent = static_cast<std::int8_t>(exponent);
}

int KRLFloat::Compare(double AFloat1, double AFloat2, int APrecision) {
  const double r1 = Round(AFloat1, ctArithmetic, APrecision);
  const double r2 = Round(AFloat2, ctArithmetic, APrecision);
  const double d = Round(std::fabs(r1 - r2), ctArithmetic, APrecision);
  if (1 / IntPower(10, APrecision) > d) return 0;
  return AFloat1 < AFloat2 ? -1 : 1;
}

bool KRLFloat::Between(double ALow, double AValue, double AHigh, int APrecision) {
  Assert(LessOrEqual(ALow, AHigh, APrecision), kx_krl_floats::kUnit, kx_krl_floats::kBetweenCheckLine);
  return GreaterOrEqual(AValue, ALow, APrecision) && LessOrEqual(AValue, AHigh, APrecision);
}

double KRLFloat::Divide(double ADividend, double ADivisor) {
  const double quotient = ADividend / ADivisor;
  kx_krl_floats::CheckQuotient(quotient, ADivisor);
  return quotient;
}

double KRLFloat::DivideDef(double ADividend, double ADivisor, double ADefault, int APrecision) {
  if (Equal(ADivisor, 0, APrecision)) return ADefault;
  return Round(Divide(ADividend, ADivisor), ctArithmetic, APrecision);
}

int KRLFloat::DecimalPlacesCount(double AFloat) {
  const String text = FloatToStr(AFloat, u".");
  // Values written in exponent form ("1.5E-7", "1E20") count their decimals from the mantissa
  // and the exponent together; read as plain digits they would give 1 and -1.
  const std::size_t e = text.find(u'E');
  const StringView mantissa = StringView(text).substr(0, e);
  int exponent = 0;
  if (e != String::npos && !TryStrToInt(StringView(text).substr(e + 1), exponent)) exponent = 0;
  const std::size_t point = mantissa.find(u'.');
  StringView integer = mantissa.substr(0, point);
  StringView decimals = point == StringView::npos ? StringView() : mantissa.substr(point + 1);
  while (!decimals.empty() && decimals.back() == u'0') decimals.remove_suffix(1);
  int count;
  if (!decimals.empty()) {
    count = static_cast<int>(decimals.size());
  } else {
    int zeros = 0;
    while (!integer.empty() && integer.back() == u'0') {
      integer.remove_suffix(1);
      ++zeros;
    }
    count = -zeros;
  }
  if (AFloat == 0) return count;
  return count - exponent;
}

String KRLFloat::FloatToStr(double AValue, StringView ADecimalSeparator) {
  return kx::FloatToStr(AValue, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

String KRLFloat::FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                             StringView ADecimalSeparator) {
  return kx::FloatToStrF(AValue, AFormat, APrecision, ADigits, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

String KRLFloat::FormatFloat(StringView AFormat, double AValue, StringView ADecimalSeparator) {
  return kx::FormatFloat(AFormat, AValue, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

String KRLFloat::Format(StringView AFormat, FormatArgs AArgs, StringView ADecimalSeparator) {
  return kx::Format(AFormat, AArgs, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

bool KRLFloat::TryStrToFloat(StringView AStr, double& AValue, StringView ADecimalSeparator) {
  return kx::TryStrToFloat(AStr, AValue, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

double KRLFloat::StrToFloat(StringView AStr, StringView ADecimalSeparator) {
  return kx::StrToFloat(AStr, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

double KRLFloat::StrToFloatDef(StringView AStr, double ADefault, StringView ADecimalSeparator) {
  return kx::StrToFloatDef(AStr, ADefault, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

bool KRLFloat::TextToFloat(StringView ABuffer, double& AValue, StringView ADecimalSeparator) {
  return kx::TryStrToFloat(kx_krl_floats::UpToNul(ABuffer), AValue, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

bool KRLFloat::TextToFloat(StringView ABuffer, Currency& AValue, StringView ADecimalSeparator) {
  return kx::TryStrToCurr(kx_krl_floats::UpToNul(ABuffer), AValue, kx_krl_floats::SettingsWith(ADecimalSeparator));
}

}  // namespace kx
