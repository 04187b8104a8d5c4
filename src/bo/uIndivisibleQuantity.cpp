#include "bo/uIndivisibleQuantity.h"

#include <cstdint>

#include "core/uCoreFunc.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

constexpr double Millionths = 1000000.0;

// A whole number of millionths as a 64-bit integer. Quantities above about 9.2e12 have no such
// form: the cast would be undefined and give a wrong remainder, so they raise the overflow error.
std::int64_t AsMillionths(double AWholeMillionths) {
  if (!(AWholeMillionths > -9223372036854775808.0 && AWholeMillionths < 9223372036854775808.0))
    throw EOverflow(SOverflow);
  return static_cast<std::int64_t>(AWholeMillionths);
}

// The value in millionths, rounded arithmetically to a whole number.
std::int64_t ToMillionths(double AValue) { return AsMillionths(CFxFloat::RoundArithmetic(AValue * Millionths, 0)); }

bool HasZeroFactor(double AIndivisibleQuantity, double AUnitRate) {
  return CFxFloat::IsZero3(AIndivisibleQuantity) || CFxFloat::IsZero3(AUnitRate);
}

}  // namespace

bool CFxIndivisibleQuantity::TestForIndivisibleQuantity(double AQuantity, double AIndivisibleQuantity,
                                                        double AUnitRate) {
  if (HasZeroFactor(AIndivisibleQuantity, AUnitRate)) return true;
  const std::int64_t quantity = ToMillionths(AQuantity);
  const std::int64_t step = ToMillionths(AIndivisibleQuantity * AUnitRate);
  // A step below one millionth would divide by zero.
  if (step <= 0) return true;
  return quantity % step == 0;
}

double CFxIndivisibleQuantity::RoundForIndivisibleQuantity(double AValue, double AIndivisibleQuantity,
                                                           double AUnitRate, TKxRoundTypes ARoundType) {
  if (ARoundType == ctNone) return AValue;
  if (HasZeroFactor(AIndivisibleQuantity, AUnitRate)) return AValue;
  // Rounded down with the framework's tolerance: 1.001 × 1000000 is 1000999.9999999999 in binary.
  const std::int64_t value = AsMillionths(CFxFloat::RoundDown(CFxFloat::RoundArithmetic(AValue * Millionths, 0), 0));
  const std::int64_t step =
      AsMillionths(CFxFloat::RoundDown(CFxFloat::RoundArithmetic(AIndivisibleQuantity * AUnitRate, 6) * Millionths, 0));
  if (step <= 0) return AValue;
  const std::int64_t remainder = value % step;
  if (remainder <= 0) return AValue;
  const double up = AValue + static_cast<double>(step - remainder) / Millionths;
  const double down = AValue - static_cast<double>(remainder) / Millionths;
  switch (ARoundType) {
    case ctArithmetic:
      return CFxFloat::RoundArithmetic(
          CFxFloat::GreaterOrEqual(static_cast<double>(remainder), static_cast<double>(step) / 2, 1) ? up : down, 6);
    case ctUp:
      return CFxFloat::RoundArithmetic(up, 6);
    case ctDown:
      return CFxFloat::RoundArithmetic(down, 6);
    default:
      AssertionFailure(StringView(), SIndivisibleQuantityUnit, __LINE__);
  }
}

}  // namespace kx
