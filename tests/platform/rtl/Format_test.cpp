/*
 * Pins the exact text that Format, FormatInto and FloatToText produce. Tables of format, arguments
 * and expected text run through one loop each, mostly under the invariant settings so that the
 * process-wide ones cannot affect them. Further tests cover the separators of other settings, the
 * errors for wrong or missing arguments, and what is left in the target text when a specifier
 * raises.
 */
#include "platform/rtl/Format.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatInto.h"

namespace kx {
namespace {

struct FormatCase {
  const char16_t* format;
  std::vector<FormatArg> args;
  const char16_t* expected;
};

// UTF-8 lets a failed comparison print readable text.
std::string Show(StringView s) { return StringToUtf8(s); }

// Rounding goes away from zero at a half: 2.5 gives 3 and 0.125 gives 0.13. The double nearest
// 1.005 lies just below it, so that gives 1.00. A negative number that rounds to zero loses its
// sign, as -0.001 does. Integer width counts too: -1 as an int prints 4294967295 under %u, but as
// a 64-bit value 18446744073709551615.
TEST(Format, ProducesThePlatformTextForEachSpecifier) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  // An index also sets where later specifiers continue: "%1:s %0:s %s" takes arguments 1, 0 and
  // then 1 again, giving "b a b". A star uses up an argument before the value, so "%3:.*d" reads
  // precision 3 from argument 3 and the value 42 from argument 4, giving "042". Currency is held
  // in ten-thousandths: 123456 is 12.3456 and prints as 12.35.
  const std::vector<FormatCase> cases = {
      {u"plain", {}, u"plain"},
      {u"100%%", {}, u"100%"},
      {u"%d", {42}, u"42"},
      {u"%d", {-42}, u"-42"},
      {u"%d", {static_cast<std::int64_t>(-9223372036854775807LL - 1)}, u"-9223372036854775808"},
      {u"%d", {18446744073709551615ULL}, u"18446744073709551615"},
      {u"payment order %d of %s sent, 100%% done", {7, u"May"}, u"payment order 7 of May sent, 100% done"},
      {u"%.2d", {5}, u"05"},
      {u"%.3d", {-5}, u"-005"},
      {u"%5d|%-5d|", {42, 42}, u"   42|42   |"},
      {u"%u", {-1}, u"4294967295"},
      {u"%u", {static_cast<std::int64_t>(-1)}, u"18446744073709551615"},
      {u"%x", {255}, u"FF"},
      {u"%x", {-1}, u"FFFFFFFF"},
      {u"%.8x", {0x1F}, u"0000001F"},
      {u"%s", {u"abc"}, u"abc"},
      {u"%1.1s", {u"xyz"}, u"x"},
      {u"%-4s|", {u"ab"}, u"ab  |"},
      {u"%s", {u'č'}, u"č"},
      {u"%f", {1.5}, u"1.50"},
      {u"%.0f", {2.5}, u"3"},
      {u"%.2f", {0.125}, u"0.13"},
      {u"%.2f", {-0.001}, u"0.00"},
      {u"%.2f", {1.005}, u"1.00"},
      {u"%e", {1234.5}, u"1.23450000000000E+003"},
      {u"%.3e", {-0.00012345}, u"-1.23E-004"},
      {u"%g", {123.456}, u"123.456"},
      {u"%g", {0.000001}, u"1E-6"},
      {u"%g", {0.0001}, u"0.0001"},
      {u"%g", {1e20}, u"1E20"},
      {u"%g", {2.0}, u"2"},
      {u"%n", {1234567.891}, u"1,234,567.89"},
      {u"%.0n", {999.5}, u"1,000"},
      {u"%m", {-12.5}, u"(¤12.50)"},
      {u"%f", {FormatArg::FromCurrency(123456)}, u"12.35"},
      {u"%g", {FormatArg::FromCurrency(-15000)}, u"-1.5"},
      // Index specifiers, and "*" for width and precision taken from the arguments.
      {u"%1:s %0:s %s", {u"a", u"b", u"c"}, u"b a b"},
      {u"%0:s(err.code %1:d)", {u"Chyba", 12}, u"Chyba(err.code 12)"},
      {u"%*d", {4, 7}, u"   7"},
      {u"%.*d", {3, 7}, u"007"},
      {u"%0:.2d%3:1.1s%1:.2d%3:1.1s%2:.2d", {1, 2, 3, u":"}, u"01:02:03"},
      {u"%0:d%5:1.1s%1:.2d%5:1.1s%2:.2d%6:1.1s%3:.*d", {7, 5, 9, 3, 42, u":", u"."}, u"7:05:09.042"},
      // An index without a number counts as index 0.
      {u"max %:0d", {100}, u"max 100"},
  };
  for (const auto& c : cases) {
    // All rows fail at the same source line, so the trace tells which format was at work.
    SCOPED_TRACE(Show(c.format));
    EXPECT_EQ(Show(Format(c.format, c.args.data(), c.args.size(), inv)), Show(c.expected));
  }
}

TEST(Format, UsesTheSeparatorsOfTheSettings) {
  const TFormatSettings sk = TFormatSettings::Create();
  EXPECT_EQ(Format(u"%.2f", {1234.5}, sk), u"1234,50");
  // The thousands separator is a no-break space, and %n writes it while %.2f above does not.
  EXPECT_EQ(Format(u"%n", {1234.5}, sk), u"1\u00A0234,50");
  EXPECT_EQ(Format(u"%m", {-3.0}, sk), u"-3,00 €");
  EXPECT_EQ(Format(u"%m", {3.0}, sk), u"3,00 €");
  // The default settings are the Slovak ones unless start-up changes them.
  ResetFormatSettings();
  // No settings are passed, so this call uses the process-wide ones; the reset before it removes
  // what an earlier test may have left there.
  EXPECT_EQ(Format(u"%f KB", {1.5}), u"1,50 KB");
}

TEST(Format, PointerIsSixteenUpperCaseHexDigits) {
  const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(0xABCDEF));
  EXPECT_EQ(Format(u"%s (%p)", {u"TKxObject", p}), u"TKxObject (0000000000ABCDEF)");
  EXPECT_EQ(Format(u"%p", {nullptr}), u"0000000000000000");
}

TEST(Format, MismatchOrMissingArgumentRaisesConvertError) {
  struct Bad {
    const char16_t* format;
    std::vector<FormatArg> args;
    const char16_t* message;
  };
  // Matching is strict: the integer 5 is refused for %f, and a bool for %s. Two arguments have
  // indexes 0 and 1, so "%3:d" finds none. The message quotes the whole format, not only the
  // failing specifier.
  const std::vector<Bad> cases = {
      {u"%d", {u"text"}, u"Format '%d' invalid or incompatible with argument"},
      {u"%s", {5}, u"Format '%s' invalid or incompatible with argument"},
      {u"%f", {5}, u"Format '%f' invalid or incompatible with argument"},
      {u"%d", {1.5}, u"Format '%d' invalid or incompatible with argument"},
      {u"%s", {true}, u"Format '%s' invalid or incompatible with argument"},
      {u"%p", {5}, u"Format '%p' invalid or incompatible with argument"},
      {u"%q", {5}, u"Format '%q' invalid or incompatible with argument"},
      {u"abc %", {5}, u"Format 'abc %' invalid or incompatible with argument"},
      {u"%*d", {u"x", 5}, u"Format '%*d' invalid or incompatible with argument"},
      {u"%d %d", {5}, u"No argument for format '%d %d'"},
      {u"%3:d", {1, 2}, u"No argument for format '%3:d'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.format));
    try {
      Format(c.format, c.args.data(), c.args.size(), TFormatSettings::Invariant());
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(Show(e.Message()), Show(c.message));
      EXPECT_EQ(e.ClassName(), u"EConvertError");
    }
  }
}

TEST(Format, IntoAppendsToTheCallersTextAndARaisingSpecifierKeepsWhatCameBefore) {
  String text = u"log: ";
  const FormatArg args[] = {12, u"sent"};
  FormatInto(text, u"order %d %s", args, 2, TFormatSettings::Invariant());
  EXPECT_EQ(Show(text), Show(u"log: order 12 sent"));
  EXPECT_THROW(FormatInto(text, u"; order %d %d", args, 2, TFormatSettings::Invariant()), EConvertError);
  // The second %d met the text "sent" and raised, but "; order 12 " had already been appended and
  // is not taken back.
  EXPECT_EQ(Show(text), Show(u"log: order 12 sent; order 12 "));
}

TEST(FloatToText, GeneralExponentAndFixedForms) {
  const TFormatSettings inv = TFormatSettings::Invariant();
  struct Case {
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char16_t* expected;
  };
  // Precision limits the significant digits before the decimals are rounded. The double for 2.675
  // is slightly smaller: 15 digits make it 2.675 and then 2.68, while 18 digits keep
  // 2.67499999999999982 and give 2.67. A value with more integer digits than the precision, such
  // as 1e300, switches from fixed to exponent form. For ffExponent, digits is the least length of
  // the exponent.
  const std::vector<Case> cases = {
      {0.0, TFloatFormat::ffGeneral, 15, 0, u"0"},
      {0.1 + 0.2, TFloatFormat::ffGeneral, 15, 0, u"0.3"},
      {1.0 / 3.0, TFloatFormat::ffGeneral, 15, 0, u"0.333333333333333"},
      {123456789012345678.0, TFloatFormat::ffGeneral, 15, 0, u"1.23456789012346E17"},
      {-1.5e-10, TFloatFormat::ffGeneral, 15, 0, u"-1.5E-10"},
      {9.9999999999999999, TFloatFormat::ffGeneral, 15, 0, u"10"},
      {0.0, TFloatFormat::ffExponent, 4, 2, u"0.000E+00"},
      {1e300, TFloatFormat::ffFixed, 15, 2, u"1E300"},
      {2.675, TFloatFormat::ffFixed, 15, 2, u"2.68"},
      {2.675, TFloatFormat::ffFixed, 18, 2, u"2.67"},
      {1234.5, TFloatFormat::ffNumber, 15, 0, u"1,235"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Show(FloatToText(c.value, c.format, c.precision, c.digits, inv)), Show(c.expected));
  }
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::quiet_NaN(), TFloatFormat::ffGeneral, 15, 0, inv), u"NAN");
  EXPECT_EQ(FloatToText(-std::numeric_limits<double>::infinity(), TFloatFormat::ffFixed, 15, 2, inv), u"-INF");
}

}  // namespace
}  // namespace kx
