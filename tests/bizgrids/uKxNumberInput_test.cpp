/*
 * Checks the helpers behind typing numbers and dates into a grid: normalising a number text,
 * reading it with a limit on decimal places, working out the text a key press would give,
 * correcting the key itself and stepping a date. All but the selection test walk a table of cases
 * and print the case's input on failure, since the shared EXPECT line would not show which row
 * failed. The separators are set explicitly, because the expected texts depend on them.
 */
#include "bizgrids/uKxNumberInput.h"

#include <gtest/gtest.h>

#include "bizgrids/uKxMultiGrid.h"
#include "core/uCoreFunc.h"
#include "platform/ui/Messages.h"

namespace kx::test {
namespace {

TFormatSettings Separators(char16_t ADecimal, char16_t AThousand) {
  TFormatSettings settings = TFormatSettings::Invariant();
  settings.DecimalSeparator = ADecimal;
  settings.ThousandSeparator = AThousand;
  return settings;
}

TEST(KxNormalizeNumberText, SeparatorsBlanksAndEmptyTexts) {
  struct Case {
    char16_t Decimal;
    char16_t Thousand;
    const char16_t* Text;
    const char16_t* Expected;
  };
  // The thousand mark is dropped before a point can count as decimal: with a comma decimal and a
  // point thousand, " 1.234,5 " gives "1234,5", while with a blank thousand the point in "1 234.5"
  // becomes the comma. Empty and blank texts give "0", and a lone minus gives "-0".
  const Case cases[] = {
      {u',', u'.', u" 1.234,5 ", u"1234,5"},
      {u',', u' ', u"1 234.5", u"1234,5"},
      {u',', u' ', u"1 234,5", u"1234,5"},
      {u'.', u',', u"1,234.5", u"1234.5"},
      {u',', u'\u00A0', u"1\u00A0234.5", u"1234,5"},
      {u',', u',', u"1,5", u"1,5"},  // one mark for both: nothing is dropped
      {u',', u' ', u"", u"0"},
      {u',', u' ', u"   ", u"0"},
      {u',', u' ', u"-", u"-0"},
      {u',', u' ', u" - ", u"-0"},
      {u',', u' ', u"1,23E5", u"1,23E5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TKxMultiGrid::NormalizeNumberText(c.Text, Separators(c.Decimal, c.Thousand)), c.Expected)
        << "text \"" << StringToUtf8(c.Text) << "\"";
}

TEST(KxTypedNumber, DecimalsExponentAndConversion) {
  const TFormatSettings fs = Separators(u',', u' ');
  struct Case {
    const char16_t* Text;
    std::uint8_t Places;
    bool Accepted;
    double Value;
  };
  // Only the digits between the mark and the exponent count against Places: "1,23E5" has two and
  // reads as 123000, while "1,234E5" has three and is refused. An empty text or a lone minus is
  // accepted as 0.
  const Case cases[] = {
      {u"12,34", 2, true, 12.34},   {u"12,345", 2, false, 0},   {u"1,23E5", 2, true, 123000},
      {u"1,234E5", 2, false, 0},    {u"1,23e5", 2, true, 123000}, {u"12.3", 2, true, 12.3},
      {u"1 234,5", 2, true, 1234.5}, {u"-", 2, true, 0},         {u"", 2, true, 0},
      {u"12a", 2, false, 0},        {u"1,2,3", 2, false, 0},
  };
  for (const Case& c : cases) {
    // No accepted case expects -1, so a call that accepts the text but leaves the value unset
    // fails.
    double value = -1;
    EXPECT_EQ(KxTypedNumber(c.Text, c.Places, fs, value), c.Accepted) << StringToUtf8(c.Text);
    if (c.Accepted) {
      EXPECT_DOUBLE_EQ(value, c.Value) << StringToUtf8(c.Text);
    }
  }
}

TEST(KxTextAfterKey, ReplacesTheSelection) {
  EXPECT_EQ(KxTextAfterKey(u"12,34", 5, 5, u'5'), u"12,345");
  EXPECT_EQ(KxTextAfterKey(u"12,34", 0, 5, u'7'), u"7");
  // Positions count from 0 and the end is exclusive, so 3 to 4 covers just the "3".
  EXPECT_EQ(KxTextAfterKey(u"12,34", 3, 4, u'9'), u"12,94");
  EXPECT_EQ(KxTextAfterKey(u"12", 2, 9, u'3'), u"123") << "a selection past the end is cut";
  EXPECT_EQ(KxTextAfterKey(u"12,34", 4, 2, u'0'), u"1204") << "a selection given backwards";
}

TEST(KxCorrectNumberKey, ByFieldType) {
  const TFormatSettings fs = Separators(u',', u' ');
  struct Case {
    TFieldType Type;
    char16_t Key;
    char16_t Expected;
  };
  // A point turns into the decimal mark for the float field but stays for the integer one.
  // Accented letters that share a key with a digit on Czech and Slovak layouts become that digit
  // in numeric fields, and the string field keeps its keys as typed.
  const Case cases[] = {
      {ftFloat, u'.', u','},      {ftFloat, u',', u','},     {ftFloat, u'\u011B', u'2'},
      {ftInteger, u'.', u'.'},    {ftInteger, u'\u0161', u'3'}, {ftLargeint, u'\u00E9', u'0'},
      {ftString, u'\u011B', u'\u011B'}, {ftString, u'.', u'.'},
  };
  for (const Case& c : cases) {
    char16_t key = c.Key;
    KxCorrectNumberKey(key, c.Type, fs);
    EXPECT_EQ(key, c.Expected) << static_cast<int>(c.Type) << " " << static_cast<int>(c.Key);
  }
}

TEST(KxDateKeyStep, DaysMonthsAndYears) {
  const TDateTime day = CFxDate::EncodeDate(2024, 1, 15);
  struct Case {
    std::uint16_t Key;
    TShiftState Shift;
    bool Stepped;
    TDateTime Expected;
  };
  // Plus and minus alone move a day, with Shift a month and with Shift and Ctrl a year. Ctrl
  // without Shift, or Alt in the combination, makes no step.
  const Case cases[] = {
      {VK_ADD, {}, true, CFxDate::EncodeDate(2024, 1, 16)},
      {VK_ADD, {ssShift}, true, CFxDate::EncodeDate(2024, 2, 15)},
      {VK_ADD, {ssShift, ssCtrl}, true, CFxDate::EncodeDate(2025, 1, 15)},
      {VK_SUBTRACT, {}, true, CFxDate::EncodeDate(2024, 1, 14)},
      {VK_SUBTRACT, {ssShift}, true, CFxDate::EncodeDate(2023, 12, 15)},
      {VK_SUBTRACT, {ssShift, ssCtrl}, true, CFxDate::EncodeDate(2023, 1, 15)},
      {VK_ADD, {ssCtrl}, false, 0},
      {VK_ADD, {ssAlt}, false, 0},
      {VK_ADD, {ssShift, ssAlt}, false, 0},
      {u'A', {}, false, 0},
  };
  for (const Case& c : cases) {
    TDateTime result = -1;
    EXPECT_EQ(KxDateKeyStep(day, c.Key, c.Shift, result), c.Stepped) << c.Key << " " << c.Shift.Bits();
    if (c.Stepped) {
      EXPECT_DOUBLE_EQ(result, c.Expected) << c.Key << " " << c.Shift.Bits();
    }
  }
}

}  // namespace
}  // namespace kx::test
