// The arithmetic of indivisible quantities: a row's quantity must be a whole multiple of the
// store card's indivisible quantity converted by the row's unit rate. Quantities are compared in
// millionths, as 64-bit integers, so that decimal steps such as 2.5 × 3 divide exactly.
// Choices: a step (indivisible quantity × unit rate) that comes to no millionth at all, or to a
// negative one, sets no constraint: the test passes and the rounding leaves the value as it is.
// The rounding takes the step down to whole millionths with the framework's tolerance, so that a
// step of 1.001 is 1001000 millionths and not 1000999 through its binary form.
#pragma once

#include "core/iKRLFloats.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SIndivisibleQuantityUnit = u"uIndivisibleQuantity";

class CFxIndivisibleQuantity {
 public:
  CFxIndivisibleQuantity() = delete;

  // True when AQuantity is a whole multiple of AIndivisibleQuantity × AUnitRate, and when either
  // factor is zero at three decimal places.
  static bool TestForIndivisibleQuantity(double AQuantity, double AIndivisibleQuantity, double AUnitRate);
  // AValue moved to a multiple of the step by ARoundType (ctArithmetic, ctUp or ctDown); ctNone,
  // a multiple, a negative value or a zero factor give AValue. ctArithmeticSK is a programming
  // error where a step would be taken.
  static double RoundForIndivisibleQuantity(double AValue, double AIndivisibleQuantity, double AUnitRate,
                                            TKxRoundTypes ARoundType);
};

}  // namespace kx
