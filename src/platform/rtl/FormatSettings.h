// The platform's number and date format settings record, and the locale table the Linux build
// answers with. The original read these from the operating system's user locale; here the
// locale is fixed to Slovak (sk-SK) so that every text form of a number or date is the same on
// every machine. Nothing here consults the C library's locale.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/Strings.h"

namespace kx {

struct TFormatSettings {
  String CurrencyString;
  std::uint8_t CurrencyFormat = 0;
  std::uint8_t CurrencyDecimals = 2;
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  char16_t ListSeparator = u',';
  String ShortDateFormat;
  String LongDateFormat;
  String TimeAMString;
  String TimePMString;
  String ShortTimeFormat;
  String LongTimeFormat;
  std::array<String, 12> ShortMonthNames;
  std::array<String, 12> LongMonthNames;
  std::array<String, 7> ShortDayNames;  // Sunday first, as the platform orders them
  std::array<String, 7> LongDayNames;
  char16_t ThousandSeparator = u',';
  char16_t DecimalSeparator = u'.';
  std::uint16_t TwoDigitYearCenturyWindow = 50;
  std::uint8_t NegCurrFormat = 0;
  String NormalizedLocaleName;

  // The settings of the given locale. The Linux build knows "sk-SK" (also the answer for an
  // empty name, the user's locale) and "" invariant via Invariant(); any other name answers sk-SK.
  static TFormatSettings Create(StringView localeName = u"");
  // Locale-independent settings: '.' decimal, ',' thousands, English names, MM/dd/yyyy.
  static TFormatSettings Invariant();
};

// The process-wide default settings the platform routines use when none are passed.
// Start-up may change them (the framework normalises the short date format); tests reset them.
// They are written only at start-up: routines on any thread read them without a lock.
TFormatSettings& FormatSettings();
void ResetFormatSettings();

}  // namespace kx
