// Sizes given for 96 pixels per inch, converted for the screen's density: by the ratio of the
// default font heights (ScaleValue) or of the densities (ScaleByPPI); and whether the user
// interface is scaled at all (the client configuration's ScaleUI).
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"

namespace kx {

// The product divided by the divisor, rounded to the nearest integer with halves away from zero;
// -1 for a zero divisor, as the system's MulDiv answers.
int MulDiv(int ANumber, int ANumerator, int ADenominator);

struct CFxDPIScaling {
  CFxDPIScaling() = delete;
  static bool IsDefaultPPI();
  static int FontHeightForPPI(int APPI);
  static int ScreenFontHeight();
  static int ScaleValue(int AValue);
  static int UnscaleValue(int AValue);
  static int ScaleByPPI(int AValue);
  static int UnscaleByPPI(int AValue);
  // False at 96 pixels per inch or when the client configuration switches scaling off.
  static bool ScaleUI(IKxApplicationContext* AAppContext);
};

}  // namespace kx
