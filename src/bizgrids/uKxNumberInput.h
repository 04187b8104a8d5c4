// What the multi-column grid's in-cell editor makes of typed characters in number and date
// cells, kept apart from the editor so that the rules can be asked without a window: the number
// a typed character leaves in the text and whether it fits the allowed decimals and bounds, the
// key corrections of number fields, and the date steps of the numeric keypad's plus and minus.
//
// Choices of this build: the decimals are counted up to an upper-case or lower-case "E" alike
// (the text is upper-cased before the search); a selection that reaches past the text's end is
// cut at the end.
#pragma once

#include <cstdint>

#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ShiftState.h"
#include "platform/rtl/Strings.h"

namespace kx {

// AText with the selection [ASelStart, ASelEnd) replaced by AKey.
String KxTextAfterKey(StringView AText, int ASelStart, int ASelEnd, char16_t AKey);

// The number a typed text stands for, once normalised: false when it has more decimals than
// ADecimalPlaces (counted from the decimal separator of AFS to an exponent or the end) or does
// not convert.
bool KxTypedNumber(StringView AText, std::uint8_t ADecimalPlaces, const TFormatSettings& AFS, double& AValue);

// The key corrections by the field's data type: in a float field "." and "," become the decimal
// separator; in float and integer fields the letters of the Czech number row become digits.
void KxCorrectNumberKey(char16_t& AKey, TFieldType ADataType, const TFormatSettings& AFS);

// The date the numeric keypad's plus or minus makes of ADate: a day without a shift key, a month
// with Shift, a year with Shift and Ctrl; false for any other key or shift state.
bool KxDateKeyStep(TDateTime ADate, std::uint16_t AKey, TShiftState AShift, TDateTime& ANewDate);

}  // namespace kx
