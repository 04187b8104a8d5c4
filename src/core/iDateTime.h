// The framework's date and time helpers: every framework text form of a date is written and read
// here with the framework format settings (fixed-position and free-form reading against a date
// format, ISO 8601 and JSON date texts, durations, month arithmetic, local time and UTC).
// The defaults, masks, reading, month names, ToStr and durations use a copy of the framework
// settings taken once per thread; a later change of the thread's settings does not reach it.
//
// Choices where the behaviour was left open, and sound behaviour in place of the original's:
// - ISO 8601 text is written with ':' and '.' as they stand (ISO 8601 does not follow the locale),
//   and a fraction of a second shorter than three digits is read as a fraction ("…30.5" is 500 ms).
// - JSON dates are written in whole milliseconds.
// - A text longer than its date format is read freely only: read at fixed positions, every field
//   would take its default and any such text would be the first of the current month.
// - A duration whose rounded fraction reaches a whole second carries into the seconds.
// - IncMonthWithCorrectLastDay moves to the template's day, or to the month's last day when the
//   month is shorter; FindNextDate rejects a step of no months that could not advance
//   (EArgumentOutOfRangeException).
// - Month names compare with the locale's case-insensitive collation (AnsiCompareText); the Linux
//   build's locale is never East Asian, so no trailing era or AM/PM text is skipped after a date.
#pragma once

#include "platform/rtl/DateTime.h"

namespace kx {

class CFxDateTime {
 public:
  CFxDateTime() = delete;

  // The platform's routines with a fresh copy of the framework settings.
  static String FormatDateTime(StringView Format, TDateTime DateTime);
  static String DateTimeToStr(TDateTime DateTime);
  static TDateTime StrToDateTime(StringView S);
  static TDateTime StrToDateTimeDef(StringView S, TDateTime Default);
  static bool TryStrToDateTime(StringView S, TDateTime& Value);

  // Short date, a blank and the long time.
  static String ToStr(TDateTime ADateTime);
  // "DD.MM.YYYY" and the like, by the date order, with the date separator.
  static String DefDateFormat();
  // "!99/99/9999;1;" (or "!9999/99/99;1;" for year-month-day) followed by BlanksChar.
  static String DefDateMask(char16_t BlanksChar);
  static bool ValidDate(TDateTime ADate);

  // Reads S against DateFormat: the numbers (or month name) at the positions the format gives
  // them, else freely in the format's date order. Empty text is date 0.
  static bool TryStrToDateFmt(StringView DateFormat, StringView S, TDateTime& ADate);
  static TDateTime StrToDateFmt(StringView DateFormat, StringView S);
  static TDateTime StrToDateFmt(StringView S);
  static TDateTime StrToDateFmtDef(StringView DateFormat, StringView S, TDateTime Default);

  static bool IsISO8601DateTime(StringView AISO8601Date);
  static TDateTime ISO8601ToDateTime(StringView AISO8601Date);
  static String DateTimeToISO8601(TDateTime ADateTime);
  static TDateTime JsonDateToDateTime(StringView AJsonDate);
  static String DateTimeToJsonDate(TDateTime ADateTime);
  // Date 0 stays 0 both ways.
  static TDateTime DateTimeLocal2UTC(TDateTime ALocalDateTime);
  static TDateTime DateTimeUTC2Local(TDateTime AnUTCDateTime);

  static TDateTime IncMonth(TDateTime ADateTime, int ANumberOfMonths);
  static TDateTime IncMonthWithCorrectLastDay(TDateTime ADateTime, int ANumberOfMonths, TDateTime ATemplateDateTime);
  // The first date after AActualDate (now when 0) in steps of ANumberOfMonths from AStartDate.
  static TDateTime FindNextDate(TDateTime AStartDate, int ANumberOfMonths, TDateTime AActualDate);

  // "h:mm:ss" with up to 4 decimals of the seconds; see the unit's header for the carry.
  static String FormatDurationInS(double ADurationInS, int APrecision, bool ADoubleDigitHour);
  static String FormatDurationInDateTime(double ADurationInDatetime, int APrecision);
};

// Start-up and shutdown of the unit: the per-thread finalizer that releases a thread's copy of
// the settings, and the date text of Variants (by the framework settings) while the unit runs.
void InitializeCFxDateTime();
void FinalizeCFxDateTime();

}  // namespace kx
