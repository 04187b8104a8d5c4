// The platform's date and time routines: encoding and decoding of date-time values, the
// date-time format language, the default text form and its reading, month arithmetic and the
// conversion between local time and UTC.
//
// What the Linux build answers: local time is the C library's time zone (TZ), daylight saving
// included; a local time that the zone skips or repeats is resolved as mktime resolves it.
// Decoding rounds to the millisecond and carries into the next day, so 23:59:59.9996 reads as the
// next midnight, never as hour 24. A value outside years 1 to 9999 (or not a number) decodes as
// zeros instead of a made-up date. Nested short and long date formats expand to two levels only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Clock.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Messages of the platform, byte for byte.
inline constexpr StringView SDateEncodeError = u"Invalid argument to date encode";
inline constexpr StringView STimeEncodeError = u"Invalid argument to time encode";

inline constexpr std::uint16_t MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

bool IsLeapYear(int year);
// Days of the month, 0 for a month outside 1-12.
int DaysInAMonth(int year, int month);

// Year 1-9999, month 1-12 and an existing day; EConvertError SDateEncodeError otherwise.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Hour 0-23, minute and second 0-59, millisecond 0-999; EConvertError STimeEncodeError otherwise.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
// Joins a date and a time of day; before 30 December 1899 the time counts away from zero.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime value);

// The platform's format language. Letters compare without regard to case:
//   c           short date, then the long time unless the time is midnight
//   d dd        day without, with a leading zero; ddd dddd short, long day name
//   ddddd       short date format; dddddd long date format
//   m mm        month without, with a leading zero (minutes when they follow an hour);
//   mmm mmmm    short, long month name
//   yy yyyy     two-digit, four-digit year
//   h hh        hour; n nn minutes; s ss seconds; z zzz milliseconds without, with padding
//   t tt        short, long time format
//   am/pm a/p ampm  the 12-hour clock and its marker (ampm: the settings' AM and PM texts)
//   /  :        the settings' date and time separators
//   "…" '…'     text copied as it stands; any other character is copied too
String FormatDateTime(StringView format, TDateTime value);
String FormatDateTime(StringView format, TDateTime value, const TFormatSettings& settings);
// FormatDateTime "c".
String DateTimeToStr(TDateTime value);
String DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Date order of a format: the first "D", "E"/"Y" or "M" (in upper case) decides; day-month-year
// when there is none.
enum class TDateOrder { doMDY, doDMY, doYMD };
TDateOrder GetDateOrder(StringView format);

// Reads a date of two or three numbers at pos (1-based; moved past what was read): blanks before
// each number and separator, numbers of decimal digits that stop growing at 1,000, the order
// given, a missing year taken as the current year, a trailing separator and blanks skipped.
// CompleteYear(year, digits) turns the year as written into the full year. The numbers are not
// checked as a date.
using TCompleteYear = std::function<int(int year, int digits)>;
bool ScanDate(StringView s, int& pos, TDateOrder order, char16_t separator, const TCompleteYear& completeYear,
              int& year, int& month, int& day);

// A date alone in the order of the short date format with the date separator, two-digit years
// in the century window of the settings. EConvertError "'%s' is not a valid date" when the whole
// text is not one.
TDateTime StrToDate(StringView s, const TFormatSettings& settings);
bool TryStrToDate(StringView s, TDateTime& value, const TFormatSettings& settings);

// The default text form read back: a date in the order of the short date format with the
// date separator, a time (hours, minutes, optional seconds and milliseconds after the decimal
// separator, optional AM/PM) or both, blank-separated. Two-digit years fall into the century
// window of the settings. EConvertError "'%s' is not a valid date and time" when the whole text
// is not one.
TDateTime StrToDateTime(StringView s);
TDateTime StrToDateTime(StringView s, const TFormatSettings& settings);
TDateTime StrToDateTimeDef(StringView s, TDateTime defaultValue, const TFormatSettings& settings);
bool TryStrToDateTime(StringView s, TDateTime& value, const TFormatSettings& settings);

// Month arithmetic: a day beyond the target month's end becomes its last day; the time is kept.
TDateTime IncMonth(TDateTime value, int numberOfMonths = 1);

// Conversion between the local time zone and UTC, for the moment given; EConvertError
// SDateEncodeError for a value outside years 1-9999.
TDateTime LocalTimeToUniversal(TDateTime local);
TDateTime UniversalTimeToLocal(TDateTime universal);

}  // namespace kx
