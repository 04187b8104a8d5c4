#include "controls/uNumEditFunc.h"

#include <gtest/gtest.h>

namespace kx::test {
namespace {

TEST(NumEditKeyFunc, TheCzechTopRowTypesDigitsAndNothingElseChanges) {
  const String row = u"é+ěščřžýáí";
  for (std::size_t i = 0; i < row.size(); ++i) {
    char16_t key = row[i];
    CFxNumEditKeyFunc::CorrectCzechCharAsNumber(key);
    EXPECT_EQ(key, static_cast<char16_t>(u'0' + i)) << "position " << i;
  }
  // Capitals, digits and other letters stay as typed.
  for (char16_t key : String(u"ĚŠÉ5a-,")) {
    const char16_t typed = key;
    CFxNumEditKeyFunc::CorrectCzechCharAsNumber(key);
    EXPECT_EQ(key, typed);
  }
}

TEST(NumEditKeyFunc, EitherDecimalMarkTypesTheSettingsOneUnlessItIsTheThousandSeparator) {
  struct TCase {
    const char* Name;
    char16_t Decimal;
    char16_t Thousand;
    char16_t Typed;
    char16_t Expected;
  };
  const TCase cases[] = {
      {"comma decimal, space thousands: point", u',', u' ', u'.', u','},
      {"comma decimal, space thousands: comma", u',', u' ', u',', u','},
      {"comma decimal, no-break space thousands", u',', u'\u00A0', u'.', u','},
      {"point decimal, comma thousands: comma stays", u'.', u',', u',', u','},
      {"point decimal, comma thousands: point", u'.', u',', u'.', u'.'},
      {"comma decimal, point thousands: point stays", u',', u'.', u'.', u'.'},
      {"other keys stay", u',', u' ', u'5', u'5'},
      {"keys above 255 stay", u',', u' ', u'\u2024', u'\u2024'},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFormatSettings settings;
    settings.DecimalSeparator = c.Decimal;
    settings.ThousandSeparator = c.Thousand;
    char16_t key = c.Typed;
    CFxNumEditKeyFunc::CorrectDecimalSeparator(key, settings);
    EXPECT_EQ(key, c.Expected);
  }
}

// A thousand separator above 255 whose low byte is a point: the whole character is compared,
// so the point still becomes the decimal separator.
TEST(NumEditKeyFunc, TheThousandSeparatorIsComparedAsAWholeCharacter) {
  TFormatSettings settings;
  settings.DecimalSeparator = u',';
  settings.ThousandSeparator = static_cast<char16_t>(0x012E);  // low byte 0x2E, '.'
  char16_t key = u'.';
  CFxNumEditKeyFunc::CorrectDecimalSeparator(key, settings);
  EXPECT_EQ(key, u',');
}

// In a grid's integer cell the keys go through the Czech row only; "+" is the digit 1.
TEST(NumEditKeyFunc, APlusInAnIntegerCellBecomesOne) {
  char16_t key = u'+';
  CFxNumEditKeyFunc::CorrectCzechCharAsNumber(key);
  EXPECT_EQ(key, u'1');
}

}  // namespace
}  // namespace kx::test
