/*
 * Translates colours between three forms: the signed TColor, its name or hexadecimal text, and the
 * plain RGB value behind a system colour. Name lookups in both directions walk one constant table,
 * and system colours are resolved through a second one. Lightness changes resolve the colour
 * first, split it into hue, luminance and saturation in integer arithmetic, move the luminance and
 * put the channels together again. Both tables are constant, so calls share no changing state and
 * need no particular order.
 */
#include "platform/gfx/Colors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

// The light default scheme of the platform, as RGB hex for reading; converted on lookup.
constexpr std::array<std::uint32_t, COLOR_ENDCOLORS + 1> kSystemRgb = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

// One row of the name table, read by value in ColorToIdent and by name in IdentToColor.
struct ColorName {
  TColor color;
  const char16_t* name;
};

// Each value stands here once, so the order of rows does not affect a lookup. clLtGray and
// clDkGray equal clSilver and clGray and have no row: their values are written under the latter
// names.
constexpr ColorName kColorNames[] = {
    {clBlack, u"clBlack"}, {clMaroon, u"clMaroon"}, {clGreen, u"clGreen"}, {clOlive, u"clOlive"},
    {clNavy, u"clNavy"}, {clPurple, u"clPurple"}, {clTeal, u"clTeal"}, {clGray, u"clGray"},
    {clSilver, u"clSilver"}, {clRed, u"clRed"}, {clLime, u"clLime"}, {clYellow, u"clYellow"},
    {clBlue, u"clBlue"}, {clFuchsia, u"clFuchsia"}, {clAqua, u"clAqua"}, {clWhite, u"clWhite"},
    {clMoneyGreen, u"clMoneyGreen"}, {clSkyBlue, u"clSkyBlue"}, {clCream, u"clCream"},
    {clMedGray, u"clMedGray"}, {clActiveBorder, u"clActiveBorder"},
    {clActiveCaption, u"clActiveCaption"}, {clAppWorkSpace, u"clAppWorkSpace"},
    {clBackground, u"clBackground"}, {clBtnFace, u"clBtnFace"}, {clBtnHighlight, u"clBtnHighlight"},
    {clBtnShadow, u"clBtnShadow"}, {clBtnText, u"clBtnText"}, {clCaptionText, u"clCaptionText"},
    {clDefault, u"clDefault"}, {clGradientActiveCaption, u"clGradientActiveCaption"},
    {clGradientInactiveCaption, u"clGradientInactiveCaption"}, {clGrayText, u"clGrayText"},
    {clHighlight, u"clHighlight"}, {clHighlightText, u"clHighlightText"}, {clHotLight, u"clHotLight"},
    {clInactiveBorder, u"clInactiveBorder"}, {clInactiveCaption, u"clInactiveCaption"},
    {clInactiveCaptionText, u"clInactiveCaptionText"}, {clInfoBk, u"clInfoBk"},
    {clInfoText, u"clInfoText"}, {clMenu, u"clMenu"}, {clMenuBar, u"clMenuBar"},
    {clMenuHighlight, u"clMenuHighlight"}, {clMenuText, u"clMenuText"}, {clNone, u"clNone"},
    {clScrollBar, u"clScrollBar"}, {cl3DDkShadow, u"cl3DDkShadow"}, {cl3DLight, u"cl3DLight"},
    {clWindow, u"clWindow"}, {clWindowFrame, u"clWindowFrame"}, {clWindowText, u"clWindowText"}};

}  // namespace

// The table holds red in the high byte while a TColorRef holds it in the low one, so entry 2,
// 0x99B4D1, comes back as 0xD1B499.
TColorRef GetSysColor(int AIndex) {
  if (AIndex < 0 || AIndex > COLOR_ENDCOLORS) return 0;
  const std::uint32_t rgb = kSystemRgb[static_cast<std::size_t>(AIndex)];
  // RGB masks each argument to eight bits, so the higher bits left by the shifts do no harm.
  return RGB(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8), static_cast<int>(rgb));
}

TColor ColorToRGB(TColor AColor) {
  // The top byte $FF makes a system colour negative as a signed number, which is the whole test.
  // clBtnFace, $FF00000F, gives index 15 and so $00F0F0F0.
  if (AColor < 0) return static_cast<TColor>(GetSysColor(AColor & 0xFF));
  return AColor;
}

// AIdent is written only on a match; on false it keeps what the caller had in it.
bool ColorToIdent(TColor AColor, String& AIdent) {
  for (const auto& entry : kColorNames) {
    if (entry.color == AColor) {
      AIdent = entry.name;
      return true;
    }
  }
  return false;
}

bool IdentToColor(StringView AIdent, TColor& AColor) {
  for (const auto& entry : kColorNames) {
    if (SameText(AIdent, entry.name)) {
      AColor = entry.color;
      return true;
    }
  }
  return false;
}

String ColorToString(TColor AColor) {
  String name;
  if (ColorToIdent(AColor, name)) return name;
  // The cast to unsigned keeps a negative colour as its bit pattern: system colour 25, which has
  // no name, becomes $FF000019.
  return u"$" + IntToHex(static_cast<std::uint32_t>(AColor), 8);
}

TColor StringToColor(StringView AText) {
  TColor color = 0;
  if (IdentToColor(AText, color)) return color;
  // Hexadecimal colours run up to $FFFFFFFF, beyond the signed range the integer reader allows.
  std::int64_t value = 0;
  // The upper half of the unsigned range wraps to negative on the cast, as system colours need:
  // $FF00000F is read as 4278190095 and becomes -16777201, which is clBtnFace.
  if (TryStrToInt64(AText, value) && value >= INT32_MIN && value <= static_cast<std::int64_t>(UINT32_MAX))
    return static_cast<TColor>(static_cast<std::uint32_t>(value));
  // Reached for text that is no number or lies outside the range above; StrToInt is called here
  // for the error it raises.
  return static_cast<TColor>(StrToInt(AText));
}

// Lightness changes go through the hue-lightness-saturation model of the platform's colour
// dialogs: each component on a 0..240 scale, grey having no hue.
namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
// Hue reported for greys, 160. It has no effect on the way back, because HLSToRGB ignores the hue
// when the saturation is 0.
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// Integer conversion that adds half the divisor before dividing, so that results round. Pure red
// has high 255 and low 0, giving luminance 120, saturation 240 and hue 0; green lands on hue 80
// and blue on 160.
void RGBToHLS(TColorRef AColor, int& AHue, int& ALuminance, int& ASaturation) {
  const int r = GetRValue(AColor), g = GetGValue(AColor), b = GetBValue(AColor);
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  ALuminance = ((high + low) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  // Greys must leave here: the spread is a divisor below, and black or white would also make one
  // of the saturation divisors zero.
  if (high == low) {
    ASaturation = 0;
    AHue = kUndefinedHue;
    return;
  }
  const int spread = high - low;
  if (ALuminance <= kHlsMax / 2)
    ASaturation = (spread * kHlsMax + (high + low) / 2) / (high + low);
  else
    ASaturation = (spread * kHlsMax + (2 * kRgbMax - high - low) / 2) / (2 * kRgbMax - high - low);
  // Each delta is the channel's distance from the highest one, scaled to 0..40, a sixth of the hue
  // circle.
  const int rDelta = ((high - r) * (kHlsMax / 6) + spread / 2) / spread;
  const int gDelta = ((high - g) * (kHlsMax / 6) + spread / 2) / spread;
  const int bDelta = ((high - b) * (kHlsMax / 6) + spread / 2) / spread;
  if (r == high)
    AHue = bDelta - gDelta;
  else if (g == high)
    AHue = kHlsMax / 3 + rDelta - bDelta;
  else
    AHue = 2 * kHlsMax / 3 + gDelta - rDelta;
  // Only the red branch can go negative: (255, 0, 128) gives 20 - 40 = -20, which wraps to 220.
  if (AHue < 0) AHue += kHlsMax;
  if (AHue > kHlsMax) AHue -= kHlsMax;
}

// Reads one channel off a trapezoid over the hue circle: rising from ALow to AHigh up to 40, flat
// to 120, falling to 160, then ALow. The hue is wrapped once, which is enough for the shifts of 80
// either way made by HLSToRGB.
int HueToRGB(int ALow, int AHigh, int AHue) {
  if (AHue < 0) AHue += kHlsMax;
  if (AHue > kHlsMax) AHue -= kHlsMax;
  if (AHue < kHlsMax / 6) return ALow + ((AHigh - ALow) * AHue + kHlsMax / 12) / (kHlsMax / 6);
  if (AHue < kHlsMax / 2) return AHigh;
  if (AHue < kHlsMax * 2 / 3) return ALow + ((AHigh - ALow) * (kHlsMax * 2 / 3 - AHue) + kHlsMax / 12) / (kHlsMax / 6);
  return ALow;
}

TColorRef HLSToRGB(int AHue, int ALuminance, int ASaturation) {
  if (ASaturation == 0) {
    const int grey = ALuminance * kRgbMax / kHlsMax;
    return RGB(grey, grey, grey);
  }
  const int high = ALuminance <= kHlsMax / 2 ? (ALuminance * (kHlsMax + ASaturation) + kHlsMax / 2) / kHlsMax
                                             : ALuminance + ASaturation - (ALuminance * ASaturation + kHlsMax / 2) / kHlsMax;
  // The two extremes lie evenly around the luminance, so high fixes low.
  const int low = 2 * ALuminance - high;
  auto channel = [&](int AHueAt) {
    return std::clamp((HueToRGB(low, high, AHueAt) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, kRgbMax);
  };
  // Red, green and blue read the same curve a third of the circle apart.
  return RGB(channel(AHue + kHlsMax / 3), channel(AHue), channel(AHue - kHlsMax / 3));
}

}  // namespace

// For clBtnFace the luminance is 226: moved by -50 it is 176, giving grey 187, while moved by 19
// it stops at 240 and gives white. Reaching either end loses hue and saturation, so a later
// opposite move does not bring the colour back.
TColor ColorAdjustLuma(TColor AColor, int ALuminance) {
  // The markers are positive numbers that ColorToRGB passes through; without this test the mask
  // below would turn clNone into white and clDefault into black.
  if (AColor == clNone || AColor == clDefault) return AColor;
  int hue = 0, luminance = 0, saturation = 0;
  RGBToHLS(static_cast<TColorRef>(ColorToRGB(AColor)) & 0xFFFFFFu, hue, luminance, saturation);
  return static_cast<TColor>(HLSToRGB(hue, std::clamp(luminance + ALuminance, 0, kHlsMax), saturation));
}

// The sign of the amount alone decides the direction, so a positive one lightens here too.
TColor GetShadowColor(TColor AColor, int ALuminance) { return ColorAdjustLuma(AColor, ALuminance); }

TColor GetHighLightColor(TColor AColor, int ALuminance) { return ColorAdjustLuma(AColor, ALuminance); }

}  // namespace kx
