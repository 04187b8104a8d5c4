// Key corrections for edits bound to numeric fields: the unshifted top row of a Czech or Slovak
// keyboard types digits, and either decimal mark types the one of the format settings.
//
// Choice of this build: the thousand separator is compared as a whole character; for every
// separator in real use (space, no-break space, point, comma, apostrophe) that answers as a
// compare of its low byte does.
#pragma once

#include "platform/rtl/FormatSettings.h"

namespace kx {

struct CFxNumEditKeyFunc {
  // "é+ěščřžýáí" become 0 to 9; any other key (capitals too) stays.
  static void CorrectCzechCharAsNumber(char16_t& AKey);
  // "." or "," that is not the thousand separator becomes the decimal separator; keys above 255
  // stay.
  static void CorrectDecimalSeparator(char16_t& AKey, const TFormatSettings& AFrmtSettings);
};

}  // namespace kx
