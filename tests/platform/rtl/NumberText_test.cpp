/*
 * Pins down how numbers, currency amounts and booleans turn into text and back. Most tests walk a
 * table, and the reading tests try one text through several variants: the Try form, the Def form
 * and the one that throws EConvertError. A failed Try call must leave its output variable alone,
 * so those variables start at a value that would show a change. Calls without a settings argument
 * use process-wide format settings, so ResetFormatSettings has to run before them. With the
 * settings from Create the decimal separator is a comma; with the Invariant ones it is a point.
 */
#include "platform/rtl/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace kx {
namespace numbertext_test {

// Converts to UTF-8 so that traces and failed comparisons print readable text instead of UTF-16
// code units.
inline std::string Show(StringView s) { return StringToUtf8(s); }

// Leading spaces, a sign and the prefixes $, x and 0x in either case are accepted, and the sign
// stands before the prefix, as in "-$10".
TEST(StrToInt, ReadsEveryAcceptedForm) {
  struct Case {
    const char16_t* text;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {u"0", 0},
      {u"42", 42},
      {u"  42", 42},
      {u"+42", 42},
      {u"-42", -42},
      {u" -007", -7},
      {u"$FF", 255},
      {u"$ff", 255},
      {u"x1A", 26},
      {u"X1a", 26},
      {u"0x10", 16},
      {u"0X10", 16},
      {u"-$10", -16},
      {u"2147483647", 2147483647},
      {u"-2147483648", -2147483647LL - 1},
      // Hexadecimal text may fill every bit of the integer.
      {u"$7FFFFFFF", 2147483647},
      {u"$80000000", -2147483647LL - 1},
      {u"$FFFFFFFF", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    // No row expects 123, so a call that returned true without storing a result would be noticed.
    int v = 123;
    EXPECT_TRUE(TryStrToInt(c.text, v));
    EXPECT_EQ(v, c.expected);
    EXPECT_EQ(StrToInt(c.text), c.expected);
    // "$FFFFFFFF" fills all 32 bits of an int and reads as -1, but in 64 bits it is the positive
    // 4294967295, hence the added 2^32. "-$10" begins with a minus, so it keeps -16 in both
    // widths.
    EXPECT_EQ(StrToInt64(c.text), c.text[0] == u'$' && c.expected < 0 ? c.expected + 4294967296LL : c.expected);
  }
}

// Trailing spaces, tabs and digits outside ASCII are refused. Decimal text ends at the signed
// limits, so 2147483648 fails although "$80000000" is accepted; hexadecimal text fails once it
// needs a 33rd bit, as "$100000000" does.
TEST(StrToInt, RejectsMalformedAndOutOfRangeText) {
  const std::vector<const char16_t*> bad = {
      u"",       u" ",        u"+",          u"-",           u"$",           u"0x",         u"x",
      u"42 ",    u"4 2",      u"\t42",       u"1.0",         u"1e3",         u"$G",         u"0x-1",
      u"$-1",    u"--1",      u"+-1",        u"١",           u"2147483648",  u"-2147483649", u"$100000000",
      u"99999999999999999999",
  };
  for (const char16_t* text : bad) {
    SCOPED_TRACE(Show(text));
    int v = 77;
    EXPECT_FALSE(TryStrToInt(text, v));
    EXPECT_EQ(v, 77) << "a failed read must not change the value";
    EXPECT_EQ(StrToIntDef(text, -5), -5);
    try {
      StrToInt(text);
      // Without this line a call that wrongly succeeds would skip the catch block and the test
      // would still pass.
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(Show(e.Message()), "'" + Show(text) + "' is not a valid integer value");
    }
  }
}

TEST(StrToInt64, RangeIsTheSixtyFourBitOne) {
  EXPECT_EQ(StrToInt64(u"9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64(u"2147483648"), 2147483648LL);
  // One variable serves all three failing calls, so the check for 9 afterwards covers each of
  // them. The inputs lie just one step outside the decimal range or need a 65th bit.
  std::int64_t v = 9;
  EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", v));
  EXPECT_FALSE(TryStrToInt64(u"-9223372036854775809", v));
  EXPECT_FALSE(TryStrToInt64(u"$10000000000000000", v));
  EXPECT_EQ(v, 9);
  EXPECT_EQ(StrToInt64Def(u"abc", -3), -3);
  EXPECT_THROW(StrToInt64(u"1 "), EConvertError);
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 is stored as 0.30000000000000004 and
// prints as 0.3. The exponent form takes over when the whole part needs more than fifteen digits,
// as 1e15 does with sixteen, and for small values such as 0.00001, while 0.0001 is still written
// out.
TEST(FloatToStr, GeneralFormWithFifteenDigitsAndTheSettingsSeparator) {
  const TFormatSettings sk = TFormatSettings::Create();
  const TFormatSettings inv = TFormatSettings::Invariant();
  struct Case {
    double value;
    const char16_t* sk;
    const char16_t* invariant;
  };
  const std::vector<Case> cases = {
      {0.0, u"0", u"0"},
      {1.5, u"1,5", u"1.5"},
      {-1.25, u"-1,25", u"-1.25"},
      {0.1 + 0.2, u"0,3", u"0.3"},
      {1.0 / 3.0, u"0,333333333333333", u"0.333333333333333"},
      {1234567.0, u"1234567", u"1234567"},
      {1e15, u"1E15", u"1E15"},
      {123456789012345.0, u"123456789012345", u"123456789012345"},
      {0.0001, u"0,0001", u"0.0001"},
      {0.00001, u"1E-5", u"1E-5"},
      {-2.5e-20, u"-2,5E-20", u"-2.5E-20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Show(FloatToStr(c.value, sk)), Show(c.sk));
    EXPECT_EQ(Show(FloatToStr(c.value, inv)), Show(c.invariant));
  }
  // The next call passes no settings, so its decimal comma depends on this reset and not on what
  // an earlier test left behind.
  ResetFormatSettings();
  EXPECT_EQ(FloatToStr(2.5), u"2,5");
  EXPECT_EQ(FloatToStrF(1234.567, TFloatFormat::ffNumber, 15, 2, inv), u"1,234.57");
  EXPECT_EQ(FloatToStrF(1234.567, TFloatFormat::ffFixed, 15, 1), u"1234,6");
  // The 4 counts significant digits, giving 1.235, and the 2 is the least number of exponent
  // digits, giving E+03.
  EXPECT_EQ(FloatToStrF(1234.567, TFloatFormat::ffExponent, 4, 2, inv), u"1.235E+03");
}

// Rounding goes by the decimal digits and takes halves away from zero: 1.005 is stored slightly
// below that value but still gives 1.01, and 2.5 gives 3. The section is chosen after rounding, so
// -0.001 uses the zero section and -0.01 under "0.0" loses its minus. An empty negative section
// falls back to the first one with a minus sign. An empty picture, or a value as large as 1e20,
// gives the general form.
TEST(FormatFloat, PictureFormats) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  struct Case {
    const char16_t* format;
    double value;
    const char16_t* expected;
  };
  const std::vector<Case> cases = {
      {u"0.00", 1.5, u"1.50"},
      {u"0.00", 1.005, u"1.01"},
      {u"0.00", -1.005, u"-1.01"},
      {u"0.00", 2.675, u"2.68"},
      {u"#.##", 0.5, u".5"},
      {u"0.##", 1.0, u"1"},
      {u"0.##", 1.2, u"1.2"},
      {u"#", 0.0, u""},
      {u"0", 0.4, u"0"},
      {u"0", 2.5, u"3"},
      {u"00000", 42.0, u"00042"},
      {u"0", 123456.0, u"123456"},
      {u"#,##0.00", 1234567.891, u"1,234,567.89"},
      {u"#,##0", 999.0, u"999"},
      {u"#,##0", -1000.0, u"-1,000"},
      {u",0", 1234.0, u"1,234"},
      {u"00-00", 1234.0, u"12-34"},
      {u"0 \"Kč\"", 12.0, u"12 Kč"},
      {u"'#'0", 7.0, u"#7"},
      {u"0.00;(0.00)", -3.5, u"(3.50)"},
      {u"0.00;(0.00);zero", 0.0, u"zero"},
      {u"0.00;(0.00);zero", -0.001, u"zero"},
      {u"0.00;;zero", -2.0, u"-2.00"},
      {u"0.0", -0.01, u"0.0"},
      {u"0.00E+00", 1234.5, u"1.23E+03"},
      {u"0.00E-00", 1234.5, u"1.23E03"},
      {u"0.00E-00", 0.0012345, u"1.23E-03"},
      {u"00.0e+0", 1234.5, u"12.3e+2"},
      {u"0.0E+0", 0.0, u"0.0E+0"},
      {u"0.###E+0", -1500.0, u"-1.5E+3"},
      {u"", 1.5, u"1.5"},
      {u"0.00", 1e20, u"1E20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.format));
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Show(FormatFloat(c.format, c.value, inv)), Show(c.expected));
  }
  const TFormatSettings sk = TFormatSettings::Create();
  // The thousands separator here is a no-break space, so it is written as an escape to tell it
  // from an ordinary space.
  EXPECT_EQ(Show(FormatFloat(u"#,##0.00", 1234.5, sk)), Show(u"1\u00A0234,50"));
  EXPECT_EQ(FormatFloat(u"0.00", std::numeric_limits<double>::quiet_NaN(), inv), u"NAN");
}

// Spaces are allowed on both sides here, unlike for integers, and a lone separator reads as zero.
// A value too small for a double, such as 1e-400, becomes 0 and is not an error.
TEST(StrToFloat, AcceptedForms) {
  const TFormatSettings sk = TFormatSettings::Create();
  struct Case {
    const char16_t* text;
    double expected;
  };
  const std::vector<Case> cases = {
      {u"1", 1.0},
      {u"1,5", 1.5},
      {u"  -1,5  ", -1.5},
      {u"+2", 2.0},
      {u",5", 0.5},
      {u"5,", 5.0},
      {u",", 0.0},
      {u"-,", 0.0},
      {u"1E3", 1000.0},
      {u"1,5e-2", 0.015},
      {u"2e+2", 200.0},
      {u"0,1", 0.1},
      {u"123456789012345678901234567890", 1.2345678901234568e29},
      {u"1e-400", 0.0},
      {u"0,30000000000000004", 0.30000000000000004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    double v = -99;
    EXPECT_TRUE(TryStrToFloat(c.text, v, sk));
    // The comparison is exact, so the reader has to find the nearest double; 0,30000000000000004
    // must not collapse to 0.3.
    EXPECT_EQ(v, c.expected);
  }
  EXPECT_EQ(StrToFloat(u"1.25", TFormatSettings::Invariant()), 1.25);
  // Negative zero compares equal to zero, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(StrToFloat(u"-0", sk)));
  EXPECT_TRUE(std::isinf(StrToFloat(u"-INF", sk)));
  EXPECT_TRUE(std::isnan(StrToFloat(u"nan", sk)));
}

// Thousands separators are refused, both the plain and the no-break space, so grouped output of
// FormatFloat cannot be read back. The point in "1.5" fails because these settings use a comma.
// Too large a value, 1e400, is an error, whereas 1e-400 is accepted as zero.
TEST(StrToFloat, RejectedForms) {
  const TFormatSettings sk = TFormatSettings::Create();
  const std::vector<const char16_t*> bad = {
      u"",     u" ",    u"-",    u"+",     u"1.5",  u"1,5,1", u"1 000", u"1\u00A0000", u"e5",
      u"1e",   u"1e+",  u"1e5x", u"$10",   u"abc",  u"1,5-",  u"--1",   u"1e400",      u"\t1",
  };
  for (const char16_t* text : bad) {
    SCOPED_TRACE(Show(text));
    double v = 7;
    EXPECT_FALSE(TryStrToFloat(text, v, sk));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(StrToFloatDef(text, 3.5, sk), 3.5);
    try {
      StrToFloat(text, sk);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(Show(e.Message()), "'" + Show(text) + "' is not a valid floating point value");
    }
  }
}

// Scaled holds the amount in ten-thousandths, so 15000 is 1.5 and -12345 is -1.2345. The 64-bit
// limits must print without losing a digit.
TEST(CurrToStr, WritesTheExactDigits) {
  const TFormatSettings sk = TFormatSettings::Create();
  const TFormatSettings inv = TFormatSettings::Invariant();
  EXPECT_EQ(CurrToStr(Currency::FromScaled(0), sk), u"0");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(15000), sk), u"1,5");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(-12345), inv), u"-1.2345");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(std::numeric_limits<std::int64_t>::max()), inv), u"922337203685477.5807");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(std::numeric_limits<std::int64_t>::min()), inv), u"-922337203685477.5808");
  EXPECT_EQ(Show(CurrToStrF(Currency::FromScaled(12345678), TFloatFormat::ffCurrency, 2, sk)), Show(u"1\u00A0234,57 €"));
  EXPECT_EQ(CurrToStrF(Currency::FromScaled(12345), TFloatFormat::ffFixed, 2, inv), u"1.23");
  // All 19 digits of the largest amounts survive the fixed forms, also through Format.
  EXPECT_EQ(CurrToStrF(Currency::FromScaled(std::numeric_limits<std::int64_t>::max()), TFloatFormat::ffFixed, 4, inv),
            u"922337203685477.5807");
  // Near this amount neighbouring doubles lie 0.125 apart, so the digits .5807 survive only if the
  // amount is never turned into a double on the way.
  EXPECT_EQ(Format(u"%.4f", {CurrencyArg(Currency::FromScaled(std::numeric_limits<std::int64_t>::max()))}, inv),
            u"922337203685477.5807");
}

// The fifth decimal decides the rounding, and an exact half goes to the even neighbour: 12,34565
// is 123456.5 units and gives 123456, while 12,34575 is 123457.5 and gives 123458. Anything above
// the half goes up, as 12,345650001 shows. FormatFloat differs, since it takes halves away from
// zero.
TEST(StrToCurr, ReadsAndRoundsToFourDecimals) {
  const TFormatSettings sk = TFormatSettings::Create();
  struct Case {
    const char16_t* text;
    std::int64_t scaled;
  };
  const std::vector<Case> cases = {
      {u"1,5", 15000},
      {u" -0,0001", -1},
      {u"12,34565", 123456},   // half to even
      {u"12,34575", 123458},
      {u"12,345650001", 123457},
      {u"1e2", 1000000},
      {u",", 0},
      {u"922337203685477,5807", std::numeric_limits<std::int64_t>::max()},
      {u"-922337203685477,5808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    Currency v;
    EXPECT_TRUE(TryStrToCurr(c.text, v, sk));
    EXPECT_EQ(v.Scaled, c.scaled);
  }
  // The third text is one unit above the largest amount and must be refused, not wrapped or
  // clamped. Errors use the floating point wording, as there is no separate message for currency.
  for (const char16_t* text : {u"", u"1.5", u"922337203685477,5808", u"1e20", u"INF", u"x"}) {
    SCOPED_TRACE(Show(text));
    Currency v = Currency::FromScaled(3);
    EXPECT_FALSE(TryStrToCurr(text, v, sk));
    EXPECT_EQ(v.Scaled, 3);
    try {
      StrToCurr(text, sk);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(Show(e.Message()), "'" + Show(text) + "' is not a valid floating point value");
    }
  }
  ResetFormatSettings();
  EXPECT_EQ(StrToCurrDef(u"bad", Currency::FromScaled(9)).Scaled, 9);
  EXPECT_EQ(StrToCurr(u"2,5").Scaled, 25000);
}

TEST(StrToBool, NumbersAndTrueFalseInAnyCase) {
  // StrToBool takes no settings, and "0,5" is a number only while the process-wide decimal
  // separator is a comma.
  ResetFormatSettings();
  struct Case {
    const char16_t* text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {u"0", false}, {u"1", true},   {u"-1", true},     {u"0,5", true},  {u"0,0", false},
      {u"True", true}, {u"TRUE", true}, {u"true", true}, {u"False", false}, {u"fAlSe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    EXPECT_EQ(StrToBool(c.text), c.expected);
  }
  // Words other than True and False are refused, and so is a leading space before the word,
  // although the number readers skip leading spaces.
  for (const char16_t* text : {u"", u"yes", u"T", u"Ano", u" True"}) {
    SCOPED_TRACE(Show(text));
    // Starts as true because a failed read that cleared the variable to false would otherwise go
    // unnoticed.
    bool v = true;
    EXPECT_FALSE(TryStrToBool(text, v));
    EXPECT_TRUE(v);
    EXPECT_FALSE(StrToBoolDef(text, false));
    try {
      StrToBool(text);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(Show(e.Message()), "'" + Show(text) + "' is not a valid boolean value");
    }
  }
  // The default text for true is "-1", which StrToBool reads back as true because it is a number
  // other than zero.
  EXPECT_EQ(BoolToStr(true), u"-1");
  EXPECT_EQ(BoolToStr(false), u"0");
  EXPECT_EQ(BoolToStr(true, true), u"True");
  EXPECT_EQ(BoolToStr(false, true), u"False");
}

}  // namespace numbertext_test
}  // namespace kx
