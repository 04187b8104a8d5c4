/*
 * Checks the parsing, formatting, ISO 8601 and JSON conversion, durations and month arithmetic of
 * CFxDateTime, largely against tables of inputs and expected results. The fixture starts the core
 * and pins clock and time zone, so results that depend on today, on the window for two-digit years
 * or on summer time are repeatable. Moments are TDateTime numbers, whole days plus a fraction of a
 * day, so converted ones are compared with a tolerance of half a millisecond. Format settings are
 * reset around each test, since some tests change them.
 */
#include "core/iDateTime.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <thread>

#include "core/KxCoreStartup.h"
#include "core/KxFinalizers.h"
#include "core/iFormatSettings.h"
#include "fakes/ExceptionText.h"
#include "fakes/ScopedTimeZone.h"
#include "platform/rtl/Variants.h"

namespace kx {
namespace date_time_test {

// One millisecond as a fraction of a day, which has 24 * 60 * 60 * 1000 = 86400000 of them.
constexpr double kMs = 1.0 / 86400000.0;

// Converts to UTF-8 so that the UTF-16 texts can be streamed into failure messages.
std::string Show(StringView s) { return StringToUtf8(s); }

// Adding the two parts is right from day 0, 30 December 1899, onwards. Before it the day number is
// negative and TDateTime counts the time away from zero, so a sum would give a wrong moment.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

// The framework started, the zone and the clock pinned: 15 June 2026, noon, in Bratislava.
class CFxDateTimeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The settings go back to their defaults before the core starts, so that start-up does not
    // pick up what an earlier test left behind.
    ResetFormatSettings();
    InitializeKxCore();
    pin_.Now(At(2026, 6, 15, 12));
  }
  void TearDown() override {
    FinalizeKxCore();
    ResetFormatSettings();
  }

  // As a member the zone is set before SetUp runs and is given back after TearDown, so it covers
  // both the start and the end of the core.
  ScopedTimeZone zone_{"Europe/Bratislava"};
  TClockPin pin_;
};

TEST_F(CFxDateTimeTest, DefaultFormatsAndMasks) {
  EXPECT_EQ(CFxDateTime::DefDateFormat(), u"DD.MM.YYYY");
  EXPECT_EQ(CFxDateTime::DefDateMask(u'_'), u"!99/99/9999;1;_");
  EXPECT_EQ(CFxDateTime::ToStr(At(2024, 3, 15, 10, 20, 30)), u"15.3.2024 10:20:30");
  // ToStr writes the time even at midnight, while DateTimeToStr below leaves it out.
  EXPECT_EQ(CFxDateTime::ToStr(At(2024, 3, 15)), u"15.3.2024 0:00:00");
  EXPECT_EQ(CFxDateTime::DateTimeToStr(At(2024, 3, 15)), u"15.3.2024");
  // The slash stands for the date separator of the settings, which is why dots come out; nn means
  // minutes, since mm is taken by the month.
  EXPECT_EQ(CFxDateTime::FormatDateTime(u"dd/mm/yyyy hh:nn", At(2024, 3, 5, 7, 8)), u"05.03.2024 07:08");
  EXPECT_DOUBLE_EQ(CFxDateTime::StrToDateTime(u"15.3.2024 10:20:30"), At(2024, 3, 15, 10, 20, 30));
  EXPECT_EQ(CFxDateTime::StrToDateTimeDef(u"nope", 3), 3);
}

TEST_F(CFxDateTimeTest, ValidDate) {
  // The range runs from 1 January of year 1, day -693593, to the end of 31 December 9999, so a
  // time on the last day still counts. NaN has its own row because it compares false with
  // everything and would slip through a test for being out of range.
  const std::pair<TDateTime, bool> cases[] = {
      {0, true},
      {-693593, true},
      {2958465.99, true},
      {2958466, false},
      {-693594, false},
      {1e300, false},
      {std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const auto& [value, valid] : cases) EXPECT_EQ(CFxDateTime::ValidDate(value), valid) << value;
}

TEST_F(CFxDateTimeTest, ReadingAgainstADateFormat) {
  struct Case {
    StringView format, text;
    TDateTime expected;
  };
  // At fixed positions the separator character itself is not compared, so 03-15-2024 passes
  // against a format with slashes, and month names ignore case. An empty text is a success with
  // the value 0.
  const Case cases[] = {
      // fixed positions; blanks inside a field are skipped
      {u"dd/MM/yyyy", u"15.03.2024", At(2024, 3, 15)},
      {u"dd/MM/yyyy", u" 5. 3.2024", At(2024, 3, 5)},
      {u"MM/dd/yyyy", u"03-15-2024", At(2024, 3, 15)},
      {u"dd/MM/yy", u"15.03.66", At(1966, 3, 15)},  // 2026 - 60 is the first year of the window
      {u"dd/MM/yy", u"15.03.65", At(2065, 3, 15)},
      {u"dd/MMM/yyyy", u"15.mar.2024", At(2024, 3, 15)},  // a month by the start of its long name
      {u"dd/MMM/yyyy", u"15.FEB.2024", At(2024, 2, 15)},
      {u"dd/MM/yyyy", u"5", At(2026, 6, 5)},  // what the text does not reach is this month and year
      // free reading in the format's order with the settings' separator
      {u"dd/MM/yyyy", u"5.3.24", At(2024, 3, 5)},
      {u"dd/MM/yyyy", u"5.3", At(2026, 3, 5)},
      {u"dd/MM/yyyy", u"1.1.66", At(1966, 1, 1)},
      {u"dd/MM/yyyy", u"1.1.65", At(2065, 1, 1)},
      {u"dd/MM/yyyy", u"15.03.2024  ", At(2024, 3, 15)},
      {u"M/d/yyyy", u"3.15.2024", At(2024, 3, 15)},
      {u"yyyy/MM/dd", u"2024.3.5", At(2024, 3, 5)},
      {u"dd/MM/yyyy", u"", 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that the row expecting 0 cannot pass with the variable left untouched.
    TDateTime value = -1;
    EXPECT_TRUE(CFxDateTime::TryStrToDateFmt(c.format, c.text, value)) << Show(c.format) << " " << Show(c.text);
    EXPECT_DOUBLE_EQ(value, c.expected) << Show(c.format) << " " << Show(c.text);
  }
  // The first four fail for different reasons: January has no 32nd day, 2025 no 29 February, the
  // third text ends in a separator, and the fourth has a time behind the date.
  const StringView bad[] = {u"32.1.2024", u"29.2.2025", u"15.3.", u"15.03.2024 10:20", u"a.b.c", u"15.ja.2024x"};
  for (StringView text : bad) {
    TDateTime value = -1;
    EXPECT_FALSE(CFxDateTime::TryStrToDateFmt(u"dd/MM/yyyy", text, value)) << Show(text);
    // The default is cut to its date as well, so 45000.75 comes back as 45000.
    EXPECT_EQ(CFxDateTime::StrToDateFmtDef(u"dd/MM/yyyy", text, 45000.75), 45000) << Show(text);
  }
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDateTime::StrToDateFmt(u"dd/MM/yyyy", u"32.1.2024"); }),
            u"'32.1.2024' is not a valid date and time");
  EXPECT_DOUBLE_EQ(CFxDateTime::StrToDateFmt(u"15.3.2024"), At(2024, 3, 15));  // the short date format
}

// Moments drawn at random and converted independently (Python's zoneinfo, Europe/Bratislava).
TEST_F(CFxDateTimeTest, IsoAndJsonTextsOfReferenceMoments) {
  struct Case {
    StringView iso, json;
    // Year, month, day, hour, minute, second and millisecond in local time, in the order in which
    // At takes them.
    std::array<int, 7> local;
  };
  // The rows mix winter moments, one hour ahead of UTC, with summer ones, two hours ahead. August
  // 1967 is just one hour ahead because summer time was not in use then, and moments before 1970
  // have negative millisecond counts.
  const Case cases[] = {
      {u"2075-12-16T03:31:40.609Z", u"/Date(3343692700609)/", {2075, 12, 16, 4, 31, 40, 609}},
      {u"2002-11-20T18:48:29.490Z", u"/Date(1037818109490)/", {2002, 11, 20, 19, 48, 29, 490}},
      {u"2082-08-19T05:59:37.154Z", u"/Date(3554344777154)/", {2082, 8, 19, 7, 59, 37, 154}},
      {u"2001-12-18T00:45:49.523Z", u"/Date(1008636349523)/", {2001, 12, 18, 1, 45, 49, 523}},
      {u"2074-05-29T20:46:05.715Z", u"/Date(3294852365715)/", {2074, 5, 29, 22, 46, 5, 715}},
      {u"1989-07-06T01:26:54.337Z", u"/Date(615691614337)/", {1989, 7, 6, 3, 26, 54, 337}},
      {u"2060-07-05T20:29:25.684Z", u"/Date(2856284965684)/", {2060, 7, 5, 22, 29, 25, 684}},
      {u"2076-04-18T09:04:46.520Z", u"/Date(3354426286520)/", {2076, 4, 18, 11, 4, 46, 520}},
      {u"1967-08-18T21:22:41.462Z", u"/Date(-74831838538)/", {1967, 8, 18, 22, 22, 41, 462}},
      {u"1959-12-11T19:26:22.675Z", u"/Date(-317363617325)/", {1959, 12, 11, 20, 26, 22, 675}},
  };
  for (const Case& c : cases) {
    const auto& l = c.local;
    const TDateTime local = At(l[0], l[1], l[2], l[3], l[4], l[5], l[6]);
    EXPECT_NEAR(CFxDateTime::ISO8601ToDateTime(c.iso), local, kMs / 2) << Show(c.iso);
    // Reading may be off by a rounding error of the double, but writing rounds to whole
    // milliseconds, so the text must match exactly.
    EXPECT_EQ(CFxDateTime::DateTimeToISO8601(local), c.iso);
    EXPECT_NEAR(CFxDateTime::JsonDateToDateTime(c.json), local, kMs / 2) << Show(c.json);
    EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(local), c.json);
  }
}

TEST_F(CFxDateTimeTest, IsoInputForms) {
  struct Case {
    StringView text;
    TDateTime expected;
  };
  // With an offset the text is first taken to UTC and then to local time: 10:20:30+02:00 is
  // 08:20:30 UTC and 09:20:30 in winter, and 10:20:30-0130 is 11:50:30 UTC and 12:50:30. Texts
  // without a zone are not shifted.
  const Case cases[] = {
      {u"2024-03-15", At(2024, 3, 15)},                                 // date only: as it stands
      {u"20240315T102030", At(2024, 3, 15, 10, 20, 30)},                // basic, no zone
      {u"2024-03-15T10:20:30.123Z", At(2024, 3, 15, 11, 20, 30, 123)},  // UTC to local (CET)
      {u"20240315T102030Z", At(2024, 3, 15, 11, 20, 30)},
      {u"2024-07-15T10:20:30Z", At(2024, 7, 15, 12, 20, 30)},      // summer time
      {u"2024-03-15T10:20:30+02:00", At(2024, 3, 15, 9, 20, 30)},  // two hours off first
      {u"2024-03-15T10:20:30-0130", At(2024, 3, 15, 12, 50, 30)},
      {u"2024-03-15T10:20:30.5Z", At(2024, 3, 15, 11, 20, 30, 500)},  // a fraction, not 5 ms
      {u"2024-03-15T10:20Z", At(2024, 3, 15, 11, 20)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CFxDateTime::ISO8601ToDateTime(c.text), c.expected, kMs / 2) << Show(c.text);
    EXPECT_TRUE(CFxDateTime::IsISO8601DateTime(c.text)) << Show(c.text);
  }
  // The three errors arise at different stages: a field that is no number, a day the month does
  // not have, and an hour beyond the day.
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDateTime::ISO8601ToDateTime(u"2024-xx-15"); }),
            u"'xx' is not a valid integer value");
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDateTime::ISO8601ToDateTime(u"2024-02-30"); }),
            u"Invalid argument to date encode");
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDateTime::ISO8601ToDateTime(u"2024-03-15T25:00:00"); }),
            u"Invalid argument to time encode");
  // The check answers false instead of raising, for a missing digit, a character in front, a
  // thirteenth month and letters in the time.
  for (StringView text : {u"2024031", u"x2024-03-15", u"2024-13-15", u"2024-03-15Tab:00"}) {
    EXPECT_FALSE(CFxDateTime::IsISO8601DateTime(text)) << Show(text);
  }
}

TEST_F(CFxDateTimeTest, IsoAndJsonEdges) {
  // 25569 is the day number of 1 January 1970, where JSON dates start counting; local time is then
  // one hour ahead.
  const TDateTime epochLocal = CFxDateTime::DateTimeUTC2Local(25569);
  EXPECT_EQ(epochLocal, At(1970, 1, 1, 1));
  EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(epochLocal), u"/Date(0)/");
  EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(epochLocal + kMs * 0.3), u"/Date(0)/");  // whole milliseconds
  EXPECT_EQ(CFxDateTime::DateTimeToJsonDate(epochLocal + kMs * 0.7), u"/Date(1)/");
  EXPECT_EQ(CFxDateTime::JsonDateToDateTime(u"  /Date(0)/ "), epochLocal);
  // A text without the complete frame gives 0, whereas a framed text that holds no number raises
  // an error, as the next check shows.
  for (StringView text : {u"x", u"", u"/Date(0)", u"Date(0)/"}) EXPECT_EQ(CFxDateTime::JsonDateToDateTime(text), 0);
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDateTime::JsonDateToDateTime(u"/Date(abc)/"); }),
            u"'abc' is not a valid floating point value");
  // ':' and '.' are ISO 8601's, whatever the settings say
  FormatSettings().TimeSeparator = u'.';
  // Carries the changed separator over to the framework's settings, so the ISO text below is
  // written while the dot is in force.
  KRLFormatSettings::CorrectFormatSettings();
  EXPECT_EQ(CFxDateTime::DateTimeToISO8601(At(2024, 3, 15, 11, 20, 30, 123)), u"2024-03-15T10:20:30.123Z");
  // date 0 is no moment and is never shifted
  EXPECT_EQ(CFxDateTime::DateTimeLocal2UTC(0), 0);
  EXPECT_EQ(CFxDateTime::DateTimeUTC2Local(0), 0);
  EXPECT_NEAR(CFxDateTime::DateTimeLocal2UTC(At(2024, 7, 1, 14)), At(2024, 7, 1, 12), kMs / 2);
}

TEST_F(CFxDateTimeTest, Durations) {
  struct Case {
    double seconds;
    int precision;
    bool doubleDigitHour;
    StringView expected;
  };
  // 3725.5 seconds are 1 hour, 2 minutes and 5.5 seconds. Without decimals 5.5 becomes 6, but 4.5
  // becomes 4. The precision is held between 0 and 4, so -3 acts as 0 and 9 as 4, and hours run
  // past 24, as in 30:00:01,25.
  const Case cases[] = {
      {3725.5, 1, true, u"01:02:05,5"},      {3725.5, 0, false, u"1:02:06"},  // halves to even
      {3724.5, 0, false, u"1:02:04"},        {-61, 0, false, u"-0:01:01"},
      {-61, 0, true, u"-0:01:01"},     // the sign does not carry the two-digit hour
      {5.96, 1, false, u"0:00:06,0"},  // the rounded fraction carries into the seconds
      {59.99999, 4, true, u"00:01:00,0000"}, {108001.25, 2, true, u"30:00:01,25"},
      {1.23456, 9, false, u"0:00:01,2346"},  // at most four decimals
      {7.9, -3, false, u"0:00:08"},          {0, 2, false, u"0:00:00,00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFxDateTime::FormatDurationInS(c.seconds, c.precision, c.doubleDigitHour), c.expected)
        << c.seconds << " " << c.precision;
  }
  EXPECT_EQ(CFxDateTime::FormatDurationInDateTime(1.5 / 24, 0), u"1:30:00");
  EXPECT_EQ(CFxDateTime::FormatDurationInDateTime(1 + 0.5 / 86400, 1), u"24:00:00,5");
}

TEST_F(CFxDateTimeTest, MonthArithmetic) {
  struct Case {
    TDateTime from;
    int months;
    TDateTime templateDate, expected;
  };
  // The template brings back a day lost in a short month: 28 February plus one month with a
  // template of the 31st gives 31 March. An earlier template day does not pull the date back, so
  // 15 March with the 10th gives 15 April.
  const Case cases[] = {
      {At(2025, 2, 28), 1, At(2025, 1, 31), At(2025, 3, 31)},
      {At(2025, 2, 28), 2, At(2025, 1, 31), At(2025, 4, 30)},  // the template's day is beyond April
      {At(2024, 1, 31), 1, At(2024, 1, 31), At(2024, 2, 29)},
      {At(2025, 2, 28, 6), 1, At(2025, 1, 31, 23), At(2025, 3, 31, 6)},  // the time of day stays
      {At(2024, 3, 15), 1, At(2024, 1, 10), At(2024, 4, 15)},
      {At(2024, 3, 31), -1, At(2024, 1, 31), At(2024, 2, 29)},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(CFxDateTime::IncMonthWithCorrectLastDay(c.from, c.months, c.templateDate), c.expected)
        << c.from << " " << c.months;
  }
  // Without a template the day is just cut to the length of the month, 31 to 29 in February 2024.
  EXPECT_DOUBLE_EQ(CFxDateTime::IncMonth(At(2024, 1, 31), 1), At(2024, 2, 29));

  struct Next {
    TDateTime start;
    int months;
    TDateTime actual, expected;
  };
  // The start moves on in steps of the given months until it is later than the actual date,
  // keeping the start's own day: from 31 January, 29 February is not past 15 March, and the next
  // step gives 31 March, not the 29th.
  const Next next[] = {
      {At(2024, 1, 31), 1, At(2024, 3, 15), At(2024, 3, 31)},
      {At(2024, 1, 31), 1, At(2024, 3, 31), At(2024, 4, 30)},  // later, not equal
      {At(2024, 1, 31), 3, At(2024, 3, 15), At(2024, 4, 30)},
      {At(2024, 5, 1), 1, At(2024, 3, 15), At(2024, 5, 1)},  // already later
      {At(2026, 1, 10), 1, 0, At(2026, 7, 10)},              // 0: now (pinned 15 June 2026)
  };
  for (const Next& n : next) {
    EXPECT_DOUBLE_EQ(CFxDateTime::FindNextDate(n.start, n.months, n.actual), n.expected) << n.start << " " << n.actual;
  }
  // A step of zero or less would never get past the actual date, so it is refused.
  for (int months : {0, -1}) {
    EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>(
                  [&] { CFxDateTime::FindNextDate(At(2024, 1, 31), months, At(2024, 3, 15)); }),
              u"Argument out of range");
  }
}

// The thread's copy is taken once: a later correction of the thread's settings reaches the fresh
// settings (separator) but not the copy (date order), until the thread's finalizers release it.
TEST_F(CFxDateTimeTest, EachThreadKeepsTheCopyItTookFirst) {
  // The settings and the copy belong to a thread, so the change is made in a separate one and the
  // test's own thread can show at the end that it was not affected.
  std::thread([] {
    EXPECT_EQ(CFxDateTime::DefDateMask(u' '), u"!99/99/9999;1; ");
    FormatSettings().ShortDateFormat = u"yyyy-MM-dd";
    KRLFormatSettings::CorrectFormatSettings();
    EXPECT_EQ(CFxDateTime::DefDateMask(u' '), u"!99/99/9999;1; ");
    // Both sources meet in one result: the dash comes from the corrected settings, the day-first
    // order from the copy taken by the first call.
    EXPECT_EQ(CFxDateTime::DefDateFormat(), u"DD-MM-YYYY");
    CallFinalizeProcs();
    KRLFormatSettings::CorrectFormatSettings();
    EXPECT_EQ(CFxDateTime::DefDateMask(u' '), u"!9999/99/99;1; ");
    EXPECT_EQ(CFxDateTime::DefDateFormat(), u"YYYY-MM-DD");
    // Releases the copy taken since the previous call, before the thread ends.
    CallFinalizeProcs();
  }).join();
  EXPECT_EQ(CFxDateTime::DefDateFormat(), u"DD.MM.YYYY");  // this thread never saw the change
}

TEST_F(CFxDateTimeTest, VariantDatesConvertToAndFromText) {
  const Variant date = Variant::FromDate(At(2024, 3, 15, 10, 20, 30));
  EXPECT_EQ(VarToStr(date), u"15.3.2024 10:20:30");
  EXPECT_DOUBLE_EQ(VarToDateTime(Variant(u"15.3.2024 10:20:30")), At(2024, 3, 15, 10, 20, 30));
  EXPECT_THROW(VarToDateTime(Variant(u"not a date")), EVariantTypeCastError);
  FinalizeKxCore();
  EXPECT_THROW(VarToStr(date), EVariantTypeCastError);  // no date text without the framework
  // TearDown finalises the core again, so it is started once more here to keep the calls paired.
  InitializeKxCore();
}

}  // namespace date_time_test
}  // namespace kx
