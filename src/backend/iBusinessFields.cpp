/*
 * Holds the defaults of a field description and builds the display masks of numbers. A record
 * starts from Clear with the "<Default>" format; InitDefaultDisplayFormat replaces it, so
 * DataType, Kind, Size and Precision must be set before that call. Label, hint and format pass
 * through setters that cut them to length.
 */
#include "backend/iBusinessFields.h"

#include <algorithm>

#include "core/iFormatSettings.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

String Cut(StringView AValue) { return String(AValue.substr(0, FieldDisplayTextMaxLength)); }

}  // namespace

void TKxBusinessFieldDescRecord::Clear() {
  Name.clear();
  Code = 0;
  Kind = {};
  DataType = dtUnknown;
  Size = -1;
  Precision = 0;
  fDisplayLabel.clear();
  fDisplayHint.clear();
  DisplayWidth = 1;
  ValidChars.clear();
  CLSID = TGUID{};
  SetDisplayFormat(SDefaultDisplayFormat);
  Alignment = faDefault;
  MinValueFloat = 0;
  MaxValueFloat = 0;
  MinValueInteger = 0;
  MaxValueInteger = 0;
  PosIndex = 0;
  ShowTime = false;
  UserFieldDef2 = nullptr;
}

void TKxBusinessFieldDescRecord::InitDefaultDisplayFormat(const TFormatSettings& ASettings) {
  String format;
  switch (DataType) {
    case dtSmallint:
    case dtInteger:
    case dtWord:
      // An integer of Size 5 gets "####0", followed by a comma when a thousand separator is set.
      format = Kind.Contains(fkEnumeration) ? String(u"0") : BuildNumberFormat(Size, 0);
      break;
    case dtFloat:
    case dtCurrency:
    case dtBCD:
      format = BuildNumberFormat(Size, Precision);
      break;
    case dtDate:
    case dtTime:
    case dtDateTime:
      format = ASettings.ShortDateFormat;
      break;
    default:
      break;
  }
  // Data types not listed above arrive with an empty format, which overwrites "<Default>".
  SetDisplayFormat(format);
}

void TKxBusinessFieldDescRecord::SetDisplayLabel(StringView AValue) { fDisplayLabel = Cut(AValue); }

void TKxBusinessFieldDescRecord::SetDisplayHint(StringView AValue) { fDisplayHint = Cut(AValue); }

void TKxBusinessFieldDescRecord::SetDisplayFormat(StringView AValue) { fDisplayFormat = Cut(AValue); }

String BuildNumberFormatEx(int ASize, int AMaxDecimals, int AMinDecimals, bool AWideDecimals) {
  Assert(AMaxDecimals >= AMinDecimals, SBusinessFieldsUnit, __LINE__);
  // One digit place is left for the "0" added next. ASize 10 with at most 4 and at least 2
  // decimals gives five "#", and with a thousand separator the whole mask is "#####0,.00##".
  String mask = KRLString::Replicate(u'#', ASize - AMaxDecimals - 1);
  mask += u'0';
  if (KRLFormatSettings::New().ThousandSeparator != u'\0') mask += u',';
  if (AMaxDecimals > 0) {
    mask += u'.';
    mask += KRLString::Replicate(u'0', AMinDecimals);
    // In the same example wide decimals give 9 - 2 = 7 optional places instead of 2; a maximum
    // above nine is kept.
    const int optional = AWideDecimals ? std::max(AMaxDecimals, 9) - AMinDecimals : AMaxDecimals - AMinDecimals;
    mask += KRLString::Replicate(u'#', optional);
  }
  return mask;
}

String BuildNumberFormat(int ASize, int ADecimals) { return BuildNumberFormatEx(ASize, ADecimals, ADecimals, false); }

bool IsBuiltInFieldCode(std::int32_t ACode) { return ACode < FirstExtraFieldCode; }

TAlignment FieldAlignmentToAlignment(TKxFieldAlignment AAlignment) {
  switch (AAlignment) {
    case faRightJustify:
      return taRightJustify;
    case faCenter:
      return taCenter;
    default:
      return taLeftJustify;
  }
}

}  // namespace kx
