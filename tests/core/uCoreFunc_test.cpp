/*
 * Checks helpers for text, paths, identifiers, rounding, dates and intervals, mostly by running
 * tables of inputs and expected results through one function. Cases that depend on format
 * settings, on the started framework or on the current year use a fixture that resets the settings
 * and pins the clock. The others are plain tests and must not rely on that state. Several helpers
 * exist both as free functions and as class members, and where the two differ, the cases hold the
 * difference in place.
 */
#include "core/uCoreFunc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "core/KxCoreStartup.h"
#include "fakes/ExceptionText.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace core_func_test {

// Failure messages are byte streams, so UTF-16 text is converted to UTF-8 before it is printed.
std::string Show(StringView s) { return StringToUtf8(s); }

TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// The framework started, its settings fresh and today pinned to 15 June 2026.
class CoreFuncTest : public testing::Test {
 protected:
  void SetUp() override {
    // The settings are reset before the start and again after the shutdown, so no test inherits
    // formats from another.
    ResetFormatSettings();
    InitializeKxCore();
    // Half a day is added, so the pinned moment is noon.
    pin_.Now(Day(2026, 6, 15) + 0.5);
  }
  void TearDown() override {
    FinalizeKxCore();
    ResetFormatSettings();
  }
  TClockPin pin_;
};

TEST(CoreFuncTexts, JoiningWithSeparators) {
  struct Case {
    StringView text, add, separator;
    // When set, a blank follows the separator.
    bool blank;
    StringView expected;
  };
  // The separator is written only between two non-empty texts; if either is empty, the other comes
  // back alone.
  const Case cases[] = {
      {u"a", u"b", u",", true, u"a, b"},   {u"", u"b", u",", true, u"b"}, {u"a", u"", u",", true, u"a"},
      {u"a", u"b", u"; ", false, u"a; b"}, {u"", u"", u",", true, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(AddWithSeparator(c.text, c.add, c.separator, c.blank), c.expected);
  EXPECT_EQ(AddWithComma(u"a", u"b"), u"a, b");

  String to = u"a";
  // Both calls change their argument and also return the result, so the second one builds on a|b.
  EXPECT_EQ(CFxString::Append(to, u"b", u"|"), u"a|b");
  EXPECT_EQ(CFxString::Prepend(to, u"c", u"|"), u"c|a|b");
  EXPECT_EQ(to, u"c|a|b");
  String lines;
  // Nothing precedes the first line, so no line break is added.
  CFxString::AppendLines(lines, u"1");
  CFxString::AppendLines(lines, u"2");
  CFxString::PrependLines(lines, u"0");
  EXPECT_EQ(lines, u"0\r\n1\r\n2");
}

TEST(CoreFuncTexts, PartsOfTexts) {
  EXPECT_EQ(LeftStr(u"abc", 2), u"ab");
  // A length beyond the text gives the whole text, and zero or less gives an empty one.
  EXPECT_EQ(LeftStr(u"abc", 5), u"abc");
  EXPECT_EQ(LeftStr(u"abc", 0), u"");
  EXPECT_EQ(RightStr(u"abc", 2), u"bc");
  EXPECT_EQ(RightStr(u"abc", 5), u"abc");
  EXPECT_EQ(RightStr(u"abc", -1), u"");
  // Characters of AFrom map by position; those past the end of ATo are dropped.
  EXPECT_EQ(TranslateChars(u"a-b_c.d", u"-_.", u"+ "), u"a+b cd");

  // Each excluded character is replaced by the whole replacement text, which may be longer or
  // empty.
  EXPECT_EQ(CFxString::ExcludeChars(u"a;b,c", u";,", u"<>"), u"a<>b<>c");
  EXPECT_EQ(CFxString::ExcludeChars(u"a;b", u";", u""), u"ab");
  // The second argument is a set of characters; the cut comes at the first one found, here the
  // equals sign.
  EXPECT_EQ(CFxString::GetBefore(u"name=value;x", u";="), u"name");
  EXPECT_EQ(CFxString::GetBefore(u"name", u";="), u"name");
  // Searches for the last occurrence and counts from 1, so 0 is free to mean not found.
  EXPECT_EQ(CFxString::PosRight(u"ab", u"abxab"), 4);
  EXPECT_EQ(CFxString::PosRight(u"ab", u"xyz"), 0);
  EXPECT_EQ(CFxString::PosRight(u"", u"xyz"), 0);
  // CR LF, a lone CR and a lone LF each end a line. The output uses CR LF throughout and ends with
  // one too.
  EXPECT_EQ(CFxString::IndentLines(u"a\r\nb\rc\nd", u"  "), u"  a\r\n  b\r\n  c\r\n  d\r\n");
  EXPECT_EQ(CFxString::IndentLines(u"", u"  "), u"");
  EXPECT_EQ(CFxString::Upper(u"čaj"), u"ČAJ");
  EXPECT_EQ(CFxString::Lower(u"ČAJ"), u"čaj");
  // Case is ignored but accents still count.
  EXPECT_TRUE(CFxString::AnsiSame(u"Čaj", u"čAJ"));
  EXPECT_FALSE(CFxString::AnsiSame(u"čaj", u"caj"));
}

TEST(CoreFuncTexts, NextDelimitedWalksThroughTheText) {
  const StringView text = u" a ; b;;c ";
  // Positions count from 1. Each call returns the trimmed piece and moves the position past the
  // delimiter, so the next call can go on from there.
  int pos = 1;
  EXPECT_EQ(NextDelimited(text, u";", pos), u"a");
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(NextDelimited(text, u";", pos), u"b");
  // Two delimiters in a row yield an empty piece, so an empty result does not mean the end.
  EXPECT_EQ(NextDelimited(text, u";", pos), u"");
  EXPECT_EQ(NextDelimited(text, u";", pos), u"c");
  // The text has 10 characters; the end acts as a delimiter at 11, which leaves the position at
  // 12.
  EXPECT_EQ(pos, static_cast<int>(text.size()) + 2);
  pos = 1;
  EXPECT_EQ(NextDelimited(u"x<>y", u"<>", pos), u"x");
  // The delimiter is a whole text here: both of its characters at 2 and 3 are skipped.
  EXPECT_EQ(pos, 4);
}

TEST(CoreFuncTexts, PathsUseThePlatformDelimiter) {
  struct Case {
    String (*operation)(StringView);
    StringView input, expected;
  };
  // Including adds a delimiter only if none is there, and excluding removes just one. TrimPath
  // leaves a blank text empty, where IncludeBackslash turns an empty one into the root path.
  const Case cases[] = {
      {IncludeBackslash, u"", u"/"},
      {IncludeBackslash, u"/out", u"/out/"},
      {IncludeBackslash, u"/out/", u"/out/"},
      {IncludeBackslash2, u"out", u"out/"},
      {ExcludeBackslash, u"/out/", u"/out"},
      {ExcludeBackslash, u"/out//", u"/out/"},
      {ExcludeBackslash, u"", u""},
      {TrimPath, u"  \t", u""},
      {TrimPath, u" /x ", u"/x/"},
      {TrimPath, u"/x/", u"/x/"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.operation(c.input), c.expected) << Show(c.input);

  EXPECT_EQ(JoinPath({u"/a/", u"", u"b"}), u"/a/b");
  // Empty and blank parts are skipped, and a delimiter already present at a joint is not doubled.
  EXPECT_EQ(JoinPath({u"", u" ", u"/a", u"b/", u"c.xml"}), u"/a/b/c.xml");
  EXPECT_EQ(JoinPath({u" a", u"b "}), u" a/b ");  // parts are not trimmed
  EXPECT_EQ(JoinPath({}), u"");

  String name;
  // The call also creates the file, which is why it is removed below.
  ASSERT_TRUE(CreateTempFileName(name));
  EXPECT_TRUE(std::filesystem::is_regular_file(StringToUtf8(name))) << Show(name);
  std::filesystem::remove(StringToUtf8(name));
}

TEST(CoreFuncTexts, XmlBannedCharactersAreRemoved) {
  String banned;
  for (char16_t c = 0; c < 0x20; ++c)
    if (c != u'\n' && c != u'\r') banned += c;
  banned += u"\u0081\u0083\u0088\u0090\u0098";
  // The 32 control characters without CR and LF make 30, and five more code points make 35. The
  // tab is among the removed ones.
  ASSERT_EQ(banned.size(), 35u);
  EXPECT_EQ(CFxString::RemoveXmlBannedChars(u"a" + banned + u"b"), u"ab");
  // Line breaks, neighbours of the banned code points and other text stay.
  const StringView kept = u"\r\n \u0080\u0082\u0089\u0099žß";
  EXPECT_EQ(CFxString::RemoveXmlBannedChars(kept), kept);
}

TEST(CoreFuncTexts, TokensAndWordSearch) {
  TStringList list;
  list.Add(u"old");
  // False keeps the lines already in the list; without that argument the list is cleared first.
  // Either delimiter splits, and empty tokens are dropped.
  CFxString::TokensToList(u";a;;b c;", u"; ", &list, false);
  EXPECT_EQ(list.GetCommaText(), u"old,a,b,c");
  CFxString::TokensToList(u"x", u";", &list);
  EXPECT_EQ(list.GetCommaText(), u"x");
  // Only the start of the message is compared, so the rest of it may change freely.
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { CFxString::TokensToList(u"x", u";", nullptr); }).substr(0, 42),
            u"Assertion failure (base/lib/Core/uCoreFunc");

  struct Case {
    StringView searching, searched;
    bool expected;
  };
  // Every token must occur somewhere in the text, in any order, even as part of a word, with case
  // and accents ignored. Without tokens there is nothing to miss, so the answer is true.
  const Case cases[] = {
      {u"cesky jazyk", u"Český Jazyk a literatúra", true},
      {u"JAZ čes", u"cesky jazyk", true},
      {u"český anglický", u"Český jazyk", false},
      {u"  ", u"", true},
      {u"", u"x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFxString::AnsiSearchTokensInText(c.searching, c.searched), c.expected) << Show(c.searching);
}

TEST(CoreFuncOIDs, EmptyAndSystemIdentifiers) {
  struct Case {
    StringView text;
    bool empty, system;
  };
  // The two answers are independent: 000000001, with nine characters, is both empty and system,
  // 1234567 is only empty, and ten digits that are not zeros are only system.
  const Case cases[] = {
      {u"0000000000", true, true},   {u"00000001AB", false, false}, {u"000000001", true, true},
      {u"          ", true, false},  {u"1234567089", false, true},  {u"~234567089", false, false},
      {u"#234567089", false, false}, {u"1234567", true, false},     {u"", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsEmptyOID(c.text), c.empty) << Show(c.text);
    EXPECT_EQ(IsSystemOID(c.text), c.system) << Show(c.text);
  }
}

TEST(CoreFuncOIDs, NumbersAndIdentifiers) {
  struct Case {
    std::int64_t value;
    StringView suffix, oid;
  };
  // Digits are base 36. With an ordinary suffix the lowest digit comes first, so 35 gives Z at the
  // front and 36 cubed puts a 1 in fourth place. With a doubled ~ or # the marker is written once
  // in front and the digits follow with the highest first.
  const Case cases[] = {
      {37, u"AB", u"11000000AB"},
      {0, u"AB", u"00000000AB"},
      {35, u"", u"Z000000000"},
      {37, u"~~", u"~000000011"},
      {37, u"##", u"#000000011"},
      {36 * 36 * 36, u"XY", u"00010000XY"},
      {2821109907455, u"~~", u"~0ZZZZZZZZ"},
      {1295, u"S", u"ZZ0000000S"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntToOID(c.value, c.suffix), c.oid);
    // Reading back ignores the suffix and must give the same number.
    EXPECT_EQ(OIDToInt(c.oid), c.value) << Show(c.oid);
  }
  // Negative values have no digits.
  EXPECT_EQ(IntToOID(-5, u"AB"), u"00000000AB");
  // Digits that do not fit beside the suffix are an error, never cut away to another identifier.
  const Case tooLong[] = {
      {2821109907456, u"AB", {}},          // nine digits, room for eight
      {101559956668416, u"~~", {}},        // ten digits, room for nine
      {101559956668416, u"##", {}},
      {36, u"ABCDEFGHI", {}},              // two digits, room for one
      {5, u"ABCDEFGHIJK", {}},             // a suffix longer than the identifier leaves no room
      {INT64_MAX, u"", {}},
  };
  // The limits are powers of 36: its eighth power, 2821109907456, is the first value with nine
  // digits, and its ninth, 101559956668416, the first with ten.
  for (const Case& c : tooLong)
    EXPECT_THROW(IntToOID(c.value, c.suffix), ERangeError) << c.value << " " << Show(c.suffix);
  // One below each limit still fits and fills the room with Z.
  EXPECT_EQ(IntToOID(2821109907455, u"AB"), u"ZZZZZZZZAB");
  EXPECT_EQ(IntToOID(101559956668415, u"~~"), u"~ZZZZZZZZZ");
  EXPECT_EQ(IntToOID(35, u"ABCDEFGHI"), u"ZABCDEFGHI");
  // Characters outside the alphabet, lower-case letters too, count as -1.
  EXPECT_EQ(OIDToInt(u"a0000000"), -1);
  // The bad character stands in the lowest place, where -1 has a weight of 1, so the sum is -1.
  EXPECT_EQ(OIDToInt(u"~00000000a"), -1);

  // The markers are accepted only as a doubled pair; one inside another suffix, or a single one,
  // fails the assertion.
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { IntToOID(1, u"A~"); }).substr(0, 19), u"Site constraints ~ ");
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { IntToOID(1, u"#"); }).substr(0, 19), u"Site constraints # ");
  // A text too short for its digits is rejected instead of read past its end.
  for (StringView shortText : {u"", u"1234567", u"~12345678"})
    EXPECT_NE(MessageOf<EAssertionFailed>([&] { OIDToInt(shortText); }), u"<no exception>") << Show(shortText);
}

TEST_F(CoreFuncTest, NumbersAndBooleans) {
  struct Case {
    StringView text;
    double expected;
  };
  // Dot and comma both work as the decimal separator. Text that is not entirely a number gives 0
  // without raising.
  const Case cases[] = {{u"1.5", 1.5}, {u"1,5", 1.5}, {u"-2.25", -2.25}, {u"", 0},
                        {u"  ", 0},    {u"abc", 0},   {u"1.5x", 0}};
  for (const Case& c : cases) EXPECT_EQ(StrToFloatDot(c.text), c.expected) << Show(c.text);
  EXPECT_EQ(FloatToStrDot(1234.5), u"1234.5");

  // Area 0 rounds to two decimals, 1 to three, 2 to four and the other values tried to five. The
  // nearest double to 1.005 lies slightly below it, so rounding the exact binary value would give
  // 1.00.
  EXPECT_DOUBLE_EQ(RoundByArea(1.005, 0), 1.01);
  EXPECT_DOUBLE_EQ(RoundByArea(1.0004, 1), 1.0);
  EXPECT_DOUBLE_EQ(RoundByArea(1.00005, 2), 1.0001);
  EXPECT_DOUBLE_EQ(RoundByArea(1.000005, 9), 1.00001);
  EXPECT_DOUBLE_EQ(RoundByArea(1.000005, -1), 1.00001);
  EXPECT_DOUBLE_EQ(RoundBySpec(1.23456, TKxRoundSpec::Make(ctNone, 1, -2)), 1.23456);
  // The step is the mantissa times a power of ten: 5 with exponent -2 is 0.05, so 1.21 goes up to
  // 1.25. Below, 1 with exponent 2 gives steps of 100.
  EXPECT_DOUBLE_EQ(RoundBySpec(1.21, TKxRoundSpec::Make(ctUp, 5, -2)), 1.25);
  EXPECT_DOUBLE_EQ(RoundBySpec(1234, TKxRoundSpec::Make(ctDown, 1, 2)), 1200);
  EXPECT_DOUBLE_EQ(RoundSpecFactor(25, -2), 0.25);
  EXPECT_DOUBLE_EQ(RoundSpecFactor(-3, 1), -30);
  const TKxRoundSpec spec = TKxRoundSpec::Make(ctArithmeticSK, -300, -7);
  // The parts are packed from the top: exponent -7 as 0xF9, mantissa -300 as 0xFED4 and the kind
  // as 0x04. Both numbers are negative, so reading them back also checks the sign extension.
  EXPECT_EQ(spec.Value, 0xF9FED404u);
  EXPECT_EQ(spec.Kind(), ctArithmeticSK);
  EXPECT_EQ(spec.Mantissa(), -300);
  EXPECT_EQ(spec.Exponent(), -7);

  EXPECT_EQ(BoolToText(true), u"True");
  EXPECT_EQ(BoolToText(false), u"False");
  EXPECT_TRUE(TextToBool(u"tRUE"));
  // The letter form belongs to ANToBool; here only the word True counts.
  EXPECT_FALSE(TextToBool(u"A"));
  EXPECT_EQ(BoolToAN(true), u"A");
  EXPECT_TRUE(ANToBool(u"a"));
  std::int32_t a = 1, b = 2;
  SwapInt(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(MinInteger(-3, 2), -3);
  EXPECT_EQ(MaxInteger(-3, 2), 2);
  EXPECT_EQ(IfThenStr(false, u"a", u"b"), u"b");
}

TEST_F(CoreFuncTest, TwoDigitYearsFallNearToday) {
  struct Case {
    int nowYear, year, expected;
  };
  // A year below 100 lands at most 50 years ahead of today. In 2026 that makes 76 into 2076, while
  // 77 would be 51 years ahead and becomes 1977. From 100 on the year is taken as written.
  const Case cases[] = {
      {2026, 26, 2026}, {2026, 76, 2076}, {2026, 77, 1977}, {2026, 0, 2000},  {2026, 99, 1999},
      {2026, 100, 100}, {2099, 1, 2101},  {2050, 0, 2100},  {2049, 99, 2099}, {2001, 50, 2050},
  };
  for (const Case& c : cases) {
    pin_.Now(Day(c.nowYear, 3, 1));
    EXPECT_EQ(YearOfDate(CFxDate::EncodeDate(c.year, 1, 1)), c.expected) << c.nowYear << " " << c.year;
  }
  // With today in 2026 the year 26 becomes 2026, which has no 29 February.
  EXPECT_EQ(MessageOf<EConvertError>([] { EncodeDateSmart(26, 2, 29); }), u"Invalid argument to date encode");
}

TEST_F(CoreFuncTest, DatePartsAndMonths) {
  // The time of 18:00 must not leak into the month, quarter and half-year bounds below.
  const TDateTime d = Day(2024, 5, 17) + 0.75;
  EXPECT_EQ(YearOfDate(d), 2024);
  EXPECT_EQ(MonthOfDate(d), 5);
  EXPECT_EQ(DayOfDate(d), 17);
  EXPECT_EQ(DecodeDatePart(d, 3), 0);
  EXPECT_EQ(CFxDate::StartOfMonth(d), Day(2024, 5, 1));
  EXPECT_EQ(CFxDate::EndOfMonth(2024, 2), Day(2024, 2, 29));
  EXPECT_EQ(CFxDate::EndOfMonth(Day(2023, 12, 5)), Day(2023, 12, 31));
  EXPECT_EQ(CFxDate::StartOfQuarter(d), Day(2024, 4, 1));
  EXPECT_EQ(CFxDate::EndOfQuarter(d), Day(2024, 6, 30));
  EXPECT_EQ(CFxDate::StartOfHalfYear(Day(2024, 7, 1)), Day(2024, 7, 1));
  EXPECT_EQ(CFxDate::EndOfHalfYear(d), Day(2024, 6, 30));
  // Indexed by month. The invalid months 0 and 13 both fall into quarter 4, while the half-year
  // rule puts 0 into the first half and 13 into the second.
  const std::uint16_t quarters[] = {4, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4};
  for (std::uint16_t m = 0; m < 14; ++m) {
    EXPECT_EQ(CFxDate::QuarterForMonth(m), quarters[m]) << m;
    EXPECT_EQ(CFxDate::HalfYearForMonth(m), m > 6 ? 2 : 1) << m;
  }

  struct Months {
    TDateTime from, to;
    int expected;
  };
  // Only calendar months covered from first to last day count. Starting on 2 January, or at noon
  // on the 1st, loses January, and ending on 30 March loses March. An end before the start gives
  // 0.
  const Months months[] = {
      {Day(2024, 1, 1), Day(2024, 3, 31), 3}, {Day(2024, 1, 2), Day(2024, 3, 31), 2},
      {Day(2024, 1, 1), Day(2024, 3, 30), 2}, {Day(2024, 1, 1) + 0.5, Day(2024, 3, 31), 2},
      {Day(2024, 2, 1), Day(2024, 2, 29), 1}, {Day(2024, 5, 1), Day(2024, 4, 30), 0},
  };
  for (const Months& c : months) EXPECT_EQ(CFxDate::CountOfCalendarMonths(c.from, c.to), c.expected);
  // Months are compared, not distances: one day across the new year is enough.
  EXPECT_TRUE(CFxDate::DateIsInPreviousMonths(Day(2023, 12, 31), Day(2024, 1, 1)));
  EXPECT_FALSE(CFxDate::DateIsInPreviousMonths(Day(2024, 1, 1), Day(2024, 1, 31)));
  EXPECT_FALSE(CFxDate::DateIsInPreviousMonths(Day(2024, 3, 1), Day(2024, 1, 31)));

  // Dates are counted in days, so one millisecond is this fraction. Half of it counts as no
  // difference, while one and a half or two are noticed.
  const double ms = 1.0 / 86400000.0;
  EXPECT_TRUE(CFxDate::IsNullDate(0.5 * ms));
  EXPECT_FALSE(CFxDate::IsNullDate(1.5 * ms));
  EXPECT_EQ(CFxDate::CompareDateTime(1, 1 + 0.5 * ms), 0);
  EXPECT_EQ(CFxDate::CompareDateTime(1, 1 + 2 * ms), -1);
  EXPECT_EQ(CFxDate::CompareDateTime(2, 1), 1);
  EXPECT_TRUE(CFxDate::Equal(1, 1 + 0.5 * ms));
}

TEST(CoreFuncCalendar, EasterSundays) {
  // Reference dates of the Gregorian computus, well outside 1900-2099 too.
  struct Case {
    int year, month, day;
  };
  // The table holds the earliest possible date, 22 March, and the latest, 25 April. In 1954 and
  // 1981 the plain Gauss formula gives a week too late and needs its exceptions.
  const Case cases[] = {
      {1583, 4, 10}, {1700, 4, 11}, {1818, 3, 22}, {1886, 4, 25}, {1943, 4, 25}, {1954, 4, 18},
      {1981, 4, 19}, {2008, 3, 23}, {2019, 4, 21}, {2024, 3, 31}, {2025, 4, 20}, {2038, 4, 25},
      {2049, 4, 18}, {2100, 3, 28}, {2200, 4, 6},  {2285, 3, 22}, {3000, 4, 13}, {4099, 4, 19},
  };
  for (const Case& c : cases) EXPECT_EQ(CFxDate::EasterDate(c.year), Day(c.year, c.month, c.day)) << c.year;
}

TEST(CoreFuncCalendar, SlovakAndCzechHolidays) {
  using L = CFxLocalization;
  struct Case {
    TDateTime date;
    bool slovak, czech;
  };
  // Easter 2024 falls on 31 March, so Good Friday is 29 March and Easter Monday 1 April; the
  // Sunday itself is not reported.
  const Case cases[] = {
      {Day(2024, 1, 1), true, true},
      {Day(2024, 1, 6), true, false},
      {Day(2024, 3, 29), true, true},
      {Day(2024, 3, 31), false, false},
      {Day(2024, 4, 1), true, true},
      {Day(2024, 5, 1), true, true},
      {Day(2024, 5, 8), true, true},
      {Day(2024, 7, 5), true, true},
      {Day(2024, 7, 6), false, true},
      {Day(2024, 8, 29), true, false},
      {Day(2024, 9, 1), true, false},
      {Day(2024, 9, 15), true, false},
      {Day(2024, 9, 28), false, true},
      {Day(2024, 10, 28), false, true},
      {Day(2024, 11, 1), true, false},
      {Day(2024, 11, 17), true, true},
      {Day(2024, 12, 24), true, true},
      {Day(2024, 12, 25), true, true},
      {Day(2024, 12, 26), true, true},
      {Day(2024, 12, 27), false, false},
      {Day(2024, 6, 3), false, false},
      // Good Friday is Czech only from 2016 on; Easter Monday always.
      {Day(2015, 4, 3), true, false},
      {Day(2015, 4, 6), true, true},
      {Day(2016, 3, 25), true, true},
      // A time of day is never a holiday.
      {Day(2024, 1, 1) + 0.25, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFxDate::DateIsHoliday(c.date, L::lkSlovak), c.slovak) << Show(CFxDate::DateToYYYYMMDD(c.date));
    EXPECT_EQ(CFxDate::DateIsHoliday(c.date, L::lkCzech), c.czech) << Show(CFxDate::DateToYYYYMMDD(c.date));
    // This localization follows the Czech answers.
    EXPECT_EQ(CFxDate::DateIsHoliday(c.date, L::lkSwitzer), c.czech);
    // Without a localization the Slovak calendar applies.
    EXPECT_EQ(CFxDate::DateIsHoliday(c.date), c.slovak);
  }
  // Good Friday lies two days before Easter Sunday and is a Slovak holiday throughout this range.
  for (int year = 1990; year <= 2040; ++year)
    EXPECT_TRUE(CFxDate::DateIsHoliday(CFxDate::EasterDate(year) - 2, L::lkSlovak)) << year;
  // A localization without a calendar fails an assertion instead of answering false.
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { CFxDate::DateIsHoliday(1, static_cast<L::TKind>(3)); }).substr(0, 33),
            u"Unknown national localization SK ");
}

TEST(CoreFuncCalendar, WeeksStartOnMonday) {
  struct Case {
    TDateTime date;
    int dayOfWeek, week;
  };
  // Monday is day 1, and a week belongs to the year that holds its Thursday. So 1 January 2021, a
  // Friday, is still in week 53 of the year before. A time of day changes neither answer.
  const Case cases[] = {
      {Day(2021, 1, 1), 5, 53},  {Day(2021, 1, 3), 7, 53}, {Day(2021, 1, 3) + 0.75, 7, 53}, {Day(2021, 1, 4), 1, 1},
      {Day(2024, 1, 1), 1, 1},   {Day(2024, 1, 7), 7, 1},  {Day(2024, 1, 8), 1, 2},         {Day(2026, 1, 1), 4, 1},
      {Day(2026, 6, 15), 1, 25}, {Day(2027, 1, 3), 7, 53}, {Day(2027, 1, 4), 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFxDate::DayOfTheWeek(c.date), c.dayOfWeek) << Show(CFxDate::DateToYYYYMMDD(c.date));
    EXPECT_EQ(CFxDate::WeekNumber(c.date), c.week) << Show(CFxDate::DateToYYYYMMDD(c.date));
  }
  EXPECT_EQ(CFxDate::BeginOfWeekDate(2026, 1), Day(2025, 12, 29));  // 1 January 2026 is a Thursday
  EXPECT_EQ(CFxDate::BeginOfWeekDate(2021, 1), Day(2021, 1, 4));
  EXPECT_EQ(CFxDate::BeginOfWeekDate(2024, 2), Day(2024, 1, 8));
  // Each week begins on a Monday and its Thursday has the week's number, in years of every kind.
  for (int year = 2015; year <= 2030; ++year) {
    // These weeks exist in every year; week 53 does not.
    for (int week : {1, 2, 26, 52}) {
      const TDateTime begin = CFxDate::BeginOfWeekDate(year, week);
      EXPECT_EQ(CFxDate::DayOfTheWeek(begin), 1) << year << " " << week;
      EXPECT_EQ(CFxDate::WeekNumber(begin + 3), week) << year << " " << week;
    }
  }
}

TEST(CoreFuncCalendar, CountWords) {
  struct Case {
    int number;
    StringView localization, day, month, year;
  };
  // CZ has three forms, and 0 takes the same one as 5. EN knows only one and many. Codes are
  // matched exactly, so lower-case cz gives empty texts, as does SK.
  const Case cases[] = {
      {1, u"CZ", u"deň", u"mesiac", u"rok"},
      {3, u"CZ", u"dni", u"mesiace", u"roky"},
      {5, u"CZ", u"dní", u"mesiacov", u"let"},
      {0, u"CZ", u"dní", u"mesiacov", u"let"},
      {1, u"EN", u"deň", u"mesiac", u"rok"},
      {5, u"EN", u"dni", u"mesiace", u"roky"},
      {5, u"SK", u"", u"", u""},
      {1, u"cz", u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFxDate::DayDescription(c.number, c.localization), c.day);
    EXPECT_EQ(CFxDate::MonthDescription(c.number, c.localization), c.month);
    EXPECT_EQ(CFxDate::YearDescription(c.number, c.localization), c.year);
  }
}

TEST_F(CoreFuncTest, DateTexts) {
  const TDateTime d = Day(2024, 3, 15);
  EXPECT_EQ(DateToYYYYMMDD(d), u"20240315");
  // The free function treats day 0 as no date, while the class member below prints it as 30
  // December 1899.
  EXPECT_EQ(DateToYYYYMMDD(0), u"");
  EXPECT_EQ(CFxDate::DateToYYYYMMDD(0), u"18991230");
  EXPECT_EQ(CFxDate::ShortDateStr(d), u"15.3.2024");
  EXPECT_EQ(CFxDate::ShortDateStr(0), u"");
  EXPECT_EQ(CFxDate::LongDateStr(0), u"");
  EXPECT_EQ(CFxDate::ShortDateTimeFormat(), u"d/M/yyyy H:mm");
  EXPECT_EQ(CFxDate::ShortDateTimeStr(d + 0.5), u"15.3.2024 12:00");
  EXPECT_EQ(CFxDate::DateToStr(d), u"15.3.2024");
  // The slash in the format stands for the date separator and comes out as the one passed in.
  EXPECT_EQ(CFxDate::DateToStr(d, u"yyyy/mm/dd", u"-"), u"2024-03-15");
  EXPECT_EQ(CFxDate::StrToDateEx(u"2024-03-15", u"yyyy/mm/dd", u"-"), d);
  EXPECT_EQ(CFxDate::StrToDateEx(u"15.3.2024"), d);
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDate::StrToDateEx(u"15.3.2024", u"yyyy/mm/dd", u"-"); }),
            u"'15.3.2024' is not a valid date");

  struct Fixed {
    StringView text;
    TDateTime expected;
  };
  // The free function wants exactly eight digits and answers 0 for anything else, impossible dates
  // included. The year is taken literally, so 0076 is the year 76.
  const Fixed fixed[] = {{u"20240315", d}, {u"00760101", Day(76, 1, 1)},
                         {u"2024031", 0},  {u"202403150", 0},
                         {u"20240230", 0}, {u"2024a315", 0},
                         // Digits only: no hexadecimal prefix, sign or blank inside.
                         {u"2024x315", 0}, {u"2024X315", 0}, {u"$7E80315", 0},
                         {u"2024+315", 0}, {u"2024 315", 0}, {u"202403-1", 0}};
  for (const Fixed& c : fixed) EXPECT_EQ(YYYYMMDDToDate(c.text), c.expected) << Show(c.text);
  EXPECT_EQ(CFxDate::YYYYMMDDToDate(u"20240315"), d);
  // The class member widens short years: 76 becomes 2076 with today pinned to 2026.
  EXPECT_EQ(CFxDate::YYYYMMDDToDate(u"00760101"), Day(2076, 1, 1));
  // Only the first eight characters are read; the rest is ignored.
  EXPECT_EQ(CFxDate::YYYYMMDDToDate(u"2024031599"), d);
  // The text is cut into year, month and day before conversion, so the message names just the
  // month part, a3.
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDate::YYYYMMDDToDate(u"2024a315"); }),
            u"'a3' is not a valid integer value");
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDate::YYYYMMDDToDate(u"20241315"); }), u"Invalid argument to date encode");
  for (StringView text : {u"2024x315", u"$7E80315", u"2024 315", u"202403+1"})
    EXPECT_THROW(CFxDate::YYYYMMDDToDate(text), EConvertError) << Show(text);
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDate::YYYYMMDDToDate(u"2024x315"); }),
            u"'x3' is not a valid integer value");

  // Starts with a value no case expects, so an unwritten result would show.
  TDateTime v = -1;
  EXPECT_TRUE(CFxDate::TryStrToDate(u"15.3.2024", v));
  EXPECT_EQ(v, d);
  v = -1;
  // A date without a time is accepted and means midnight.
  EXPECT_TRUE(CFxDate::TryStrToDateTime(u"15.3.2024", v));
  EXPECT_EQ(v, d);
  EXPECT_FALSE(CFxDate::TryStrToDate(u"x", v));
  EXPECT_EQ(CFxDate::StrToDate(u"15.3.2024"), d);
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDate::StrToDate(u"x"); }), u"'x' is not a valid date");
  EXPECT_EQ(MessageOf<EConvertError>([] { CFxDate::StrToDateTime(u"x"); }), u"'x' is not a valid date");
}

TEST_F(CoreFuncTest, DaysAndHours) {
  // Two days, three hours and five minutes.
  const TDateTime span = 2 + EncodeTime(3, 5, 0, 0);
  struct Case {
    StringView format;
    TDateTime date;
    StringView dayText, hourText, expected;
  };
  // DAYS and TIME are recognized in either case. Hours leave out whole days, so 2 days and 13:05
  // show as 13:05, not 61:05. NULL DAYS gives an empty text for zero, where DAYS prints 0. A
  // format without these words is applied as a date format.
  const Case cases[] = {
      {u"days time", span, u"dní", u"hod.", u"2 dní 03:05 hod."},
      {u"DAYS", span, u"dní", u"hod.", u"2 dní"},
      {u"TIME", span, u"", u"h", u"03:05 h"},
      {u"TIME", span, u"dní", u"", u"dní 03:05"},
      {u"TIME", 2 + EncodeTime(13, 5, 0, 0), u"", u"", u"13:05"},
      {u"NULL DAYS", 0, u"dní", u"", u""},
      {u"NULL DAYS", span, u"", u"", u"2"},
      {u"DAYS", 0, u"", u"", u"0"},
      {u"dd.mm.yyyy", Day(2024, 3, 15), u"x", u"y", u"15.03.2024"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CFxDate::DateToDayAndHours(c.format, c.date, c.dayText, c.hourText), c.expected) << Show(c.format);
}

TEST(CoreFuncCalendar, AddingHours) {
  const TDateTime d = Day(2024, 3, 15);
  struct Case {
    double hours;
    TDateTime expected;
  };
  // Whole days are split off and the rest is cut to minutes: 25.5 hours is one day and 1:30, and
  // 23.99 hours is 23:59 and some seconds, which are lost.
  const Case cases[] = {
      {25.5, d + 1 + EncodeTime(1, 30, 0, 0)},
      {0.75, d + EncodeTime(0, 45, 0, 0)},
      {48, d + 2},
      {1.0 / 120, d},  // seconds are dropped
      {23.99, d + EncodeTime(23, 59, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(CFxDate::AddHours(d, c.hours), c.expected) << c.hours;
  // A negative amount cannot be encoded as a time of day, so subtracting hours this way raises.
  EXPECT_EQ(MessageOf<EConvertError>([&] { CFxDate::AddHours(d, -1.5); }), u"Invalid argument to time encode");
}

TEST(CoreFuncCalendar, IntervalStates) {
  struct Case {
    std::vector<StringView> lines;
    TkxIntervalsStates expected;
  };
  // Each line is a first and a last day. Intervals are continuous if the next one starts the day
  // after the last end, and several states can be reported together. In the case ending with
  // February, 20 January lies inside the first interval, so February is measured from 31 January
  // and no gap appears.
  const Case cases[] = {
      {{u"20240101|20240131", u"20240201|20240229"}, {tistContinuous}},
      {{u"20240201|20240229", u"20240101|20240131"}, {tistContinuous}},  // sorted first
      {{u"20240101|20240131", u"20240202|20240229"}, {tistDiscontinuous}},
      {{u"20240101|20240131", u"20240115|20240229"}, {tistOverlapped}},
      {{u"20240131|20240101"}, {tistReverted}},
      {{u"20240101|20240131", u"20240201|20240210", u"20240301|20240331", u"20240310|20240320"},
       {tistDiscontinuous, tistOverlapped}},
      {{u"20240101|20240131", u"20240301|20240201"}, {tistReverted}},
      {{u"20240101|20240131", u"20240115|20240120", u"20240201|20240229"}, {tistOverlapped}},
      {{u"no bar"}, {tistContinuous}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    for (StringView line : c.lines) list.Add(line);
    EXPECT_EQ(CFxDate::CheckIntervalsState(list).Bits(), c.expected.Bits()) << Show(list.GetCommaText());
  }
  TStringList list;
  list.Add(u"20240201|20240229");
  list.Add(u"20240101|20240131");
  // The sorting happens in the caller's own list, so its order has changed after the call.
  CFxDate::CheckIntervalsState(list);
  EXPECT_EQ(list[0], u"20240101|20240131");
  // Dates in the lines are converted strictly, and a bad month raises instead of yielding a state.
  list.Add(u"2024a101|20240131");
  EXPECT_THROW(CFxDate::CheckIntervalsState(list), EConvertError);
}

}  // namespace core_func_test
}  // namespace kx
