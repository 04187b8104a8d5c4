/*
 * Conversions between 96-PPI sizes and a real density, each leaving the value alone at 96.
 * ScaleValue and UnscaleValue go through MulDiv with the ratio of two font heights, the ByPPI pair
 * multiplies or divides by the density ratio, and ScaleForForm does the same with the density of
 * the control's own form.
 */
#include "controls/iDPIScaling.h"

#include <cmath>

#include "core/iKRLFloats.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {
constexpr StringView kDPIScalingUnit = u"kx/kcl/iDPIScaling";
constexpr int kDefaultPPI = 96;
constexpr int kDefaultFontHeight = -11;

int ScreenPPI() { return Screen()->PixelsPerInch(); }

int RoundArithmetic(double AValue) { return static_cast<int>(KRLFloat::Round(AValue, ctArithmetic, 0)); }
}  // namespace

int MulDiv(int ANumber, int ANumerator, int ADenominator) {
  if (ADenominator == 0) return -1;
  // The product is taken in 64 bits, so two large ints cannot overflow before the division.
  // Doubling it and adding the divisor rounds halves up in magnitude: 7 * 1 / 2 gives (14 + 2) / 4
  // = 4, and -7 gives -4.
  const std::int64_t product = static_cast<std::int64_t>(ANumber) * ANumerator;
  const std::int64_t magnitude = (std::llabs(product) * 2 + std::llabs(ADenominator)) / (2 * std::llabs(ADenominator));
  return static_cast<int>((product < 0) != (ADenominator < 0) ? -magnitude : magnitude);
}

bool CFxDPIScaling::IsDefaultPPI() { return ScreenPPI() == kDefaultPPI; }

int CFxDPIScaling::FontHeightForPPI(int APPI) {
  if (APPI <= kDefaultPPI) return kDefaultFontHeight;
  // Floor moves the negative height away from zero: 144 PPI gives -16.5, so -17. ScaleValue(100)
  // is then 100 * 17 / 11 = 155, where ScaleByPPI gives 150.
  return static_cast<int>(std::floor(APPI * static_cast<double>(kDefaultFontHeight) / kDefaultPPI));
}

int CFxDPIScaling::ScreenFontHeight() { return FontHeightForPPI(ScreenPPI()); }

int CFxDPIScaling::ScaleValue(int AValue) {
  return IsDefaultPPI() ? AValue : MulDiv(AValue, ScreenFontHeight(), kDefaultFontHeight);
}

int CFxDPIScaling::UnscaleValue(int AValue) {
  return IsDefaultPPI() ? AValue : MulDiv(AValue, kDefaultFontHeight, ScreenFontHeight());
}

int CFxDPIScaling::ScaleByPPI(int AValue) {
  return IsDefaultPPI() ? AValue : RoundArithmetic(AValue * (ScreenPPI() / static_cast<double>(kDefaultPPI)));
}

int CFxDPIScaling::UnscaleByPPI(int AValue) {
  return IsDefaultPPI() ? AValue : RoundArithmetic(AValue / (ScreenPPI() / static_cast<double>(kDefaultPPI)));
}

int FormPPIOf(const TControl* AControl) {
  const TCustomForm* form = AControl != nullptr ? GetParentForm(const_cast<TControl*>(AControl)) : nullptr;
  return form != nullptr ? form->PixelsPerInch() : ScreenPPI();
}

int ScaleForForm(const TControl* AControl, int AValue) {
  const int ppi = FormPPIOf(AControl);
  return ppi == kDefaultPPI ? AValue : RoundArithmetic(AValue * (ppi / static_cast<double>(kDefaultPPI)));
}

bool CFxDPIScaling::ScaleUI(IKxApplicationContext* AAppContext) {
  Assert(AAppContext != nullptr, u"CFxDPIScaling.ScaleUI(): param AAppContext = nil", kDPIScalingUnit, 97);
  if (IsDefaultPPI()) return false;
  Ref<IKxKestrelClientACe> client;
  // Only a context that offers the client interface can switch scaling off; without it the density
  // alone decides.
  if (Supports<IKxKestrelClientACe>(static_cast<IInterface*>(AAppContext), client) && !client->GetScaleUI()) return false;
  return true;
}

}  // namespace kx
