/*
 * Converts dates and durations to and from text: locale formats, fixed-position input, ISO 8601
 * and the JSON form "/Date(ms)/", and steps dates by months. A date is a count of days with the
 * time as its fraction, and the UTC conversions keep 0 as "no date". Some methods ask for new
 * format settings on the spot, while others read a copy kept per thread. Initialization registers
 * the release of that copy and routes variant date texts through the same conversions;
 * finalization undoes both.
 */
#include "core/iDateTime.h"

#include <cmath>

#include "core/KxFinalizers.h"
#include "core/iFormatSettings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Variants.h"

namespace kx {

namespace kx_fx_date_time {

constexpr int kCenturyOffset = 60;
// Day number of 1 January 1970, the zero point of the JSON milliseconds.
constexpr double kUnixEpochDay = 25569;
constexpr double kMsPerDay = 86400000;

struct ThreadCopy {
  TFormatSettings value;
  // Tells a filled copy from a merely constructed one.
  bool taken = false;
};

ThreadCopy& Cache() { return TKxThreadState<ThreadCopy>::Get(); }

// Fills the thread's copy on the first call and returns that same copy afterwards, so a later
// change of the settings does not show here. The reference points into the thread's state and must
// not be kept past its release.
const TFormatSettings& Settings() {
  ThreadCopy& cache = Cache();
  if (!cache.taken) {
    cache.value = KRLFormatSettings::New();
    cache.taken = true;
  }
  return cache.value;
}

void ReleaseThreadCopy() { TKxThreadState<ThreadCopy>::Release(); }

void Today(int& year, int& month) {
  int day = 0;
  DecodeDate(Date(), year, month, day);
}

// Two-digit years fall into the hundred years from 60 years ago to 39 years ahead; -1 is the
// current year.
int CompleteYear(int year) {
  int current = 0, month = 0;
  Today(current, month);
  if (year == -1) return current;
  if (year >= 100) return year;
  // With 2025 as the current year the pivot is 1965: 30 first becomes 1930, lies below the pivot
  // and ends as 2030, while 70 stays 1970.
  const int pivot = current - kCenturyOffset;
  year += pivot / 100 * 100;
  if (year < pivot) year += 100;
  return year;
}

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// One field read at the positions its letters take in the format (the format upper-cased and
// cut to the length of the text): blank when nothing is there, the default when the letters are not.
int FixedField(StringView upperFormat, StringView s, char16_t letter, std::size_t count, int blank, int byDefault,
               bool monthName) {
  // Cutting the format to the text's length keeps every index found in it valid for the text too.
  const StringView format = upperFormat.substr(0, s.size());
  const std::size_t start = format.find(String(count, letter));
  if (start == StringView::npos) return byDefault;
  String collected;
  // The run may be longer than the count searched for, so "MMMM" is read whole. Spaces are
  // dropped, which lets " 5" count as 5.
  for (std::size_t i = start; i < format.size() && format[i] == letter; ++i) {
    if (s[i] != u' ') collected.push_back(s[i]);
  }
  if (collected.empty()) return blank;
  if (!monthName) return StrToIntDef(collected, -1);
  const TFormatSettings& settings = Settings();
  for (std::size_t m = 0; m < settings.LongMonthNames.size(); ++m) {
    const String& name = settings.LongMonthNames[m];
    // The text may be just the beginning of a month name, and the first match wins: with English
    // names "Ma" gives 3, March, not May.
    if (name.size() >= collected.size() &&
        AnsiCompareText(StringView(name).substr(0, collected.size()), collected) == 0) {
      return static_cast<int>(m) + 1;
    }
  }
  return -1;
}

// A field of the ISO 8601 text at a 1-based position: empty counts as 0.
int IsoField(StringView text, int index, int count) {
  const String field = Copy(text, index, count);
  return field.empty() ? 0 : StrToInt(field);
}

// Fractions of a second: "5" is 500 ms, "12" 120 ms.
int IsoMilliseconds(StringView text, int index) {
  // At most three digits are taken, so anything finer than a millisecond is cut off, not rounded.
  String field = Copy(text, index, 3);
  if (field.empty()) return 0;
  const int digits = static_cast<int>(field.size());
  int ms = StrToInt(field);
  for (int i = digits; i < 3; ++i) ms *= 10;
  return ms;
}

// Rounding to the nearest whole number, halves to the even one.
double RoundHalfEven(double x) {
  const double floor = std::floor(x);
  const double diff = x - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

String VariantDateToText(double value) { return CFxDateTime::DateTimeToStr(value); }
bool VariantTextToDate(StringView text, double& value) { return CFxDateTime::TryStrToDateTime(text, value); }

}  // namespace kx_fx_date_time

String CFxDateTime::FormatDateTime(StringView Format, TDateTime DateTime) {
  return kx::FormatDateTime(Format, DateTime, KRLFormatSettings::New());
}

String CFxDateTime::DateTimeToStr(TDateTime DateTime) { return kx::DateTimeToStr(DateTime, KRLFormatSettings::New()); }

TDateTime CFxDateTime::StrToDateTime(StringView S) { return kx::StrToDateTime(S, KRLFormatSettings::New()); }

TDateTime CFxDateTime::StrToDateTimeDef(StringView S, TDateTime Default) {
  return kx::StrToDateTimeDef(S, Default, KRLFormatSettings::New());
}

bool CFxDateTime::TryStrToDateTime(StringView S, TDateTime& Value) {
  return kx::TryStrToDateTime(S, Value, KRLFormatSettings::New());
}

String CFxDateTime::ToStr(TDateTime ADateTime) {
  // The pattern comes from the thread's copy, but FormatDateTime fetches new settings for whatever
  // that pattern leaves to the locale.
  const TFormatSettings& settings = kx_fx_date_time::Settings();
  return FormatDateTime(settings.ShortDateFormat + u" " + settings.LongTimeFormat, ADateTime);
}

String CFxDateTime::DefDateFormat() {
  StringView format;
  switch (GetDateOrder(kx_fx_date_time::Settings().ShortDateFormat)) {
    case TDateOrder::doMDY:
      format = u"MM%0:sDD%0:sYYYY";
      break;
    case TDateOrder::doDMY:
      format = u"DD%0:sMM%0:sYYYY";
      break;
    case TDateOrder::doYMD:
      format = u"YYYY%0:sMM%0:sDD";
      break;
  }
  // The placeholder is used twice, so one argument fills both gaps: day-first order with a dot
  // gives "DD.MM.YYYY".
  return Format(format, {String(1, KRLFormatSettings::New().DateSeparator)});
}

String CFxDateTime::DefDateMask(char16_t BlanksChar) {
  // Day-first and month-first dates share a mask, as both are two, two and four digits.
  const bool yearFirst = GetDateOrder(kx_fx_date_time::Settings().ShortDateFormat) == TDateOrder::doYMD;
  return String(yearFirst ? u"!9999/99/99;1;" : u"!99/99/9999;1;") + BlanksChar;
}

bool CFxDateTime::ValidDate(TDateTime ADate) {
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInAMonth(year, month);
}

bool CFxDateTime::TryStrToDateFmt(StringView DateFormat, StringView S, TDateTime& ADate) {
  using namespace kx_fx_date_time;
  // An empty text is a valid entry meaning no date, hence success with 0.
  if (S.empty()) {
    ADate = 0;
    return true;
  }
  // A text longer than the format has no fixed positions to read: every field would fall back
  // to its default and make the first of the current month out of anything.
  if (S.size() <= DateFormat.size()) {
    // The first attempt reads by position and ignores what stands between the fields. With
    // "DD.MM.YYYY" the text "05.03" gives 5 March of the current year, because the cut format has
    // no year letters left.
    int currentYear = 0, currentMonth = 0;
    Today(currentYear, currentMonth);
    String upper(DateFormat);
    for (char16_t& c : upper) c = AsciiUpper(c);
    int month = FixedField(upper, S, u'M', 3, -1, 0, true);
    // Zero means the format has no "MMM" here, so the month is read as digits. A blank or
    // unreadable month is -1 and skips this, making the encoding below fail and the scan take
    // over.
    if (month == 0) month = FixedField(upper, S, u'M', 1, -1, currentMonth, false);
    const int day = FixedField(upper, S, u'D', 1, -1, 1, false);
    const int year = CompleteYear(FixedField(upper, S, u'Y', 1, -1, currentYear, false));
    if (TryEncodeDate(year, month, day, ADate)) return true;
  }

  // The second attempt scans for separators and handles fields of other widths. "5.3.2024" against
  // "DD.MM.YYYY" gets here because its day positions hold "5.", which is no number.
  const TFormatSettings& settings = Settings();
  int pos = 1;
  // A short date format starting with G puts an era before the date, so everything up to the first
  // digit is skipped.
  if (!settings.ShortDateFormat.empty() && AsciiUpper(settings.ShortDateFormat[0]) == u'G') {
    while (pos <= static_cast<int>(S.size()) && (S[pos - 1] < u'0' || S[pos - 1] > u'9')) ++pos;
  }
  int y = 0, m = 0, d = 0;
  // The field order follows the caller's format, but the separator comes from the thread's
  // settings.
  if (!ScanDate(
          S, pos, GetDateOrder(DateFormat), settings.DateSeparator,
          [](int written, int) { return CompleteYear(written); }, y, m, d)) {
    return false;
  }
  // Text left over after the date makes the whole input invalid.
  if (pos <= static_cast<int>(S.size())) return false;
  return TryEncodeDate(y, m, d, ADate);
}

TDateTime CFxDateTime::StrToDateFmt(StringView DateFormat, StringView S) {
  TDateTime date = 0;
  if (!TryStrToDateFmt(DateFormat, S, date)) throw EConvertError(SInvalidDateTime, {S});
  return date;
}

TDateTime CFxDateTime::StrToDateFmt(StringView S) {
  return StrToDateFmt(String(kx_fx_date_time::Settings().ShortDateFormat), S);
}

TDateTime CFxDateTime::StrToDateFmtDef(StringView DateFormat, StringView S, TDateTime Default) {
  TDateTime date = 0;
  // The default loses its time of day, so the result is a whole date either way.
  return TryStrToDateFmt(DateFormat, S, date) ? date : std::trunc(Default);
}

bool CFxDateTime::IsISO8601DateTime(StringView AISO8601Date) {
  // Eight characters is the length of the shortest full date, "20240315".
  if (AISO8601Date.size() < 8 || AISO8601Date[0] < u'0' || AISO8601Date[0] > u'9') return false;
  // The verdict comes from a trial conversion, so this accepts exactly what ISO8601ToDateTime can
  // convert once the check above has passed.
  try {
    ISO8601ToDateTime(AISO8601Date);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

TDateTime CFxDateTime::ISO8601ToDateTime(StringView AISO8601Date) {
  using kx_fx_date_time::IsoField;
  const std::size_t t = AISO8601Date.find(u'T');
  const StringView datePart = AISO8601Date.substr(0, t);
  // A date without a time part means midnight.
  String timePart = t == StringView::npos ? String(u"00:00:00.000") : String(AISO8601Date.substr(t + 1));

  bool utc = false;
  int offsetSign = 0;
  TDateTime offset = 0;
  const std::size_t z = timePart.find(u'Z');
  if (z != String::npos) {
    timePart.resize(z);
    utc = true;
  } else {
    // The zone sign is looked for in the time part alone, since the dashes of the date would
    // otherwise pass for a negative offset.
    std::size_t sign = timePart.find(u'+');
    offsetSign = 1;
    if (sign == String::npos) {
      sign = timePart.find(u'-');
      offsetSign = -1;
    }
    if (sign == String::npos) {
      offsetSign = 0;
    } else {
      const String text = timePart.substr(sign + 1);
      timePart.resize(sign);
      const int hours = IsoField(text, 1, 2);
      // Minutes start at position 4 in "02:00" and at 3 in "0200"; a bare "02" leaves them 0.
      const int minutes = IsoField(text, text.find(u':') == String::npos ? 3 : 4, 2);
      offset = (hours * 60 + minutes) / 1440.0;
      utc = true;
    }
  }

  // The dashes shift the positions: the month of "2024-03-15" starts at 6 and the day at 9,
  // against 5 and 7 in "20240315".
  const bool dashed = datePart.find(u'-') != StringView::npos;
  const int year = IsoField(datePart, 1, 4);
  const int month = IsoField(datePart, dashed ? 6 : 5, 2);
  const int day = IsoField(datePart, dashed ? 9 : 7, 2);
  // Colons shift the time fields likewise: "10:20:30.5" has its fraction at 10, "102030.5" at 8.
  const bool colons = timePart.find(u':') != String::npos;
  const int hour = IsoField(timePart, 1, 2);
  const int minute = IsoField(timePart, colons ? 4 : 3, 2);
  const int second = IsoField(timePart, colons ? 7 : 5, 2);
  const int ms = kx_fx_date_time::IsoMilliseconds(timePart, colons ? 10 : 8);

  TDateTime value = EncodeDate(year, month, day) + EncodeTime(hour, minute, second, ms);
  // Subtracting the signed offset gives UTC: 10:00+02:00 becomes 08:00. The sign is 0 for "Z" and
  // for a text without a zone, and the latter is returned as written, without conversion to local
  // time.
  value -= offsetSign * offset;
  return utc ? DateTimeUTC2Local(value) : value;
}

String CFxDateTime::DateTimeToISO8601(TDateTime ADateTime) {
  const TDateTime utc = DateTimeLocal2UTC(ADateTime);
  // The quotes make the colons and the dot literal; an unquoted colon would turn into the locale's
  // time separator.
  return FormatDateTime(u"yyyy-mm-dd", utc) + u"T" + FormatDateTime(u"hh\":\"nn\":\"ss\".\"zzz", utc) + u"Z";
}

TDateTime CFxDateTime::JsonDateToDateTime(StringView AJsonDate) {
  const String text = Trim(AJsonDate);
  constexpr StringView head = u"/Date(";
  constexpr StringView tail = u")/";
  if (text.size() < head.size() + tail.size() || StringView(text).substr(0, head.size()) != head ||
      StringView(text).substr(text.size() - tail.size()) != tail) {
    return 0;
  }
  // The number starts after the six characters of the head, and head and tail together take eight.
  // "/Date(86400000)/" gives day 25570, 2 January 1970 in UTC, before the shift to local time.
  const double ms = StrToFloat(Copy(text, 7, static_cast<int>(text.size()) - 8), FormatSettings());
  return DateTimeUTC2Local(ms / kx_fx_date_time::kMsPerDay + kx_fx_date_time::kUnixEpochDay);
}

String CFxDateTime::DateTimeToJsonDate(TDateTime ADateTime) {
  const double ms = (DateTimeLocal2UTC(ADateTime) - kx_fx_date_time::kUnixEpochDay) * kx_fx_date_time::kMsPerDay;
  // Rounding absorbs the small error of the day fraction, where truncation could lose a
  // millisecond.
  return u"/Date(" + IntToStr(std::llround(ms)) + u")/";
}

TDateTime CFxDateTime::DateTimeLocal2UTC(TDateTime ALocalDateTime) {
  // Zero must pass unchanged, as a zone shift would turn "no date" into a real moment.
  return ALocalDateTime == 0 ? 0 : LocalTimeToUniversal(ALocalDateTime);
}

TDateTime CFxDateTime::DateTimeUTC2Local(TDateTime AnUTCDateTime) {
  return AnUTCDateTime == 0 ? 0 : UniversalTimeToLocal(AnUTCDateTime);
}

TDateTime CFxDateTime::IncMonth(TDateTime ADateTime, int ANumberOfMonths) {
  // The kx:: prefix is essential: without it the call would find this method and recurse
  // endlessly.
  return kx::IncMonth(ADateTime, ANumberOfMonths);
}

TDateTime CFxDateTime::IncMonthWithCorrectLastDay(TDateTime ADateTime, int ANumberOfMonths,
                                                  TDateTime ATemplateDateTime) {
  const TDateTime result = IncMonth(ADateTime, ANumberOfMonths);
  const TDateTime whole = std::trunc(result);
  int year = 0, month = 0, day = 0, templateYear = 0, templateMonth = 0, templateDay = 0;
  DecodeDate(whole, year, month, day);
  DecodeDate(std::trunc(ATemplateDateTime), templateYear, templateMonth, templateDay);
  const int last = DaysInAMonth(year, month);
  // Restores a day lost in a shorter month. With a template of the 31st, 29 February 2024 plus one
  // month is 29 March, which is moved to the 31st. A day that has reached the template's or ends
  // its month stays.
  if (day >= templateDay || day == last) return result;
  const int target = templateDay < last ? templateDay : last;
  // For dates before day 0 the difference is negative, so its absolute value is taken as the time
  // of day.
  return ComposeDateTime(EncodeDate(year, month, target), std::fabs(result - whole));
}

TDateTime CFxDateTime::FindNextDate(TDateTime AStartDate, int ANumberOfMonths, TDateTime AActualDate) {
  const TDateTime actual = AActualDate == 0 ? Now() : AActualDate;
  TDateTime date = AStartDate;
  // A step of zero or less would never get past the actual date and the loop below would not end.
  // A start date already later is returned as it is, whatever the step.
  if (ANumberOfMonths <= 0 && date <= actual) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  while (date <= actual) date = IncMonthWithCorrectLastDay(date, ANumberOfMonths, AStartDate);
  return date;
}

String CFxDateTime::FormatDurationInS(double ADurationInS, int APrecision, bool ADoubleDigitHour) {
  // The sign is put in front of the formatted absolute value, whose hours are not padded even if
  // the caller asked for two digits.
  if (ADurationInS < 0) return u"-" + FormatDurationInS(-ADurationInS, APrecision, false);
  const int decimals = APrecision < 0 ? 0 : (APrecision > 4 ? 4 : APrecision);
  // With decimals the whole seconds are cut, as the rest is shown separately; without them they
  // are rounded, so 2.5 s shows as 2.
  auto seconds =
      static_cast<long long>(APrecision > 0 ? std::trunc(ADurationInS) : kx_fx_date_time::RoundHalfEven(ADurationInS));
  long long fraction = 0;
  if (decimals > 0) {
    const double scale = std::pow(10.0, decimals);
    fraction =
        static_cast<long long>(kx_fx_date_time::RoundHalfEven(scale * (ADurationInS - std::trunc(ADurationInS))));
    if (fraction >= static_cast<long long>(scale)) {  // 5.96 s to one decimal is 6,0 s, not 5,10 s
      fraction -= static_cast<long long>(scale);
      ++seconds;
    }
  }
  // The split must follow the carry: 59.96 s to one decimal becomes 60 s and shows as one minute.
  // Hours are not wrapped into days, so 90000 s gives 25 hours.
  const long long hours = seconds / 3600;
  const long long minutes = seconds % 3600 / 60;
  const long long secs = seconds % 60;
  const TFormatSettings& settings = kx_fx_date_time::Settings();
  const String timeSeparator(1, settings.TimeSeparator);
  if (decimals == 0) {
    return Format(ADoubleDigitHour ? u"%0:.2d%3:1.1s%1:.2d%3:1.1s%2:.2d" : u"%0:d%3:1.1s%1:.2d%3:1.1s%2:.2d",
                  {hours, minutes, secs, timeSeparator});
  }
  // The asterisk takes its width from argument 3 and the value from argument 4, so their order
  // matters. It pads with zeros: 5 hundredths show as "05".
  return Format(ADoubleDigitHour ? u"%0:.2d%5:1.1s%1:.2d%5:1.1s%2:.2d%6:1.1s%3:.*d"
                                 : u"%0:d%5:1.1s%1:.2d%5:1.1s%2:.2d%6:1.1s%3:.*d",
                {hours, minutes, secs, decimals, fraction, timeSeparator, String(1, settings.DecimalSeparator)});
}

String CFxDateTime::FormatDurationInDateTime(double ADurationInDatetime, int APrecision) {
  return FormatDurationInS(ADurationInDatetime * 86400, APrecision, false);
}

void InitializeCFxDateTime() {
  RegisterFinalizeProc(&kx_fx_date_time::ReleaseThreadCopy);
  SetVariantDateTextHandlers(&kx_fx_date_time::VariantDateToText, &kx_fx_date_time::VariantTextToDate);
}

void FinalizeCFxDateTime() {
  // The handlers are detached before the release procedure is unregistered, in reverse order of
  // the set-up.
  SetVariantDateTextHandlers(nullptr, nullptr);
  UnregisterFinalizeProc(&kx_fx_date_time::ReleaseThreadCopy);
}

}  // namespace kx
