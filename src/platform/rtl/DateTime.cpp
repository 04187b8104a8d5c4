/*
 * Converts date-time values to and from calendar parts, text and universal time. Decoding goes
 * through Split, which yields a day number and milliseconds, and then CivilFromDays; encoding
 * checks the ranges and uses DaysFromCivil. Formatter decodes a value once and walks a format
 * string, while the Scan functions read text left to right and hand a shared position from one to
 * the next. Before day 0 the fraction still counts forward in the day, so whole days and time must
 * be joined by ComposeDateTime, not by plain addition. The Try functions answer false and leave
 * the result alone; their partners raise EConvertError.
 */
#include "platform/rtl/DateTime.h"

#include <time.h>

#include <cmath>

#include "platform/rtl/Exceptions.h"

namespace kx {

namespace kx_date_time {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kUnixEpochDay = 25569;  // 1 January 1970
constexpr std::int64_t kFirstDay = -693593;    // 1 January 0001
constexpr std::int64_t kLastDay = 2958465;     // 31 December 9999

// Days from 1 January 1970 of a proleptic Gregorian date, and back (era-based computation).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end and January and February belong
  // to the year before.
  y -= m <= 2 ? 1 : 0;
  // Rounds down for negative years too, where plain division would round towards zero: -1 gives
  // era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
  // April, 61 for May.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the distance from 1 March of year 0 to 1
  // January 1970. For that date era is 4 and doe 135080, so the sum is 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, so the last day of a leap year does not spill
  // into the next. For doe 135080: (135080 - 92 + 3 - 0) / 365 = 369.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // The year turns in January, so months 1 and 2 take back the year that counting from March took
  // away: 369 + 1600 + 1 = 1970.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// The day number and the milliseconds of the day, rounded to the millisecond with the carry
// into the next day; false outside years 1-9999.
bool Split(TDateTime value, std::int64_t& dayNumber, std::int64_t& ms) {
  // The limits lie a whole day outside the first and last day because the time of day extends a
  // value away from zero: -693593.5 is still noon on 1 January 0001.
  if (!std::isfinite(value) || value <= kFirstDay - 1 || value >= kLastDay + 1) return false;
  const double whole = std::trunc(value);
  dayNumber = static_cast<std::int64_t>(whole);
  ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    dayNumber += value < 0 ? -1 : 1;
  }
  // Tested again after rounding: the last half millisecond of 31 December 9999 becomes day 2958466
  // and is refused.
  return dayNumber >= kFirstDay && dayNumber <= kLastDay;
}

TDateTime FromUnixSeconds(std::int64_t seconds, int ms) {
  std::int64_t day = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds towards zero, so a time before 1970 needs a borrowed day: -1 gives day 0, rest
  // -1, which becomes day -1, rest 86399, or 23:59:59 on 31 December 1969.
  if (rest < 0) {
    rest += 86400;
    --day;
  }
  return ComposeDateTime(static_cast<TDateTime>(day + kUnixEpochDay),
                         static_cast<TDateTime>(rest * 1000 + ms) / static_cast<double>(kMsPerDay));
}

// The broken-down form of a value for the C library (the zone decides daylight saving), and its
// milliseconds apart.
tm ToTm(TDateTime value, int& ms) {
  int y, mo, d, h, n, sec;
  DecodeDateTime(value, y, mo, d, h, n, sec, ms);
  // DecodeDateTime leaves the year at 0 for a value out of range, and no valid date has that year.
  if (y == 0) throw EConvertError(SDateEncodeError);
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = n;
  t.tm_sec = sec;
  t.tm_isdst = -1;
  return t;
}

TDateTime FromTm(const tm& t, int ms) {
  return ComposeDateTime(EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                         EncodeTime(t.tm_hour, t.tm_min, t.tm_sec, ms));
}

// Folds a to z only, which is enough for format letters; other letters must match exactly in
// StartsWithText.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool StartsWithText(StringView s, std::size_t at, StringView prefix) {
  // The caller keeps at within s, as the subtraction is unsigned and would wrap. An empty prefix
  // is no match, so an unset AM or PM text cannot claim a marker.
  if (prefix.empty() || s.size() - at < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (Upper(s[at + k]) != Upper(prefix[k])) return false;
  }
  return true;
}

String Padded(std::int64_t value, int digits) {
  String text = IntToStr(value);
  // Pads but does not cut: 7 in two digits is "07", while 123 stays "123".
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), u'0');
  return text;
}

// One run of the format language over one format; nested formats run at the next depth.
class Formatter {
 public:
  Formatter(TDateTime value, const TFormatSettings& settings) : settings_(settings) {
    // An out-of-range value leaves every part at 0, so the name tables are indexed only after a
    // test that the month or weekday is above 0.
    DecodeDateTime(value, year_, month_, day_, hour_, minute_, second_, ms_);
    dayOfWeek_ = DayOfWeek(value);
  }

  String Run(StringView format) {
    Append(format, 0);
    return out_;
  }

 private:
  // The format itself runs at depth 0 and nested ones at 1 and 2. Beyond that Nested adds nothing,
  // which ends a ShortDateFormat that contains "c" or "ddddd" and so refers to itself.
  static constexpr int kMaxDepth = 2;

  // The marker usually follows the hour it affects, so the whole format is searched before output
  // starts. Quoted text is skipped, and an unclosed quote makes the rest literal.
  static bool HasAmPm(StringView f) {
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (f[i] == u'"' || f[i] == u'\'') {
        const std::size_t close = f.find(f[i], i + 1);
        if (close == StringView::npos) return false;
        i = close;
      } else if (StartsWithText(f, i, u"am/pm") || StartsWithText(f, i, u"a/p") || StartsWithText(f, i, u"ampm")) {
        return true;
      }
    }
    return false;
  }

  void Nested(StringView format, int depth) {
    if (depth < kMaxDepth) Append(format, depth + 1);
  }

  void Append(StringView f, int depth) {
    // Decided for each format separately: a marker in a nested time format does not change hours
    // in the outer one.
    const bool twelveHour = HasAmPm(f);
    bool afterHour = false;
    std::size_t i = 0;
    while (i < f.size()) {
      const char16_t c = f[i];
      const char16_t u = Upper(c);
      std::size_t count = 1;
      if (u >= u'A' && u <= u'Z') {
        while (i + count < f.size() && Upper(f[i + count]) == u) ++count;
      }
      bool hour = false;
      switch (u) {
        case u'"':
        case u'\'': {
          const std::size_t close = f.find(c, i + 1);
          // An unclosed quote takes everything to the end of the format as literal text.
          const std::size_t end = close == StringView::npos ? f.size() : close;
          out_.append(f.substr(i + 1, end - i - 1));
          i = close == StringView::npos ? f.size() : close + 1;
          continue;
        }
        case u'C':
          // Each letter stands alone here, so "cc" writes the value twice.
          count = 1;
          Nested(settings_.ShortDateFormat, depth);
          // Midnight exactly is written as the date alone.
          if (hour_ != 0 || minute_ != 0 || second_ != 0 || ms_ != 0) {
            out_.push_back(u' ');
            Nested(settings_.LongTimeFormat, depth);
          }
          break;
        case u'D':
          switch (count) {
            case 1:
              out_ += IntToStr(day_);
              break;
            case 2:
              out_ += Padded(day_, 2);
              break;
            case 3:
              if (dayOfWeek_ > 0) out_ += settings_.ShortDayNames[dayOfWeek_ - 1];
              break;
            case 4:
              if (dayOfWeek_ > 0) out_ += settings_.LongDayNames[dayOfWeek_ - 1];
              break;
            case 5:
              Nested(settings_.ShortDateFormat, depth);
              break;
            default:
              Nested(settings_.LongDateFormat, depth);
              break;
          }
          break;
        case u'M':
          // One or two letters mean minutes right after an hour and months elsewhere: in "hh:mm
          // dd/mm" the first pair is minutes, and the day in between makes the second the month.
          if (afterHour && count <= 2) {
            out_ += count == 1 ? IntToStr(minute_) : Padded(minute_, 2);
          } else if (count <= 2) {
            out_ += count == 1 ? IntToStr(month_) : Padded(month_, 2);
          } else if (month_ > 0) {
            out_ += count == 3 ? settings_.ShortMonthNames[month_ - 1] : settings_.LongMonthNames[month_ - 1];
          }
          break;
        case u'Y':
          out_ += count <= 2 ? Padded(year_ % 100, 2) : Padded(year_, 4);
          break;
        case u'H': {
          int h = hour_;
          if (twelveHour) {
            // Maps 0 to 12 and 13 to 1, while 12 stays 12.
            h %= 12;
            if (h == 0) h = 12;
          }
          out_ += count == 1 ? IntToStr(h) : Padded(h, 2);
          hour = true;
          break;
        }
        case u'N':
          out_ += count == 1 ? IntToStr(minute_) : Padded(minute_, 2);
          break;
        case u'S':
          out_ += count == 1 ? IntToStr(second_) : Padded(second_, 2);
          break;
        case u'Z':
          out_ += count == 1 ? IntToStr(ms_) : Padded(ms_, 3);
          break;
        case u'T':
          Nested(count == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, depth);
          break;
        case u'A':
          if (StartsWithText(f, i, u"am/pm")) {
            // Copies the letters from the format and so keeps their case: "AM/PM" gives "PM" in
            // the afternoon, "am/pm" gives "pm". The count then replaces the run length found
            // above, so the whole marker is passed over.
            out_.append(f.substr(hour_ < 12 ? i : i + 3, 2));
            count = 5;
          } else if (StartsWithText(f, i, u"a/p")) {
            out_.push_back(f[hour_ < 12 ? i : i + 2]);
            count = 3;
          } else if (StartsWithText(f, i, u"ampm")) {
            out_ += hour_ < 12 ? settings_.TimeAMString : settings_.TimePMString;
            count = 4;
          } else {
            out_.append(f.substr(i, count));
          }
          break;
        case u'/':
          out_.push_back(settings_.DateSeparator);
          break;
        case u':':
          out_.push_back(settings_.TimeSeparator);
          break;
        default:
          out_.append(f.substr(i, count));
          i += count;
          continue;  // a literal keeps whatever came before it
      }
      if (u >= u'A' && u <= u'Z') afterHour = hour;  // separators between keep it
      i += count;
    }
  }

  // Held by reference, so the settings must outlive the Formatter; FormatDateTime builds and runs
  // it within one expression.
  const TFormatSettings& settings_;
  int year_ = 0, month_ = 0, day_ = 0, dayOfWeek_ = 0;
  int hour_ = 0, minute_ = 0, second_ = 0, ms_ = 0;
  String out_;
};

// Reading: positions are 0-based here.
void SkipBlanks(StringView s, std::size_t& pos) {
  while (pos < s.size() && s[pos] == u' ') ++pos;
}

bool ScanNumber(StringView s, std::size_t& pos, int& value, int& digits) {
  SkipBlanks(s, pos);
  value = 0;
  digits = 0;
  // Stops once the value reaches 1000, so it cannot overflow: "12345" reads as 1234 and leaves the
  // 5. Leading zeros add to digits but not to value.
  while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9' && value < 1000) {
    value = value * 10 + (s[pos] - u'0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

bool ScanChar(StringView s, std::size_t& pos, char16_t c) {
  // Works on a copy, so a missing character leaves pos where it was and the caller can treat
  // separators as optional.
  std::size_t p = pos;
  SkipBlanks(s, p);
  if (p >= s.size() || s[p] != c) return false;
  pos = p + 1;
  return true;
}

bool ScanText(StringView s, std::size_t& pos, StringView text) {
  if (!StartsWithText(s, pos, text)) return false;
  pos += text.size();
  return true;
}

// Hours, minutes, optional seconds and milliseconds, an optional AM/PM marker.
bool ScanTime(StringView s, std::size_t& pos, const TFormatSettings& settings, TDateTime& value) {
  int hour = 0, minute = 0, second = 0, ms = 0, digits = 0;
  if (!ScanNumber(s, pos, hour, digits)) return false;
  const bool hasMinutes = ScanChar(s, pos, settings.TimeSeparator);
  if (hasMinutes) {
    if (!ScanNumber(s, pos, minute, digits)) return false;
    if (ScanChar(s, pos, settings.TimeSeparator)) {
      if (!ScanNumber(s, pos, second, digits)) return false;
      // The digits count milliseconds as they stand: ".5" is 5 ms and ".250" is 250 ms. A
      // separator with no number after it fails the whole time.
      if (ScanChar(s, pos, settings.DecimalSeparator) && !ScanNumber(s, pos, ms, digits)) return false;
    }
  }
  SkipBlanks(s, pos);
  int marker = 0;  // 1 AM, 2 PM
  if (ScanText(s, pos, settings.TimeAMString) || ScanText(s, pos, u"AM")) {
    marker = 1;
  } else if (ScanText(s, pos, settings.TimePMString) || ScanText(s, pos, u"PM")) {
    marker = 2;
  }
  // A bare number is not a time: "7" is refused, "7 PM" and "7:00" are read.
  if (!hasMinutes && marker == 0) return false;
  if (marker != 0) {
    if (hour < 1 || hour > 12) return false;
    // 12 AM becomes 0 and 12 PM stays 12, while 1 PM to 11 PM become 13 to 23.
    if (marker == 1 && hour == 12) hour = 0;
    if (marker == 2 && hour < 12) hour += 12;
  }
  return TryEncodeTime(hour, minute, second, ms, value);
}

int CurrentYear() {
  int y = 0, m = 0, d = 0;
  // Asks the shared clock, so a pinned Now also decides the year that incomplete dates receive.
  DecodeDate(Date(), y, m, d);
  return y;
}

}  // namespace kx_date_time

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  // Keeps the table index in range; the 0 also makes any day too large for such a month.
  if (month < 1 || month > 12) return 0;
  return MonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
  value = static_cast<TDateTime>(kx_date_time::DaysFromCivil(year, month, day) + kx_date_time::kUnixEpochDay);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value)) throw EConvertError(SDateEncodeError);
  return value;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    return false;
  }
  const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  value = static_cast<TDateTime>(ms) / static_cast<double>(kx_date_time::kMsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, value)) throw EConvertError(STimeEncodeError);
  return value;
}

// Time moves a negative date further from zero: day -1 with 0.25 is -1.25, 06:00 on 29 December
// 1899. Adding would give -0.75, which reads as 18:00 on 30 December.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond) {
  // Cleared first, so a refused value is told by year 0 instead of leftovers from the caller.
  year = month = day = hour = minute = second = millisecond = 0;
  std::int64_t dayNumber = 0, ms = 0;
  if (!kx_date_time::Split(value, dayNumber, ms)) return;
  kx_date_time::CivilFromDays(dayNumber - kx_date_time::kUnixEpochDay, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  millisecond = static_cast<int>(ms % 1000);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int h, n, s, ms;
  DecodeDateTime(value, year, month, day, h, n, s, ms);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  int y, m, d;
  DecodeDateTime(value, y, m, d, hour, minute, second, millisecond);
}

int DayOfWeek(TDateTime value) {
  std::int64_t dayNumber = 0, ms = 0;
  if (!kx_date_time::Split(value, dayNumber, ms)) return 0;
  // Answers 1 for Sunday to 7 for Saturday: day 0 gives 13 % 7 + 1 = 7. The added 7 keeps the
  // remainder of a negative day from going below zero: day -1 gives 12 % 7 + 1 = 6, a Friday.
  return static_cast<int>(((dayNumber % 7) + 7 + 6) % 7) + 1;  // day 0 was a Saturday
}

String FormatDateTime(StringView format, TDateTime value, const TFormatSettings& settings) {
  return kx_date_time::Formatter(value, settings).Run(format);
}

String FormatDateTime(StringView format, TDateTime value) { return FormatDateTime(format, value, FormatSettings()); }

String DateTimeToStr(TDateTime value, const TFormatSettings& settings) { return FormatDateTime(u"c", value, settings); }

String DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }

// The first day, month or year letter decides: "dd.mm.yyyy" is day first, "yyyy-mm-dd" year first.
// A format with none of them counts as day first.
TDateOrder GetDateOrder(StringView format) {
  for (char16_t c : format) {
    switch (kx_date_time::Upper(c)) {
      case u'D':
        return TDateOrder::doDMY;
      case u'E':
      case u'Y':
        return TDateOrder::doYMD;
      case u'M':
        return TDateOrder::doMDY;
      default:
        break;
    }
  }
  return TDateOrder::doDMY;
}

bool ScanDate(StringView s, int& pos, TDateOrder order, char16_t separator, const TCompleteYear& completeYear,
              int& year, int& month, int& day) {
  using namespace kx_date_time;
  // pos is 1-based for callers and p 0-based here. On failure neither pos nor the date parts are
  // changed, and the parts are not range-checked: the caller must pass them to TryEncodeDate.
  std::size_t p = pos > 0 ? static_cast<std::size_t>(pos - 1) : 0;
  int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
  if (!ScanNumber(s, p, n1, l1) || !ScanChar(s, p, separator) || !ScanNumber(s, p, n2, l2)) return false;
  if (ScanChar(s, p, separator)) {
    if (!ScanNumber(s, p, n3, l3)) return false;
    switch (order) {
      case TDateOrder::doMDY:
        year = completeYear(n3, l3);
        month = n1;
        day = n2;
        break;
      case TDateOrder::doDMY:
        year = completeYear(n3, l3);
        month = n2;
        day = n1;
        break;
      case TDateOrder::doYMD:
        year = completeYear(n1, l1);
        month = n2;
        day = n3;
        break;
    }
  } else {
    // With two numbers the year is the current one, and a year-first order reads them as month and
    // day.
    year = CurrentYear();
    if (order == TDateOrder::doDMY) {
      day = n1;
      month = n2;
    } else {
      month = n1;
      day = n2;
    }
  }
  // Takes a separator left after a full date, as in "31.12.2024.", and then blanks, so pos stands
  // at the time or past the end.
  ScanChar(s, p, separator);
  SkipBlanks(s, p);
  pos = static_cast<int>(p) + 1;
  return true;
}

namespace kx_date_time {

// The date at the start of s in the order and with the separator of the settings; pos is
// 1-based and moves past what was read.
bool ScanSettingsDate(StringView s, int& pos, const TFormatSettings& settings, TDateTime& date) {
  // A two-digit year falls into the window of years before and after the current one.
  const int window = settings.TwoDigitYearCenturyWindow;
  const TCompleteYear complete = [window](int y, int digits) {
    if (y > 99 || digits > 2) return y;
    // In 2025 with a window of 50 the pivot is 1975: 80 becomes 1980, while 30 becomes 1930, lies
    // before the pivot and moves to 2030. Three or more digits are taken as written, so "005" is
    // the year 5.
    const int pivot = CurrentYear() - window;
    y += pivot / 100 * 100;
    if (window > 0 && y < pivot) y += 100;
    return y;
  };
  std::size_t start = 0;
  // A short date format that opens with G allows text before the date, so reading starts at the
  // first digit.
  if (!settings.ShortDateFormat.empty() && Upper(settings.ShortDateFormat[0]) == u'G') {
    while (start < s.size() && (s[start] < u'0' || s[start] > u'9')) ++start;
  }
  pos = static_cast<int>(start) + 1;
  int y = 0, m = 0, d = 0;
  return ScanDate(s, pos, GetDateOrder(settings.ShortDateFormat), settings.DateSeparator, complete, y, m, d) &&
         TryEncodeDate(y, m, d, date);
}

}  // namespace kx_date_time

bool TryStrToDate(StringView s, TDateTime& value, const TFormatSettings& settings) {
  int pos = 1;
  TDateTime date = 0;
  // A position still inside the text means something follows the date, and the string is refused.
  if (!kx_date_time::ScanSettingsDate(s, pos, settings, date) || pos <= static_cast<int>(s.size())) return false;
  value = date;
  return true;
}

TDateTime StrToDate(StringView s, const TFormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDate(s, value, settings)) throw EConvertError(SInvalidDate, {s});
  return value;
}

bool TryStrToDateTime(StringView s, TDateTime& value, const TFormatSettings& settings) {
  using namespace kx_date_time;
  int pos = 1;
  TDateTime date = 0;
  // Once a date has been read, the rest must be a valid time. Only when no date is found is the
  // text read again from its start as a time alone, which lands on day 0.
  if (ScanSettingsDate(s, pos, settings, date)) {
    std::size_t p = static_cast<std::size_t>(pos - 1);
    if (p >= s.size()) {
      value = date;
      return true;
    }
    TDateTime time = 0;
    if (!ScanTime(s, p, settings, time)) return false;
    SkipBlanks(s, p);
    if (p < s.size()) return false;
    value = ComposeDateTime(date, time);
    return true;
  }
  std::size_t p = 0;
  TDateTime time = 0;
  if (!ScanTime(s, p, settings, time)) return false;
  SkipBlanks(s, p);
  if (p < s.size()) return false;
  value = time;
  return true;
}

TDateTime StrToDateTime(StringView s, const TFormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDateTime(s, value, settings)) throw EConvertError(SInvalidDateTime, {s});
  return value;
}

TDateTime StrToDateTime(StringView s) { return StrToDateTime(s, FormatSettings()); }

TDateTime StrToDateTimeDef(StringView s, TDateTime defaultValue, const TFormatSettings& settings) {
  TDateTime value = 0;
  return TryStrToDateTime(s, value, settings) ? value : defaultValue;
}

TDateTime IncMonth(TDateTime value, int numberOfMonths) {
  const double whole = std::trunc(value);
  int y = 0, m = 0, d = 0;
  DecodeDate(whole, y, m, d);
  if (y == 0) throw EConvertError(SDateEncodeError);
  // Counts months from year 0, so a step over the year's end needs no special case: January 2024
  // plus 1 is 24289, which is year 2024, remainder 1, February.
  const std::int64_t total = static_cast<std::int64_t>(y) * 12 + (m - 1) + numberOfMonths;
  std::int64_t newYear = total / 12;
  std::int64_t newMonth = total % 12;
  if (newMonth < 0) {
    newMonth += 12;
    --newYear;
  }
  if (newYear < 1 || newYear > 9999) throw EConvertError(SDateEncodeError);
  const int month = static_cast<int>(newMonth) + 1;
  const int year = static_cast<int>(newYear);
  // A day the new month lacks becomes its last: 31 January 2024 plus one month is 29 February.
  const int day = d < DaysInAMonth(year, month) ? d : DaysInAMonth(year, month);
  // The time is carried over as the original fraction, not through milliseconds, so it loses no
  // precision to rounding; fabs gives its size for dates before day 0.
  return ComposeDateTime(EncodeDate(year, month, day), std::fabs(value - whole));
}

TDateTime LocalTimeToUniversal(TDateTime local) {
  int ms = 0;
  tm t = kx_date_time::ToTm(local, ms);
  // mktime reads the parts as local time. Milliseconds travel beside it, as tm holds whole seconds
  // only.
  return kx_date_time::FromUnixSeconds(static_cast<std::int64_t>(mktime(&t)), ms);
}

TDateTime UniversalTimeToLocal(TDateTime universal) {
  int ms = 0;
  tm t = kx_date_time::ToTm(universal, ms);
  // timegm reads the same parts as universal time, and localtime_r then applies the zone with the
  // daylight saving in force at that moment.
  const time_t seconds = timegm(&t);
  tm local{};
  localtime_r(&seconds, &local);
  return kx_date_time::FromTm(local, ms);
}

}  // namespace kx
