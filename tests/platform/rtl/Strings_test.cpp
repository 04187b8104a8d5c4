/*
 * Checks the free string functions on literal input: UTF-8 conversion, one-based positions,
 * comparison, trimming, quoting and number texts. The tests share no state. Malformed sequences
 * and positions outside the string are expected to give a defined result instead of an error.
 */
#include "platform/rtl/Strings.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Strings, Utf8RoundTripAndMalformedInput) {
  const String text = u"Žluťoučký kůň €\U0001F600";
  EXPECT_EQ(Utf8ToString(StringToUtf8(text)), text);
  EXPECT_EQ(Utf8ToString("a\xC3"), u"a\uFFFD");          // cut sequence
  // One replacement character stands for the whole bad sequence here, not one for each byte.
  EXPECT_EQ(Utf8ToString("\xC0\xAF"), u"\uFFFD");         // overlong form
  EXPECT_EQ(Utf8ToString("\xED\xA0\x80x"), u"\uFFFDx");   // encoded surrogate
  EXPECT_EQ(StringToUtf8(String(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// A leading run of ASCII is taken four units at a time: whatever follows it, wherever the run
// ends against those blocks, is still encoded.
TEST(Strings, Utf8AfterAsciiRunsOfEveryLength) {
  struct Case {
    String tail;
    std::string expected;
  };
  const Case cases[] = {
      {u"", ""},
      {u"\u017E", "\xC5\xBE"},
      {u"\u20AC!", "\xE2\x82\xAC!"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {String(1, char16_t(0xDC00)) + u"x", "\xEF\xBF\xBDx"},
      {u"\u0080", "\xC2\x80"},
  };
  // Lengths 0 to 9 cover no block, one and two full blocks of four, and each possible remainder.
  for (std::size_t length = 0; length <= 9; ++length) {
    const std::string ascii = std::string("abcdefghi").substr(0, length);
    for (const Case& c : cases)
      EXPECT_EQ(StringToUtf8(Utf8ToString(ascii) + c.tail), ascii + c.expected) << length << " " << c.expected;
  }
}

TEST(Strings, OneBasedPositions) {
  EXPECT_EQ(Pos(u"b", u"abcb"), 2);
  EXPECT_EQ(Pos(u"b", u"abcb", 3), 4);
  EXPECT_EQ(Pos(u"", u"abc"), 0);
  EXPECT_EQ(Pos(u"x", u"abc"), 0);
  EXPECT_EQ(Pos(u"a", u"abc", 0), 0);
  EXPECT_EQ(Copy(u"abcdef", 2, 3), u"bcd");
  // A start of 0 counts as 1, and the length is not shortened for it.
  EXPECT_EQ(Copy(u"abcdef", 0, 2), u"ab");
  EXPECT_EQ(Copy(u"abcdef", 7, 2), u"");
  EXPECT_EQ(Copy(u"abcdef", 5, 100), u"ef");
  String s = u"abcdef";
  Delete(s, 2, 2);
  EXPECT_EQ(s, u"adef");
  Delete(s, 10, 1);
  EXPECT_EQ(s, u"adef");
  Insert(u"XY", s, 2);
  EXPECT_EQ(s, u"aXYdef");
  Insert(u"!", s, 100);
  EXPECT_EQ(s, u"aXYdef!");
}

TEST(Strings, PlainComparisonsFoldAsciiOnly) {
  EXPECT_EQ(StrIComp(u"abc", u"ABC"), 0);
  EXPECT_NE(StrIComp(u"č", u"Č"), 0);
  // By plain code units a (97) would follow B (66), so this holds only if case is folded first.
  EXPECT_LT(StrIComp(u"a", u"B"), 0);
  EXPECT_EQ(StrLComp(u"abcX", u"abcY", 3), 0);
  EXPECT_LT(StrLComp(u"ab", u"abc", 5), 0);
  EXPECT_TRUE(SameText(u"Hello", u"hELLO"));
  EXPECT_FALSE(SameText(u"Čau", u"čau"));
  EXPECT_EQ(UpperCase(u"ščx"), u"ščX");
}

TEST(Strings, TrimQuoteAndNumbers) {
  EXPECT_EQ(Trim(u" \t a b \r\n"), u"a b");
  EXPECT_EQ(TrimLeft(u"  a "), u"a ");
  EXPECT_EQ(TrimRight(u"  a "), u"  a");
  EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
  // Written as a subtraction because 9223372036854775808 alone does not fit a long long.
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), u"-9223372036854775808");
  EXPECT_EQ(IntToHex(0xBE, 4), u"00BE");
  // The digit count is a minimum: it pads with zeros but never cuts.
  EXPECT_EQ(IntToHex(0xDEADBEEF, 2), u"DEADBEEF");
}

}  // namespace
}  // namespace kx
