// The platform's fixed-point money type: a 64-bit integer counting ten-thousandths.
// A float becomes currency by rounding half to even at the fourth decimal, as the platform's
// conversion does; a value outside the range raises EOverflow rather than wrapping.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>

#include "platform/rtl/Exceptions.h"

namespace kx {

struct Currency {
  std::int64_t Scaled = 0;  // value × 10,000

  static constexpr std::int64_t kScale = 10000;

  static constexpr Currency FromScaled(std::int64_t scaled) { return Currency{scaled}; }
  static Currency FromDouble(double value) {
    const double scaled = value * kScale;
    if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0)) throw EOverflow(SOverflow);
    return Currency{static_cast<std::int64_t>(std::nearbyint(scaled))};  // default mode: half to even
  }
  double ToDouble() const { return static_cast<double>(Scaled) / kScale; }

  friend constexpr auto operator<=>(const Currency&, const Currency&) = default;
};

inline FormatArg CurrencyArg(Currency c) { return FormatArg::FromCurrency(c.Scaled); }

}  // namespace kx
