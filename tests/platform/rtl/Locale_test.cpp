#include "platform/rtl/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <utility>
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

// Every text of up to ALength characters from AAlphabet.
std::vector<String> AllTexts(std::u16string_view AAlphabet, std::size_t ALength) {
  std::vector<String> texts = {u""};
  for (std::size_t from = 0, length = 1; length <= ALength; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const char16_t c : AAlphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  return texts;
}

// Names are compared without the collator; every pair of short such texts (marks of names and GUID
// texts, digits, letters around the "ch" digraph, both cases) must come out as the collator has it.
TEST(Locale, NamesCompareAsTheCollatorHasThem) {
  for (const auto& [alphabet, length] : {std::pair<std::u16string_view, std::size_t>{u"_-.{}09acChHiz", 2},
                                         std::pair<std::u16string_view, std::size_t>{u"-0acChHi", 3}}) {
    const std::vector<String> texts = AllTexts(alphabet, length);
    int mismatches = 0;
    for (const String& a : texts)
      for (const String& b : texts) {
        const int expected = CompareStringSort(a, b, true, true) - CSTR_EQUAL;
        const int got = AnsiCompareText(a, b);
        if ((got > 0) - (got < 0) != expected && ++mismatches <= 5)
          ADD_FAILURE() << StringToUtf8(a) << " vs " << StringToUtf8(b) << ": " << got << ", collator " << expected;
      }
    EXPECT_EQ(mismatches, 0) << StringToUtf8(String(alphabet));
  }
}

// Printable ASCII (file names) is told equal or not without the collator: no symbol is ignored,
// only case.
TEST(Locale, PrintableTextIsSameAsTheCollatorHasIt) {
  const std::vector<String> texts = AllTexts(u" .-'~aA", 3);
  int mismatches = 0;
  for (const String& a : texts)
    for (const String& b : texts) {
      const bool expected = CompareStringSort(a, b, true, true) == CSTR_EQUAL;
      if (AnsiSameText(a, b) != expected && ++mismatches <= 5)
        ADD_FAILURE() << "'" << StringToUtf8(a) << "' vs '" << StringToUtf8(b) << "': collator " << expected;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(AnsiSameText(u"KESTREL.CFG", u"Kestrel.cfg"));
  EXPECT_FALSE(AnsiSameText(u"krl280.bpl", u"krl280.bp"));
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
