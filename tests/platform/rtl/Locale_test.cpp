#include "platform/rtl/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace kx {
namespace {

TEST(Locale, CaseMappingKeepsLengths) {
  struct Case {
    String in, upper, lower;
  };
  const Case cases[] = {
      {u"žluťoučký kůň", u"ŽLUŤOUČKÝ KŮŇ", u"žluťoučký kůň"},
      {u"ĽaDoVá Ďateľ", u"ĽADOVÁ ĎATEĽ", u"ľadová ďateľ"},
      {u"Straße", u"STRAßE", u"straße"},  // full mapping would give SS and change the length
      {u"ŉ", u"ŉ", u"ŉ"},                  // likewise ʼN
      {u"\U00010428x", u"\U00010400X", u"\U00010428x"},  // a letter beyond the BMP
      {u"a1-_'", u"A1-_'", u"a1-_'"},
      {String(1, char16_t(0xD800)) + u"a", String(1, char16_t(0xD800)) + u"A",
       String(1, char16_t(0xD800)) + u"a"},  // a lone surrogate passes through
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiUpperCase(c.in), c.upper);
    EXPECT_EQ(AnsiLowerCase(c.in), c.lower);
    EXPECT_EQ(AnsiUpperCase(c.in).size(), c.in.size());
  }
}

// The order a Slovak reader expects: č after c, ch after h, š after s, ž after z as letters of
// their own; ď and ľ sort with d and l and only break ties.
TEST(Locale, SlovakWordsSortAsInADictionary) {
  const std::vector<String> expected = {
      u"cesta", u"cvik", u"čaj", u"ďateľ", u"dom", u"dub", u"hrad", u"hus", u"chlieb", u"ihla",
      u"lad",   u"ľad",  u"lampa", u"sova", u"šaty", u"tma", u"zima", u"zub", u"žaba"};
  std::vector<String> words = expected;
  std::reverse(words.begin(), words.end());
  std::stable_sort(words.begin(), words.end(),
                   [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; });
  EXPECT_EQ(words, expected);
}

TEST(Locale, CaseCountsOnlyInTheCaseSensitiveCompare) {
  EXPECT_EQ(AnsiCompareText(u"Čaj", u"čaj"), 0);
  EXPECT_TRUE(AnsiSameText(u"ŽABA", u"žaba"));
  EXPECT_FALSE(AnsiSameStr(u"ŽABA", u"žaba"));
  EXPECT_LT(AnsiCompareStr(u"abc", u"Abc"), 0);  // lower case first, as the platform's string sort
  EXPECT_GT(AnsiCompareStr(u"Abc", u"abc"), 0);
  EXPECT_LT(AnsiCompareStr(u"Abc", u"abd"), 0);  // case only breaks ties
  // Accents are not case: they still tell words apart without case.
  EXPECT_NE(AnsiCompareText(u"lad", u"ľad"), 0);
  EXPECT_FALSE(AnsiSameText(u"e", u"é"));
}

TEST(Locale, PunctuationIsNotIgnored) {
  EXPECT_FALSE(AnsiSameText(u"coop", u"co-op"));
  EXPECT_FALSE(AnsiSameText(u"ab", u"a'b"));
  EXPECT_LT(AnsiCompareText(u"", u"a"), 0);
  EXPECT_EQ(AnsiCompareText(u"", u""), 0);
  // Symbols sort before letters and digits.
  EXPECT_LT(AnsiCompareText(u"-x", u"ax"), 0);
  EXPECT_LT(AnsiCompareText(u"1", u"a"), 0);
}

TEST(Locale, SharedCollatorServesManyThreads) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 500; ++i) {
        if (AnsiCompareText(u"chlieb", u"hrad") <= 0 || !AnsiSameText(u"Ď", u"ď")) {
          ++failures[t];
        }
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace kx
