/*
 * Works out what one keystroke makes of the text or date in a cell, without keeping any state. A
 * key can pass through KxCorrectNumberKey, then KxTextAfterKey to form the would-be text, then
 * KxTypedNumber to test and convert it. Date stepping stands apart from that path. The number or
 * date handed back counts only when the function returns true.
 */
#include "bizgrids/uKxNumberInput.h"

#include <algorithm>

#include "bizgrids/uKxMultiGrid.h"
#include "bo/uFrameworkHelpers.h"
#include "controls/uKCLPopupWindow.h"
#include "controls/uNumEditFunc.h"
#include "platform/ui/Messages.h"

namespace kx {

// The selection may be given in either direction: "1234" with 3 to 1 selected and key 9 gives
// "194".
String KxTextAfterKey(StringView AText, int ASelStart, int ASelEnd, char16_t AKey) {
  const auto length = static_cast<int>(AText.size());
  const int start = std::clamp(std::min(ASelStart, ASelEnd), 0, length);
  const int end = std::clamp(std::max(ASelStart, ASelEnd), 0, length);
  String result(AText.substr(0, static_cast<std::size_t>(start)));
  result += AKey;
  result += AText.substr(static_cast<std::size_t>(end));
  return result;
}

bool KxTypedNumber(StringView AText, std::uint8_t ADecimalPlaces, const TFormatSettings& AFS, double& AValue) {
  const String text = TKxMultiGrid::NormalizeNumberText(AText, AFS);
  const std::size_t separator = text.find(AFS.DecimalSeparator);
  if (separator != String::npos) {
    const String upper = UpperCase(text);
    const std::size_t exponent = upper.find(u'E');
    // For "12.345E2" the separator is at 2 and the exponent at 6, so 6 - 2 - 1 = 3 decimals;
    // without an exponent the text's length takes the place of 6.
    const std::size_t decimals =
        exponent != String::npos && exponent > separator ? exponent - separator - 1 : text.size() - separator - 1;
    if (decimals > ADecimalPlaces) return false;
  }
  const char16_t decimal = AFS.DecimalSeparator;
  return TryTextToFloat(text, AValue, &decimal);
}

void KxCorrectNumberKey(char16_t& AKey, TFieldType ADataType, const TFormatSettings& AFS) {
  switch (ADataType) {
    case ftFloat:
      CFxNumEditKeyFunc::CorrectDecimalSeparator(AKey, AFS);
      CFxNumEditKeyFunc::CorrectCzechCharAsNumber(AKey);
      break;
    case ftInteger:
    case ftLargeint:
      // Integer fields get no separator correction, as they have no decimals.
      CFxNumEditKeyFunc::CorrectCzechCharAsNumber(AKey);
      break;
    default:
      break;
  }
}

bool KxDateKeyStep(TDateTime ADate, std::uint16_t AKey, TShiftState AShift, TDateTime& ANewDate) {
  if (AKey != VK_ADD && AKey != VK_SUBTRACT) return false;
  const bool up = AKey == VK_ADD;
  // Other state bits, such as pressed mouse buttons, are masked out, since the comparisons below
  // need an exact match.
  const TShiftState modifiers =
      TShiftState::FromBits(AShift.Bits() & TShiftState{ssShift, ssAlt, ssCtrl}.Bits());
  if (modifiers.Empty()) {
    // A TDateTime counts days, so 1 is one day and the time of day stays.
    ANewDate = up ? ADate + 1 : ADate - 1;
  } else if (modifiers == TShiftState{ssShift}) {
    ANewDate = up ? CFxMonthCalendar::IncMonth(ADate) : CFxMonthCalendar::DecMonth(ADate);
  } else if (modifiers == TShiftState{ssShift, ssCtrl}) {
    ANewDate = up ? CFxMonthCalendar::IncYear(ADate) : CFxMonthCalendar::DecYear(ADate);
  } else {
    // Ctrl alone or any combination with Alt ends here, with ANewDate untouched.
    return false;
  }
  return true;
}

}  // namespace kx
