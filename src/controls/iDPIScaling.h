// Sizes given for 96 pixels per inch, converted for the screen's density: by the ratio of the
// default font heights (ScaleValue) or of the densities (ScaleByPPI); and whether the user
// interface is scaled at all (the client configuration's ScaleUI).
//
// Choice of the Linux build: a form made in code keeps its 96-PPI sizes until it is scaled for
// its monitor (and scales with it after), so a control that lays itself out in code measures at
// its form's density (ScaleForForm), not the screen's: scaled once, before or after the form.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"

namespace kx {

class TControl;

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

// AValue (for 96 pixels per inch) at the density of AControl's form, rounded as ScaleByPPI
// rounds; without a form, ScaleByPPI (the screen's).
int ScaleForForm(const TControl* AControl, int AValue);
// The density of AControl's form; without a form, the screen's.
int FormPPIOf(const TControl* AControl);

}  // namespace kx
