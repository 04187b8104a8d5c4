/*
 * Turns text into a date and time under the control of a format string. The tokenizer cuts the
 * format into runs of field letters and single other characters, and Scan walks those tokens while
 * moving one position through the text, each reader advancing it past what it took. In exact mode
 * the text has to line up with the format position by position; in order mode only the sequence of
 * the fields counts. A field that was not found stays at -1, and Scan decides at the end whether
 * the fields make a date, a time or both. The two Convert functions build a scanner for a single
 * call and return the null date on failure.
 */
#include "bizgrids/uKxDateTimeScanner.h"

#include <climits>

#include "core/iFormatSettings.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace kx {

// Next casts the base class's token number straight to the enum, so these rows must stay in step
// with its order. A run such as "yyyy" is one token whose length Scan uses; the last pattern takes
// any other character singly.
TKxDTFormatTokenizer::TKxDTFormatTokenizer(StringView AFormat) : TKxCustomTokenizer(AFormat) {
  fTokens = {
      {u"Eof", u"$"},        {u"Day", u"d+"},     {u"Month", u"m+"},   {u"Year", u"y+"},
      {u"Hour", u"h+"},      {u"Minute", u"n+"},  {u"Seconds", u"s+"}, {u"Unimportant", u"."},
  };
}

TKxDTFormatToken TKxDTFormatTokenizer::Next(String& AValue) {
  const int token = TKxCustomTokenizer::Next(AValue);
  Assert(token >= dttEof && token <= dttUnImportant, u"uKxDateTimeScanner", __LINE__);
  return static_cast<TKxDTFormatToken>(token);
}

TKxDateTimeScanner::TKxDateTimeScanner(StringView AFormat, TKxDateTimeScannerOption AOption)
    : fDTTok(AFormat), fOption(AOption) {}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Takes the whole run of digits whatever the field's length in the format, and returns -1 if there
// is none.
int TKxDateTimeScanner::ReadNumber(StringView AText, std::size_t& APos) const {
  if (fOption == dtsoOrder) {
    while (APos < AText.size() && !IsDigit(AText[APos])) ++APos;
    if (APos >= AText.size()) return -1;
  }
  std::int64_t value = 0;
  const std::size_t start = APos;
  while (APos < AText.size() && IsDigit(AText[APos])) {
    value = value * 10 + (AText[APos] - u'0');
    // Clamping at every digit keeps the next multiplication within 64 bits, however long the run
    // is.
    if (value > INT_MAX) value = INT_MAX;
    ++APos;
  }
  return APos == start ? -1 : static_cast<int>(value);
}

int TKxDateTimeScanner::ReadYear(StringView AText, std::size_t& APos) const {
  int year = ReadNumber(AText, APos);
  if (year < 0) return year;
  // Counts the digits back from the position ReadNumber left, since the value alone cannot tell
  // "0024" from "24"; the former is kept as year 24.
  std::size_t digits = 0;
  while (digits < APos && IsDigit(AText[APos - digits - 1])) ++digits;
  if (digits > 2) return year;
  const int window = KRLFormatSettings::New().TwoDigitYearCenturyWindow;
  int current = 0, month = 0, day = 0;
  DecodeDate(Date(), current, month, day);
  // With a current year of 2024 and a window of 50 the pivot is 1974: 80 becomes 1980, while 30
  // first becomes 1930 and then 2030.
  const int pivot = current - window;
  year += pivot / 100 * 100;
  if (window > 0 && year < pivot) year += 100;
  return year;
}

int TKxDateTimeScanner::ReadMonthName(StringView AText, std::size_t& APos) const {
  const TFormatSettings settings = KRLFormatSettings::New();
  for (int month = 1; month <= 12; ++month) {
    for (const String& name : {settings.ShortMonthNames[month - 1], settings.LongMonthNames[month - 1]}) {
      // An empty name would match at once and give a wrong month.
      if (name.empty()) continue;
      std::size_t at = StringView::npos;
      if (fOption == dtsoExact) {
        if (AText.substr(APos, name.size()) == name) at = APos;
      } else if (APos <= AText.size()) {
        at = AText.find(name, APos);
      }
      if (at != StringView::npos) {
        APos = at + name.size();
        return month;
      }
    }
  }
  return -1;
}

bool TKxDateTimeScanner::Scan(StringView ADTString, TDateTime& ADateTime) {
  int year = -1;
  int month = -1;
  int day = -1;
  int hour = -1;
  int minute = -1;
  int second = -1;
  std::size_t pos = 0;
  const TFormatSettings settings = KRLFormatSettings::New();
  const bool exact = fOption == dtsoExact;
  bool more = true;
  while (more && pos < ADTString.size()) {
    String value;
    switch (fDTTok.Next(value)) {
      case dttEof:
        more = false;
        break;
      case dttD:
        if (value.size() <= 2)
          day = ReadNumber(ADTString, pos);
        else if (exact)
          pos += value.size();
        break;
      // When the first month's short and long names are equal, "mmm" is read as a number.
      case dttM:
        if (value.size() <= 2)
          month = ReadNumber(ADTString, pos);
        else if (value.size() == 3 && settings.ShortMonthNames[0] == settings.LongMonthNames[0])
          month = ReadNumber(ADTString, pos);
        else
          month = ReadMonthName(ADTString, pos);
        break;
      case dttY:
        year = ReadYear(ADTString, pos);
        break;
      case dttH:
        hour = ReadNumber(ADTString, pos);
        break;
      case dttN:
        minute = ReadNumber(ADTString, pos);
        break;
      case dttS:
        second = ReadNumber(ADTString, pos);
        break;
      // In exact mode a literal passes one character of text without comparing it; in order mode
      // the readers do their own skipping.
      case dttUnImportant:
        // An empty text means no rule matched the format here.
        if (value.empty())
          more = false;
        else if (exact)
          ++pos;
        break;
    }
  }
  // Seconds are optional, so "14:30" is a full time; hour and minute are both required.
  if (second < 0) second = 0;
  const bool hasTime = hour >= 0 && minute >= 0 && second >= 0;
  // ADateTime is assigned only once encoding has succeeded, so a month of 13 returns false and
  // leaves it untouched. Finding neither a full date nor a full time also leaves it untouched, but
  // returns true.
  try {
    if (year >= 0 && month >= 0 && day >= 0) {
      TDateTime value = EncodeDate(year, month, day);
      if (hasTime) value = ComposeDateTime(value, EncodeTime(hour, minute, second, 0));
      ADateTime = value;
    } else if (hasTime) {
      ADateTime = EncodeTime(hour, minute, second, 0);
    }
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

TDateTime TKxDateTimeScanner::ConvertDateTime(StringView ADTString, TKxDateTimeScannerOption AOption) {
  const TFormatSettings settings = KRLFormatSettings::New();
  String time = settings.ShortTimeFormat;
  // The tokenizer reads "m" as month, so "hh:mm" must become "hh:nn" before it is joined to the
  // date format.
  for (char16_t& c : time)
    if (c == u'm') c = u'n';
  return ConvertDateTimeFormat(ADTString, settings.ShortDateFormat + u" " + time, AOption);
}

TDateTime TKxDateTimeScanner::ConvertDateTimeFormat(StringView ADTString, StringView AFormat,
                                                    TKxDateTimeScannerOption AOption) {
  TKxDateTimeScanner scanner(AFormat, AOption);
  // Starting from the null date covers the case where Scan succeeds without setting a value.
  TDateTime value = CFxDate::NullDate();
  if (!scanner.Scan(ADTString, value)) return CFxDate::NullDate();
  return value;
}

}  // namespace kx
