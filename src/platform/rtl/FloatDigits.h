// The decimal digits of a number as the float text engine sees them, shared by Format and the
// number text routines: one conversion of a double to its digits and one rounding of digits,
// so every text form of a number rounds the same way.
#pragma once

#include <string>

namespace kx {
namespace float_digits {

// 0.Digits × 10^Exponent: '1'..'9' first, no trailing zeros; empty digits (and exponent 0) for zero.
struct TDecimalDigits {
  std::string digits;
  int exponent = 0;
  bool negative = false;
};

// The digits of the exact binary value, correctly rounded to Precision (1..17) significant digits.
TDecimalDigits ToDecimal(double value, int precision);

// Keeps at most Count leading digits, rounding halves away from zero on the digit text; a
// negative Count leaves nothing.
void RoundDigits(TDecimalDigits& d, int count);

// The digit at a 0-based index; '0' outside the digits kept.
inline char DigitAt(const TDecimalDigits& d, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < d.digits.size() ? d.digits[static_cast<std::size_t>(index)]
                                                                          : '0';
}

}  // namespace float_digits
}  // namespace kx
