/*
 * Checks the conversions between calendar fields, date-time numbers, text and time zones. The
 * whole part of a date-time counts days from 30 December 1899 and the fraction is the time of day.
 * Later tests build their expected values with EncodeDate and EncodeTime, which the first two
 * tests compare with fixed numbers, so failures there should be looked at first. Tests whose
 * result depends on the current year pin the clock, and the conversion to local time runs in a
 * fixed zone.
 */
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "fakes/ExceptionText.h"
#include "fakes/ScopedTimeZone.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

// One millisecond as a fraction of a day, which has 86,400,000 of them.
constexpr double kMs = 1.0 / 86400000.0;

// Day numbers and weekdays computed independently (Python's proleptic Gregorian calendar).
TEST(DateTime, CalendarMatchesReferenceDates) {
  struct Case {
    int y, m, d;
    int dayNumber, dayOfWeek;
  };
  // The rows include both ends of the range, years 1 and 9999, and both sides of day 0. In 1900,
  // 28 February is 60 and 1 March is 61, so that year has no leap day. Weekdays run from 1 for
  // Sunday to 7 for Saturday, the weekday of day 0.
  const Case cases[] = {
      {1, 1, 1, -693593, 2},     {9999, 12, 31, 2958465, 6}, {1899, 12, 29, -1, 6},      {1899, 12, 30, 0, 7},
      {1900, 2, 28, 60, 4},      {1900, 3, 1, 61, 5},        {2000, 2, 29, 36585, 3},    {3719, 10, 10, 664660, 3},
      {1733, 4, 18, -60886, 7},  {4535, 1, 1, 962416, 7},    {7476, 1, 31, 2036624, 2},  {555, 7, 3, -491066, 5},
      {832, 10, 30, -389774, 7}, {9432, 3, 14, 2751081, 4},  {6154, 11, 12, 1554059, 3}, {1081, 12, 15, -298783, 5},
      {4200, 6, 7, 840217, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.dayNumber) << c.y << "-" << c.m << "-" << c.d;
    int y = 0, m = 0, d = 0;
    DecodeDate(c.dayNumber, y, m, d);
    // Packs the date into one number, such as 20000229, so a single comparison covers all three
    // fields.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    EXPECT_EQ(DayOfWeek(c.dayNumber), c.dayOfWeek) << c.dayNumber;
  }
}

TEST(DateTime, EncodingRejectsWhatIsNoDateOrTime) {
  // Each row breaks one rule: the year below and above its range, 29 February outside a leap year,
  // month 13, 31 April and day 0.
  const int dates[][3] = {{0, 1, 1}, {10000, 1, 1}, {2023, 2, 29}, {2024, 13, 1}, {2024, 4, 31}, {2024, 1, 0}};
  for (const auto& d : dates) {
    // A value no row would produce, to show that a failed attempt leaves the output alone.
    TDateTime v = -7;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], v));
    EXPECT_EQ(v, -7);
    EXPECT_EQ(MessageOf<EConvertError>([&] { EncodeDate(d[0], d[1], d[2]); }), u"Invalid argument to date encode");
  }
  // Fields are not carried over: 24:00 and 60 minutes are refused, not turned into the next day or
  // hour.
  const int times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& t : times) {
    EXPECT_EQ(MessageOf<EConvertError>([&] { EncodeTime(t[0], t[1], t[2], t[3]); }),
              u"Invalid argument to time encode");
  }
  EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);
  EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 1.0 - kMs);
}

TEST(DateTime, DecodingRoundsToTheMillisecondAndCarries) {
  struct Case {
    TDateTime value;
    int y, m, d, h, n, s, ms;
  };
  const TDateTime march5 = EncodeDate(2024, 3, 5);
  // The second row is a third of a millisecond short of midnight and rounds up into 6 March. For
  // -1.25 the day is -1, 29 December, and the quarter is read as 6:00. The fourth row rounds as a
  // whole to -2, so it gives 28 December instead of carrying forward. Values outside the calendar
  // and NaN give zero in every field.
  const Case cases[] = {
      {march5 + EncodeTime(14, 7, 9, 45), 2024, 3, 5, 14, 7, 9, 45},
      {march5 + 1 - kMs / 3, 2024, 3, 6, 0, 0, 0, 0},  // never hour 24
      {-1.25, 1899, 12, 29, 6, 0, 0, 0},               // before day 0 the time counts away from it
      {-1 - (1 - kMs / 3), 1899, 12, 28, 0, 0, 0, 0},
      {1e10, 0, 0, 0, 0, 0, 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Left without initial values, so the call has to write all seven fields even for input it
    // cannot decode.
    int y, m, d, h, n, s, ms;
    DecodeDateTime(c.value, y, m, d, h, n, s, ms);
    EXPECT_EQ((std::array<int, 7>{y, m, d, h, n, s, ms}), (std::array<int, 7>{c.y, c.m, c.d, c.h, c.n, c.s, c.ms}))
        << c.value;
  }
}

TFormatSettings SlovakSettings() {
  TFormatSettings s = TFormatSettings::Create();
  // The slash stands for the date separator, so the short form of 5 March 2024 reads 5.3.2024.
  s.ShortDateFormat = u"d/M/yyyy";
  return s;
}

TEST(DateTime, FormatLetters) {
  const TFormatSettings sk = SlovakSettings();
  // Day, month, hour and the smaller fields differ from each other, and most are below ten, so a
  // mixed-up letter or a missing leading zero shows.
  const TDateTime tuesday = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
  struct Case {
    StringView format, expected;
  };
  // The letter m means the month except right after an hour. In the case with h.mm m, the first
  // group gives the minutes 07 and the last one the month 3. Quoted text is copied as it stands,
  // and a quote that is never closed runs to the end.
  const Case cases[] = {
      {u"d dd ddd dddd", u"5 05 ut utorok"},
      {u"m mm mmm mmmm", u"3 03 mar marec"},
      {u"yy yyyy", u"24 2024"},
      {u"YYYY-MM-DD", u"2024-03-05"},
      {u"h hh n nn s ss z zzz", u"14 14 7 07 9 09 45 045"},
      {u"hh:mm", u"14:07"},     // minutes after an hour
      {u"h.mm m", u"14.07 3"},  // only right after it
      {u"mm/dd/yyyy", u"03.05.2024"},
      {u"ddddd", u"5.3.2024"},
      {u"dddddd", u"utorok 5. marec 2024"},
      {u"t|tt", u"14:07|14:07:09"},
      {u"c", u"5.3.2024 14:07:09"},
      {u"h:nn am/pm", u"2:07 pm"},
      {u"h AM/PM", u"2 PM"},
      {u"h a/p", u"2 p"},
      {u"hh ampm", u"02 PM"},
      {u"\"d\"d'm'm", u"d5m3"},
      {u"'open", u"open"},
      {u"-. x", u"-. x"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, tuesday, sk), c.expected) << StringToUtf8(c.format);
  // The c format leaves out the time when it is midnight. DateTimeToStr with half a day added,
  // below, writes it in full.
  EXPECT_EQ(FormatDateTime(u"c", EncodeDate(2024, 3, 5), sk), u"5.3.2024");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5) + 0.5, sk), u"5.3.2024 12:00:00");
  // Midnight is hour 12 on the twelve-hour clock, not hour 0.
  EXPECT_EQ(FormatDateTime(u"h:nn am/pm", EncodeDate(2024, 3, 5), sk), u"12:00 am");

  TFormatSettings looping = sk;
  looping.ShortDateFormat = u"ddddd";  // a format naming itself ends instead of recursing forever
  EXPECT_EQ(FormatDateTime(u"ddddd", tuesday, looping), u"");
}

TEST(DateTime, DateOrderOfAFormat) {
  EXPECT_EQ(GetDateOrder(u"dd/MM/yyyy"), TDateOrder::doDMY);
  EXPECT_EQ(GetDateOrder(u"M/d/yyyy"), TDateOrder::doMDY);
  EXPECT_EQ(GetDateOrder(u"yyyy-MM-dd"), TDateOrder::doYMD);
  // The letter e counts as a year.
  EXPECT_EQ(GetDateOrder(u"ee/MM/dd"), TDateOrder::doYMD);
  // With no date letters at all the answer falls back to day, month, year.
  EXPECT_EQ(GetDateOrder(u"--"), TDateOrder::doDMY);
}

TEST(DateTime, ReadingTheDefaultTextForm) {
  TClockPin pin;
  // Fixes the current year as 2026. Dates without a year take it, and two-digit years are placed
  // by it in 1976 to 2075.
  pin.Now(EncodeDate(2026, 6, 15) + 0.5);
  TFormatSettings sk = SlovakSettings();
  TFormatSettings us = sk;
  us.ShortDateFormat = u"M/d/yyyy";
  us.DateSeparator = u'/';
  TFormatSettings iso = sk;
  iso.ShortDateFormat = u"yyyy/MM/dd";
  // The format keeps its slashes; it is the separator setting that makes the text use hyphens.
  iso.DateSeparator = u'-';
  struct Case {
    const TFormatSettings* settings;
    StringView text;
    TDateTime expected;
  };
  const Case cases[] = {
      {&sk, u"15.3.2024", EncodeDate(2024, 3, 15)},
      {&sk, u" 15 . 03 . 2024 ", EncodeDate(2024, 3, 15)},
      {&sk, u"15.3.2024 10:20", EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 0, 0)},
      {&sk, u"15.3.2024 10:20:30", EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 0)},
      {&sk, u"15.3", EncodeDate(2026, 3, 15)},
      {&sk, u"1.1.76", EncodeDate(1976, 1, 1)},  // the century window of 50 years before 2026
      {&sk, u"1.1.75", EncodeDate(2075, 1, 1)},
      {&sk, u"1.1.0075", EncodeDate(75, 1, 1)},  // written with four digits: as it stands
      {&sk, u"10:20", EncodeTime(10, 20, 0, 0)},
      {&sk, u"2:30 PM", EncodeTime(14, 30, 0, 0)},
      {&sk, u"12:00 am", 0},
      {&sk, u"11 PM", EncodeTime(23, 0, 0, 0)},
      {&us, u"3/15/2024", EncodeDate(2024, 3, 15)},
      {&iso, u"2024-03-15 08:00", EncodeDate(2024, 3, 15) + EncodeTime(8, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    // Differs from every expected value, including the 0 expected for 12:00 am, so an output that
    // was not written is noticed.
    TDateTime v = -1;
    EXPECT_TRUE(TryStrToDateTime(c.text, v, *c.settings)) << StringToUtf8(c.text);
    EXPECT_DOUBLE_EQ(v, c.expected) << StringToUtf8(c.text);
  }
  // Among these, a lone 10 is neither a date nor a time, 13 is no hour with PM, a separator must
  // be followed by a number, and 2025 has no 29 February. Text left over after a good date also
  // fails.
  const StringView bad[] = {u"",          u"abc",      u"32.1.2024",       u"15.3.2024x",
                            u"10",        u"13:00 PM", u"15.3.2024 25:00", u"15.3.2024 10:",
                            u"29.2.2025", u"15.3."};
  for (StringView text : bad) {
    TDateTime v = -1;
    EXPECT_FALSE(TryStrToDateTime(text, v, sk)) << StringToUtf8(text);
    EXPECT_EQ(StrToDateTimeDef(text, 7, sk), 7);
  }
  EXPECT_EQ(MessageOf<EConvertError>([&] { StrToDateTime(u"abc", sk); }), u"'abc' is not a valid date and time");
  // What the default form writes, it reads back.
  const TDateTime moment = EncodeDate(2031, 12, 1) + EncodeTime(7, 8, 9, 0);
  // The moment has no milliseconds because the text form stops at seconds; otherwise the two could
  // not be exactly equal.
  EXPECT_EQ(StrToDateTime(DateTimeToStr(moment, sk), sk), moment);
}

TEST(DateTime, ReadingADateAlone) {
  TClockPin pin;
  pin.Now(EncodeDate(2026, 6, 15) + 0.5);
  const TFormatSettings sk = SlovakSettings();
  TDateTime v = -1;
  EXPECT_TRUE(TryStrToDate(u" 15.3.2024 ", v, sk));
  EXPECT_EQ(v, EncodeDate(2024, 3, 15));
  EXPECT_EQ(StrToDate(u"1.1.76", sk), EncodeDate(1976, 1, 1));
  // A time after the date, or a date that does not exist, is no date.
  for (StringView text : {u"15.3.2024 10:20", u"10:20", u"30.2.2024", u""}) {
    // Set anew for each text, so every failure is checked for leaving the output untouched.
    v = -1;
    EXPECT_FALSE(TryStrToDate(text, v, sk)) << StringToUtf8(text);
    EXPECT_EQ(v, -1);
  }
  // The message speaks of a date only, unlike the one for date and time.
  EXPECT_EQ(MessageOf<EConvertError>([&] { StrToDate(u"10:20", sk); }), u"'10:20' is not a valid date");
}

TEST(DateTime, MonthArithmetic) {
  struct Case {
    TDateTime from;
    int months;
    TDateTime expected;
  };
  // The day is cut to the length of the target month: 31 January plus one month is 29 February in
  // 2024 and 28 February in 2023. Before day 0 the time counts away from zero, so 29 December 1899
  // at 6:00 is -1.25. Plain addition would give -0.75, hence ComposeDateTime in the last two rows.
  const Case cases[] = {
      {EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
      {EncodeDate(2023, 1, 31), 1, EncodeDate(2023, 2, 28)},
      {EncodeDate(2024, 3, 31), -1, EncodeDate(2024, 2, 29)},
      {EncodeDate(2024, 1, 15), 12, EncodeDate(2025, 1, 15)},
      {EncodeDate(2024, 1, 15), -13, EncodeDate(2022, 12, 15)},
      {EncodeDate(2024, 1, 15) + 0.75, 2, EncodeDate(2024, 3, 15) + 0.75},
      {ComposeDateTime(EncodeDate(1899, 12, 29), 0.25), 1, EncodeDate(1900, 1, 29) + 0.25},
      {EncodeDate(1900, 1, 1) + 0.25, -1, ComposeDateTime(EncodeDate(1899, 12, 1), 0.25)},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(IncMonth(c.from, c.months), c.expected) << c.from << " " << c.months;
  // One month past December 9999 falls in year 10000, which the date encoding refuses.
  EXPECT_EQ(MessageOf<EConvertError>([] { IncMonth(EncodeDate(9999, 12, 1), 1); }), u"Invalid argument to date encode");
}

TEST(DateTime, LocalTimeAndUtcFollowTheZone) {
  ScopedTimeZone zone("Europe/Bratislava");
  struct Case {
    TDateTime utc, local;
  };
  // The offset is one hour in winter and two in July. The December row also crosses into the next
  // year, and the last one sits at the start of Unix time.
  const Case cases[] = {
      {EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 123), EncodeDate(2024, 3, 15) + EncodeTime(11, 20, 30, 123)},
      {EncodeDate(2024, 7, 1) + EncodeTime(12, 0, 0, 0), EncodeDate(2024, 7, 1) + EncodeTime(14, 0, 0, 0)},
      {EncodeDate(2024, 12, 31) + EncodeTime(23, 30, 0, 0), EncodeDate(2025, 1, 1) + EncodeTime(0, 30, 0, 0)},
      {EncodeDate(1970, 1, 1), EncodeDate(1970, 1, 1) + EncodeTime(1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    // Half a millisecond of tolerance absorbs floating-point error but still fails a result that
    // is off by one millisecond.
    EXPECT_NEAR(UniversalTimeToLocal(c.utc), c.local, kMs / 2) << c.utc;
    EXPECT_NEAR(LocalTimeToUniversal(c.local), c.utc, kMs / 2) << c.local;
  }
}

}  // namespace
}  // namespace kx
