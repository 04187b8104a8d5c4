/*
 * Rewrites a typed character in place, so that the edit receives a digit or the configured decimal
 * mark.
 */
#include "controls/uNumEditFunc.h"

#include "platform/rtl/Strings.h"

namespace kx {

namespace {
// A character's place in the row is its digit: š stands at index 3 and becomes 3.
constexpr StringView kCzechDigitRow = u"é+ěščřžýáí";
}  // namespace

void CFxNumEditKeyFunc::CorrectCzechCharAsNumber(char16_t& AKey) {
  const auto position = kCzechDigitRow.find(AKey);
  if (position != StringView::npos) AKey = static_cast<char16_t>(u'0' + position);
}

void CFxNumEditKeyFunc::CorrectDecimalSeparator(char16_t& AKey, const TFormatSettings& AFrmtSettings) {
  if (AKey > 255) return;
  if ((AKey == u'.' || AKey == u',') && AKey != AFrmtSettings.ThousandSeparator)
    AKey = AFrmtSettings.DecimalSeparator;
}

}  // namespace kx
