#include "core/iKRLStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KxDictionary.h"
#include "core/iKRLEncodings.h"
#include "core/uRegex.h"
#include "fakes/AsciiBytes.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

std::string Utf8(StringView s) { return StringToUtf8(s); }

std::vector<String> Items(const TStrings& list) { return list.ToStringArray(); }

class KRLStringTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKRLEncodings(); }
  void TearDown() override { FinalizeKRLEncodings(); }
};

// ---------------------------------------------------------------------------------------------
// Searching and replacing

TEST(KRLStringSearch, SearchReplaceFollowsTheOptions) {
  struct Case {
    String text, search, replacement;
    TKRLSROptions options;
    String expected;
    int count;
  };
  const Case cases[] = {
      {u"Hello hello", u"hello", u"X", {srAll}, u"X X", 2},
      {u"Hello hello", u"hello", u"X", {srAll, srCase}, u"Hello X", 1},
      {u"Hello hello", u"hello", u"X", {}, u"X hello", 1},
      // Without srAll only the first occurrence is considered, even when srWord rejects it.
      {u"catalog cat", u"cat", u"X", {srWord}, u"catalog cat", 0},
      {u"catalog cat", u"cat", u"X", {srWord, srAll}, u"catalog X", 1},
      // A match right behind the previous one counts as preceded by a boundary.
      {u"abab", u"ab", u"X", {srWord, srAll}, u"abX", 1},
      {u"(cat),cat;cat", u"cat", u"dog", {srWord, srAll}, u"(dog),dog;dog", 3},
      // Locale upper-casing finds accented letters; the source's own characters stay around them.
      {u"Čaj a ČAJ", u"čaj", u"tea", {srAll}, u"tea a tea", 2},
      {u"aaa", u"a", u"aa", {srAll}, u"aaaaaa", 3},
      {u"text", u"", u"X", {srAll}, u"text", 0},
      {u"", u"a", u"X", {srAll}, u"", 0},
  };
  for (const Case& c : cases) {
    int count = -1;
    EXPECT_EQ(KRLString::SearchReplace(c.text, c.search, c.replacement, c.options, count), c.expected)
        << Utf8(c.text) << " / " << Utf8(c.search);
    EXPECT_EQ(count, c.count) << Utf8(c.text) << " / " << Utf8(c.search);
  }
  EXPECT_EQ(KRLString::SearchReplace(u"a-b", u"-", u"+", {srAll}), u"a+b");
}

TEST(KRLStringSearch, SearchCountsFromTheFirstSearchCharacter) {
  struct Case {
    String text, search;
    TKRLSROptions options;
    int first;
    int expected;
  };
  const Case cases[] = {
      {u"xx find", u"FIND", {}, 1, 4},
      {u"a find", u"find", {}, 3, 1},
      {u"xx find", u"FIND", {srCase}, 1, 0},
      {u"catalog cat", u"cat", {srWord}, 1, 9},
      {u"catalog", u"cat", {srWord}, 1, 0},
      {u"abc", u"c", {}, 4, 0},
      {u"abc", u"", {}, 1, 0},
      {u"ab", u"ab", {srWord, srAll}, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KRLString::Search(c.text, c.search, c.options, c.first), c.expected)
        << Utf8(c.text) << " / " << Utf8(c.search) << " from " << c.first;
}

TEST(KRLStringSearch, WordDelimitersAreExactlyTheListedCharacters) {
  String found;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    const String text = String(u"x") + char16_t(c);
    if (KRLString::Search(text, u"x", {srWord, srCase}) == 1) found.push_back(char16_t(c));
  }
  EXPECT_EQ(found, String(u"\t\n\r !\"$%'()*+,-./:;<=>?[\\]{|}~\u00A7"));
}

TEST(KRLStringSearch, SpecialCharactersAreExactlyTheListedOnes) {
  String found;
  for (char32_t c = 0; c <= 0xFFFF; ++c)
    if (KRLString::SpecCharCount(String(1, char16_t(c))) == 1) found.push_back(char16_t(c));
  EXPECT_EQ(found, String(u" !#$%&()*+,-./:;<=>?@[\\]^_`{|}~\u2019\u201D"));
  EXPECT_EQ(KRLString::SpecCharCount(u"a \"b' c#"), 3);
}

TEST(KRLStringSearch, PositionsOfSubstringsAndCharacterSets) {
  EXPECT_EQ(KRLString::Pos(u"b", u"abcb"), 2);
  EXPECT_EQ(KRLString::PosEx(u"b", u"abcb", 3), 4);
  EXPECT_EQ(KRLString::PosAtR(u"b", u"abcb"), 4);
  EXPECT_EQ(KRLString::PosAtR(u"aa", u"aaaa"), 3);  // overlapping occurrences count
  EXPECT_EQ(KRLString::PosAtR(u"x", u"abc"), 0);
  EXPECT_EQ(KRLString::PosAtR(u"", u"abc"), 0);
  // Both ways of walking (over the text or over the set) give the same answers.
  EXPECT_EQ(KRLString::CharPos(u"xc", u"abcabc"), 3);
  EXPECT_EQ(KRLString::CharPos(u"zyxwcb", u"abc"), 2);
  EXPECT_EQ(KRLString::CharPosR(u"xa", u"abcabc"), 4);
  EXPECT_EQ(KRLString::CharPosR(u"zyxwab", u"abc"), 2);
  EXPECT_EQ(KRLString::CharPos(u"xyz", u"abc"), 0);
  EXPECT_EQ(KRLString::CharPosR(u"xyz", u"ab"), 0);
  EXPECT_EQ(KRLString::CharPosInv(u" ", u"  ab "), 3);
  EXPECT_EQ(KRLString::CharPosInvR(u" ", u"  ab "), 4);
  EXPECT_EQ(KRLString::CharPosInv(u" ", u"   "), 0);
}

TEST(KRLStringSearch, CountsByCharacterCategory) {
  EXPECT_EQ(KRLString::CharCount(u'a', u"banana"), 3);
  EXPECT_EQ(KRLString::DigitCount(u"a1\u0663 2"), 3);
  EXPECT_EQ(KRLString::CapsLetterCount(u"ČaB1ž"), 2);
  EXPECT_EQ(KRLString::LowLetterCount(u"ČaB1ž"), 2);
}

// ---------------------------------------------------------------------------------------------
// Comparison and case

TEST(KRLStringCompare, SameFoldsAsciiLettersOnly) {
  EXPECT_FALSE(KRLString::Same(u"é", u"É"));
  EXPECT_TRUE(KRLString::Same(u"xyz", u"XYZ"));
  EXPECT_FALSE(KRLString::Same(u"xyz", u"XYZ", true));
  EXPECT_TRUE(KRLString::Same(u"é", u"é", true));
  EXPECT_FALSE(KRLString::Same(u"ab", u"abc"));
}

TEST(KRLStringCompare, StringSortCollation) {
  // Slovak sorts "ch" after "h"; the invariant order does not.
  EXPECT_EQ(KRLString::CompareStrWithStringSort(u"ch", u"h", true), 1);
  EXPECT_EQ(KRLString::CompareStrWithStringSort(u"ch", u"h", false), -1);
  // String sort: a hyphen is an ordinary symbol, sorting before letters.
  EXPECT_EQ(KRLString::CompareStrWithStringSort(u"co-op", u"coop"), -1);
  EXPECT_EQ(KRLString::CompareStrWithStringSort(u"a", u"A"), -1);
  EXPECT_EQ(KRLString::CompareTextWithStringSort(u"a", u"A"), 0);
  EXPECT_EQ(KRLString::CompareTextWithStringSort(u"Žaba", u"zaba"), 1);
  EXPECT_EQ(KRLString::CompareStrWithStringSort(u"abc", u"abc"), 0);
}

TEST(KRLStringCompare, CaseMapping) {
  EXPECT_EQ(KRLString::AnsiUpperCase(u"čaj ß"), u"ČAJ ß");
  EXPECT_EQ(KRLString::AnsiLowerCase(u"ČAJ"), u"čaj");
  EXPECT_EQ(KRLString::UpperFirstCharacter(u"abc"), u"Abc");
  EXPECT_EQ(KRLString::UpperFirstCharacter(u"čab"), u"čab");
  EXPECT_EQ(KRLString::UpperFirstCharacter(u""), u"");
  EXPECT_EQ(KRLString::SortChars(u"cBa"), u"aBc");
}

// ---------------------------------------------------------------------------------------------
// Prefixes, suffixes and parts

TEST(KRLStringParts, PrefixesAndSuffixes) {
  struct Case {
    String (*op)(StringView, StringView);
    String affix, text, expected;
  };
  const Case cases[] = {
      // Removal by ASCII upper-casing of the text: an affix given in lower case never matches.
      {KRLString::RemovePrefix, u"PRE", u"prefix", u"fix"},
      {KRLString::RemovePrefix, u"pre", u"prefix", u"prefix"},
      {KRLString::RemovePrefix, u"PREFIXES", u"prefix", u"prefix"},
      {KRLString::RemoveSufix, u"FIX", u"prefix", u"pre"},
      {KRLString::RemoveSufix, u"fix", u"prefix", u"prefix"},
      // Removal without regard to case under the locale.
      {KRLString::EnsureNoPrefix, u"pre", u"PREfix", u"fix"},
      {KRLString::EnsureNoPrefix, u"čí", u"ČÍslo", u"slo"},
      {KRLString::EnsureNoPrefix, u"x", u"prefix", u"prefix"},
      {KRLString::EnsureNoSuffix, u".XML", u"file.xml", u"file"},
      {KRLString::EnsureNoSuffix, u"longer than", u"short", u"short"},
      // Adding compares case-sensitively.
      {KRLString::AddSuffix, u"\\", u"dir", u"dir\\"},
      {KRLString::AddSuffix, u"\\", u"dir\\", u"dir\\"},
      {KRLString::AddSuffix, u"X", u"ax", u"axX"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(c.affix, c.text), c.expected) << Utf8(c.affix) << " / " << Utf8(c.text);
}

TEST(KRLStringParts, LeftRightRest) {
  struct Case {
    String (*op)(StringView, int);
    int n;
    String expected;
  };
  const Case cases[] = {
      {KRLString::Left, 2, u"ab"},  {KRLString::Left, 5, u"abc"},  {KRLString::Left, -1, u""},
      {KRLString::Right, 2, u"bc"}, {KRLString::Right, 5, u"abc"}, {KRLString::Right, 0, u""},
      {KRLString::Rest, 2, u"bc"},  {KRLString::Rest, 0, u"abc"},  {KRLString::Rest, 4, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(u"abc", c.n), c.expected) << c.n;
}

TEST(KRLStringParts, DelimitedSubstring) {
  EXPECT_EQ(KRLString::GetDelimitedSubstr(u"a[bc]d", u"[", u"]"), u"bc");
  EXPECT_EQ(KRLString::GetDelimitedSubstr(u"a[bc", u"[", u"]"), u"");
  EXPECT_EQ(KRLString::GetDelimitedSubstr(u"a[bc", u"[", u"]", true), u"bc");
  EXPECT_EQ(KRLString::GetDelimitedSubstr(u"abc]", u"[", u"]", true), u"");
  EXPECT_EQ(KRLString::GetDelimitedSubstr(u"<<x>>", u"<<", u">>"), u"x");
}

TEST(KRLStringParts, TrapStrCutsThePieceBeforeTheSeparator) {
  String s = u"a, b,c";
  EXPECT_EQ(KRLString::TrapStr(s, u","), u"a");
  EXPECT_EQ(s, u" b,c");
  EXPECT_EQ(KRLString::TrapStr(s, u","), u" b");
  EXPECT_EQ(KRLString::TrapStr(s, u","), u"c");
  EXPECT_EQ(s, u"");
  s = u" \tkey\t :=value";
  EXPECT_EQ(KRLString::TrapStrTrim(s, u":="), u"key");
  EXPECT_EQ(s, u"value");

  TStringList list;
  list.Add(u"old");
  KRLString::TrapStrToStrings(u"a;;b;", u";", list);
  EXPECT_EQ(Items(list), (std::vector<String>{u"a", u"", u"b"}));
}

// ---------------------------------------------------------------------------------------------
// Classification

TEST(KRLStringClassify, TextClasses) {
  struct Case {
    String text;
    bool numeric, integer, blank, blankEx, hex;
  };
  const Case cases[] = {
      {u"", true, false, true, true, true},          {u"-", false, false, false, false, false},
      {u"+12", false, true, false, false, false},    {u"-7", false, true, false, false, false},
      {u"12", true, true, false, false, true},       {u"1 2", false, false, false, false, false},
      {u"\u0001", false, false, true, false, false}, {u" \t\r\n", false, false, true, true, false},
      {u"0aFf", false, false, false, false, true},   {u"0g", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string name = Utf8(c.text);
    EXPECT_EQ(KRLString::IsNumeric(c.text), c.numeric) << name;
    EXPECT_EQ(KRLString::IsInteger(c.text), c.integer) << name;
    EXPECT_EQ(KRLString::IsBlank(c.text), c.blank) << name;
    EXPECT_EQ(KRLString::IsBlankEx(c.text), c.blankEx) << name;
    EXPECT_EQ(KRLString::IsHexString(c.text), c.hex) << name;
  }
}

TEST(KRLStringClassify, WideHexAndPatterns) {
  EXPECT_TRUE(KRLString::IsWideHexString(u"41004200"));
  EXPECT_FALSE(KRLString::IsWideHexString(u"4142"));
  EXPECT_FALSE(KRLString::IsWideHexString(u"410042"));
  EXPECT_FALSE(KRLString::IsWideHexString(u"0D01"));
  EXPECT_TRUE(KRLString::IsWideHexString(u""));

  TKxCharPattern digits;
  for (int c = '0'; c <= '9'; ++c) digits.set(static_cast<std::size_t>(c));
  EXPECT_TRUE(KRLString::ValidateThruPattern(u"0123", digits));
  EXPECT_TRUE(KRLString::ValidateThruPattern(u"", digits));
  EXPECT_FALSE(KRLString::ValidateThruPattern(u"01a", digits));
  TKxCharPattern all;
  all.set();
  EXPECT_TRUE(KRLString::ValidateThruPattern(u"\u00FF", all));
  EXPECT_FALSE(KRLString::ValidateThruPattern(u"\u0130", all));  // above U+00FF is never in a pattern
}

// ---------------------------------------------------------------------------------------------
// Padding, trimming and building

TEST(KRLStringBuild, Padding) {
  struct Case {
    String (*pad)(StringView, int, char16_t);
    String text;
    int len;
    char16_t ch;
    String expected;
  };
  const Case cases[] = {
      {KRLString::PadL, u"7", 3, u'0', u"007"},     {KRLString::PadL, u"12345", 3, u'0', u"123"},
      {KRLString::PadL, u"abc", -1, u'0', u""},     {KRLString::PadR, u"7", 3, u'.', u"7.."},
      {KRLString::PadR, u"12345", 3, u'.', u"123"}, {KRLString::PadC, u"ab", 5, u'*', u"*ab**"},
      {KRLString::PadC, u"ab", 6, u'*', u"**ab**"}, {KRLString::PadC, u"uvwxyz", 4, u'*', u"vwxy"},
      {KRLString::PadC, u"uvwxy", 2, u'*', u"vw"},  {KRLString::PadC, u"abc", 3, u'*', u"abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pad(c.text, c.len, c.ch), c.expected) << Utf8(c.text) << " " << c.len;
}

TEST(KRLStringBuild, TrimmingAndStripping) {
  EXPECT_EQ(KRLString::Trim(u"xxaxbxx", u"x"), u"axb");
  EXPECT_EQ(KRLString::TrimL(u"xyaxy", u"yx"), u"axy");
  EXPECT_EQ(KRLString::TrimR(u"xyaxy", u"yx"), u"xya");
  EXPECT_EQ(KRLString::Trim(u"xxx", u"x"), u"");
  EXPECT_EQ(KRLString::StripNonAlphaNumeric(String(u"a-b\0c", 5)), u"ab");
  EXPECT_EQ(KRLString::StripNonAlphaNumeric(u"Á1 z_Z"), u"1zZ");
}

TEST(KRLStringBuild, DuplicateCharactersCollapseIgnoringCase) {
  EXPECT_EQ(KRLString::RemoveDuplicateCharacters(u"a  b   c", u" "), u"a b c");
  EXPECT_EQ(KRLString::RemoveDuplicateCharacters(u"x--y__z", u"-_"), u"x-y_z");
  // Once "aa" occurs, the replacement ignores case and "Aa" goes too.
  EXPECT_EQ(KRLString::RemoveDuplicateCharacters(u"aaAa", u"a"), u"a");
  EXPECT_EQ(KRLString::RemoveDuplicateCharacters(u"aA", u"a"), u"aA");
}

TEST(KRLStringBuild, FillChar) {
  EXPECT_EQ(KRLString::FillChar(u"uvwxyz", 3, 2, u'*'), u"uv**yz");
  EXPECT_EQ(KRLString::FillChar(u"xyz", 2, 10, u'*'), u"x**");
  EXPECT_EQ(KRLString::FillChar(u"xyz", 5, 1, u'*'), u"xyz");
  EXPECT_EQ(KRLString::FillChar(u"xyz", 1, -3, u'*'), u"xyz");
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { KRLString::FillChar(u"xyz", 0, 1, u'*'); }),
            u"Assertion failure (kx/krl/iKRLStrings, line 1545)");
}

TEST(KRLStringBuild, Repetition) {
  EXPECT_EQ(KRLString::Replicate(u'x', 3), u"xxx");
  EXPECT_EQ(KRLString::Replicate(u'x', -1), u"");
  EXPECT_EQ(KRLString::StringOfChar(u'-', 2), u"--");
  EXPECT_EQ(KRLString::DupeString(u"ab", 3), u"ababab");
  EXPECT_EQ(KRLString::DupeString(u"ab", 0), u"");
  EXPECT_EQ(KRLString::LineBreak(), u"\r\n");
  EXPECT_EQ(KRLString::LineBreak(2), u"\r\n\r\n");
}

TEST(KRLStringBuild, RandomTextUsesDigitsAndCapitals) {
  const String r = KRLString::Random(200);
  ASSERT_EQ(r.size(), 200u);
  for (char16_t c : r) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) << int(c);
  EXPECT_EQ(KRLString::Random(0), u"");
}

TEST(KRLStringBuild, SetLengthKeepsTheLeadingCharacters) {
  String s = u"abcd";
  KRLString::SetLength(s, 2);
  EXPECT_EQ(s, u"ab");
  KRLString::SetLength(s, 3);
  EXPECT_EQ(s, String(u"ab\0", 3));
  AnsiString a("abcd", 1252);
  KRLString::SetLength(a, 1);
  EXPECT_EQ(a, AnsiString("a", 1252));
}

// ---------------------------------------------------------------------------------------------
// Quoting

TEST(KRLStringQuote, QuotingRules) {
  EXPECT_EQ(KRLString::QuotedStr(u"it's"), u"'it's'");
  EXPECT_EQ(KRLString::DoubleQuotedStr(u"say \"hi\""), u"\"say \"hi\"\"");
  EXPECT_EQ(KRLString::QuotedStrIfNeed(u"'done'"), u"'done'");
  EXPECT_EQ(KRLString::QuotedStrIfNeed(u"'"), u"'''");
  EXPECT_EQ(KRLString::QuotedStrIfNeed(u"x"), u"'x'");
  EXPECT_EQ(KRLString::DeQuotedStr(u"'"), u"'");
  EXPECT_EQ(KRLString::DeQuotedStr(u"''"), u"");
  EXPECT_EQ(KRLString::DeQuotedStr(u"'it''s'"), u"it''s");
  EXPECT_EQ(KRLString::DeQuotedStr(u"plain"), u"plain");
  EXPECT_EQ(KRLString::SysQuotedStrWhenContainsChars(u"it's", u"'"), u"'it''s'");
  EXPECT_EQ(KRLString::SysQuotedStrWhenContainsChars(u"a b", u" ;"), u"'a b'");
  EXPECT_EQ(KRLString::SysQuotedStrWhenContainsChars(u"ab", u" ;"), u"ab");
  EXPECT_EQ(KRLString::EncodeNotAsciiAsHex(u"aé", u"#"), u"a#00E9");
  EXPECT_EQ(KRLString::EncodeNotAsciiAsHex(u"\u007F\u0080\u20AC", u"\\u"), u"\u007F\\u0080\\u20AC");
}

// ---------------------------------------------------------------------------------------------
// Splitting and joining

TEST(KRLStringSplit, SplitIntoAPlatformList) {
  struct Case {
    String text, delimiter;
    std::vector<String> expected;
  };
  const Case cases[] = {
      {u"a;;b;", u";", {u"a", u"", u"b"}},     {u"", u";", {}},         {u";a", u";", {u"", u"a"}},
      {u"a<>b<>c", u"<>", {u"a", u"b", u"c"}}, {u"a;b", u"", {u"a;b"}}, {u"abc", u";", {u"abc"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.Add(u"stale");
    KRLString::Split(c.text, c.delimiter, &list);
    EXPECT_EQ(Items(list), c.expected) << Utf8(c.text);
  }
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { KRLString::Split(u"a", u";", nullptr); }),
            u"Assertion failure (kx/krl/iKRLStrings, line 1432)");
}

TEST(KRLStringSplit, SplitIntoAFrameworkList) {
  Ref<IKxListString> list = KRLString::Split(u"a;;b;", u";");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->ToArray(), (std::vector<String>{u"a", u"", u"b"}));
  Ref<IKxListString> again;
  EXPECT_TRUE(Supports<IKxListString>(list, again));
  EXPECT_EQ(KRLString::Split(u"", u";")->GetCount(), 0);
  EXPECT_EQ(KRLString::Join(KRLString::Split(u"x;y", u";"), u"+"), u"x+y");
}

TEST(KRLStringSplit, JoinSkipsTheDelimiterWhileTheResultIsBlank) {
  struct Case {
    std::vector<String> items;
    String expected;
  };
  const Case cases[] = {
      {{u"", u"a", u"b"}, u"a,b"},
      {{u"a", u"", u"b"}, u"a,,b"},
      {{u" ", u"a"}, u" a"},
      {{}, u""},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.AddStrings(c.items);
    EXPECT_EQ(KRLString::Join(&list, u","), c.expected);
    Ref<IKxList<String>> kxList = CFxCollectionsFactory<String>::NewList();
    for (const String& s : c.items) kxList->Add(s);
    EXPECT_EQ(KRLString::Join(kxList, u","), c.expected);
  }
  EXPECT_EQ(KRLString::Join(static_cast<const TStrings*>(nullptr), u","), u"");
  EXPECT_EQ(KRLString::Join(Ref<IKxList<String>>(), u","), u"");

  Ref<IKxList<String>> quoted = CFxCollectionsFactory<String>::NewList();
  quoted->Add(u"it's");
  quoted->Add(u"b");
  EXPECT_EQ(KRLString::Join(quoted, u", ", true), u"'it's', 'b'");
}

TEST(KRLStringSplit, JoinOfAHashSetPassesEachItemThroughTheModifier) {
  Ref<IKxHashSet<String>> set = CFxHashSetFactory<String>::New();
  set->Add(u"");
  set->Add(u"b");
  // Items come in the set's own order; the delimiter goes between them even after an empty one.
  const std::vector<String> order = set->ToArray();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(KRLString::Join(set, u"|", [](const String& s) { return u"<" + s + u">"; }),
            u"<" + order[0] + u">|<" + order[1] + u">");
  EXPECT_EQ(KRLString::Join(set, u"|"), order[0] + u"|" + order[1]);
}

// ---------------------------------------------------------------------------------------------
// Numbers, bytes and lengths

TEST_F(KRLStringTest, BytesAndEightBitText) {
  EXPECT_EQ(KRLString::BytesOf(u"Aľ"), (TBytes{0x41, 0x00, 0x3E, 0x01}));
  EXPECT_EQ(KRLString::StringOf(TBytes{0x41, 0x00, 0x3E, 0x01}), u"Aľ");
  EXPECT_EQ(KRLString::UnicodeStringOf(TBytes{0x41, 0x00}), u"A");
  EXPECT_EQ(KRLString::AnsiBytesOf(AnsiString("\xBE", 1250)), TBytes{0xBE});
  const AnsiString ansi = KRLString::AnsiStringOf(TBytes{0xBE, 0x41});
  EXPECT_EQ(ansi, AnsiString("\xBE"
                             "A",
                             1250));
  const TKxAnsiString kx = KRLString::KxAnsiStringOf(TBytes{0xBE});
  EXPECT_EQ(kx.Bytes(), "\xBE");
  EXPECT_EQ(AnsiToString(kx), u"ľ");
  EXPECT_EQ(KRLString::ByteLength(AnsiString("abc", 1250)), 3);
  EXPECT_EQ(KRLString::ByteLength(u"abc"), 6);
  EXPECT_EQ(KRLString::StrLen("abc"), 3);
  EXPECT_EQ(KRLString::StrLen(u"ab\0c"), 2);
  EXPECT_EQ(KRLString::StrLen(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(KRLAnsiString::LowerCase(AnsiString("AbZ\xC8", 1250)), AnsiString("abz\xC8", 1250));
}

TEST(KRLStringNumbers, ConversionsRaiseThePlatformError) {
  EXPECT_EQ(KRLString::StrToInt(u"  $1F"), 31);
  EXPECT_EQ(MessageOf<EConvertError>([] { KRLString::StrToInt(u"12x"); }), u"'12x' is not a valid integer value");
  EXPECT_EQ(KRLString::StrToIntDef(u"x", 7), 7);
  EXPECT_TRUE(KRLString::StrToBool(u"tRUE"));
  EXPECT_FALSE(KRLString::StrToBool(u"0"));
  EXPECT_EQ(MessageOf<EConvertError>([] { KRLString::StrToBool(u"ano"); }), u"'ano' is not a valid boolean value");
}

TEST(KRLMemTest, CharacterBuffers) {
  char16_t* p = KRLMem::CharAllocMem(4);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 0);
  p[0] = u'a';
  p[3] = u'd';
  KRLMem::CharReallocMem(p, 100);
  EXPECT_EQ(p[0], u'a');
  EXPECT_EQ(p[3], u'd');
  KRLMem::CharFreeMem(p, 100);
  char16_t* q = nullptr;
  KRLMem::CharGetMem(q, 2);
  ASSERT_NE(q, nullptr);
  KRLMem::CharFreeMem(q);
}

// ---------------------------------------------------------------------------------------------
// Tokens

TEST(KRLTokenTest, FrontTokensSkipSeparatorRuns) {
  String s = u";;a;;b";
  EXPECT_EQ(KRLToken::GetToken(s, u";"), u"a");
  EXPECT_EQ(s, u"b");
  EXPECT_EQ(KRLToken::GetToken(s, u";"), u"b");
  EXPECT_EQ(s, u"");
  EXPECT_EQ(KRLToken::GetToken(s, u";"), u"");
  s = u"x, y;z";
  EXPECT_EQ(KRLToken::GetToken(s, u",;"), u"x");
  EXPECT_EQ(s, u" y;z");
}

TEST(KRLTokenTest, FrontTokensWithTheFlag) {
  String s;
  String token = u"stale";
  EXPECT_FALSE(KRLToken::GetToken(s, u",", token, false));
  EXPECT_EQ(token, u"");
  s = u",,";
  EXPECT_FALSE(KRLToken::GetToken(s, u",", token, true));
  s = u",a";
  EXPECT_TRUE(KRLToken::GetToken(s, u",", token, false));
  EXPECT_EQ(token, u"");
  EXPECT_EQ(s, u"a");

  struct Case {
    String text;
    bool ignoreBlank;
    std::vector<String> expected;
  };
  const Case cases[] = {
      {u"a,,b,", false, {u"a", u"", u"b"}},
      {u",a", false, {u"", u"a"}},
      {u"a,,b,", true, {u"a", u"b"}},
      {u",,a", true, {u"a"}},
      {u"", false, {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.Add(u"stale");
    KRLToken::TokenToStrings(c.text, u',', list, c.ignoreBlank);
    EXPECT_EQ(Items(list), c.expected) << Utf8(c.text) << " " << c.ignoreBlank;
  }
}

TEST(KRLTokenTest, BackTokens) {
  String s = u"a,b,,";
  EXPECT_EQ(KRLToken::GetTokenR(s, u","), u"b");
  EXPECT_EQ(s, u"a");
  EXPECT_EQ(KRLToken::GetTokenR(s, u","), u"a");
  EXPECT_EQ(s, u"");
  s = u"p;q,r";
  EXPECT_EQ(KRLToken::GetTokenR(s, u",;"), u"r");
  EXPECT_EQ(s, u"p;q");
}

TEST(KRLTokenTest, ListsToAndFromTokens) {
  TStringList list;
  list.Add(u"keep");
  KRLToken::TokenToStringsX(u";a;;b;", u";", list, false);
  EXPECT_EQ(Items(list), (std::vector<String>{u"keep", u"a", u"b"}));
  KRLToken::TokenToStringsX(u"c", u";", list);
  EXPECT_EQ(Items(list), (std::vector<String>{u"c"}));

  struct Case {
    std::vector<String> items;
    String expected;
  };
  const Case cases[] = {
      {{u"", u"a", u""}, u"a;"},
      {{u"a", u"b"}, u"a;b"},
      {{u"", u""}, u""},
      {{}, u""},
  };
  for (const Case& c : cases) {
    TStringList items;
    items.AddStrings(c.items);
    EXPECT_EQ(KRLToken::TokenFromStrings(u';', items), c.expected);
  }
  TStringList two;
  two.AddStrings(std::vector<String>{u"a", u"b"});
  EXPECT_EQ(KRLToken::TokenFromStringsX(u", ", two), u"a, b");
}

TEST_F(KRLStringTest, CompactTokenedStringCountsInSortedOrder) {
  struct Case {
    String text, expected;
  };
  const Case cases[] = {
      {u"x;y,x;;x", u"x(3); y"},
      {u"b,a;b", u"a; b(2)"},
      {u"a; b", u" b; a"},  // tokens keep their spaces, and a space sorts first
      {u"B,b", u"B(2)"},    // the list compares without case; the first spelling stays
      {u"  ", u""},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(KRLToken::CompactTokenedString(c.text), c.expected) << Utf8(c.text);
}

// ---------------------------------------------------------------------------------------------
// Multi-choice texts

TEST(KALTokenTest, ItemsComeOffTheFront) {
  struct Case {
    String text;
    std::vector<String> items;  // the items in order, until the text is empty
  };
  const Case cases[] = {
      {u"'it''s', b", {u"it's", u" b"}},  // a plain item keeps the white space its match took
      {u"a,b", {u"a", u"b"}},
      {u"'a,b','c'", {u"a,b", u"c"}},
      {u"''", {u""}},
      {u"'a' , 'b' ", {u"a", u"b"}},  // a quoted item after white space is unquoted too
      {u"'a,b", {u"a", u"b"}},        // an unclosed apostrophe: the match is cut off whole
      {u"a,,", {u"a"}},               // only commas left: the text becomes empty
  };
  for (const Case& c : cases) {
    TKxRegEx re;
    String text = c.text;
    std::vector<String> items;
    while (!text.empty() && items.size() < 10) items.push_back(KALToken::GetTokenFromMultiChoiceText(text, re));
    EXPECT_EQ(items, c.items) << Utf8(c.text);
  }

  // Nothing to take: the text stays as it is.
  TKxRegEx re;
  for (String text : {String(u"'"), String(u"")}) {
    const String before = text;
    EXPECT_EQ(KALToken::GetTokenFromMultiChoiceText(text, re), u"");
    EXPECT_EQ(text, before);
  }
}

TEST_F(KRLStringTest, CompactTokenedMultiChoiceStringCountsItems) {
  struct Case {
    String text, expected;
  };
  const Case cases[] = {
      {u"'a',b,'a'", u"a(2); b"},
      {u"'x;y',x;y,'x;y'", u"x;y(3)"},
      {u"'it''s',b", u"b; it's"},
      {u"'", u""},  // a lone apostrophe gives no item, and the count stops
      {u"a,'", u"a"},
      {u"  ", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(KALToken::CompactTokenedMultiChoiceString(c.text), c.expected) << Utf8(c.text);
}

// ---------------------------------------------------------------------------------------------
// Base64

TEST(KRLBase64Test, TheStandardVectorsBothWays) {
  const std::pair<const char*, const char16_t*> vectors[] = {
      {"", u""},
      {"f", u"Zg=="},
      {"fo", u"Zm8="},
      {"foo", u"Zm9v"},
      {"foob", u"Zm9vYg=="},
      {"fooba", u"Zm9vYmE="},
      {"foobar", u"Zm9vYmFy"},
      {"abc", u"YWJj"},
      {"ab", u"YWI="},
      {"a", u"YQ=="},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(KRLBase64::EncodeBase64(Ascii(plain)), encoded) << plain;
    EXPECT_EQ(KRLBase64::DecodeBase64(encoded), Ascii(plain)) << plain;
  }
  TBytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const String text = KRLBase64::EncodeBase64(all);
  EXPECT_EQ(text.substr(0, 8), u"AAECAwQF");
  EXPECT_EQ(text.substr(text.size() - 8), u"/P3+/w==");
  EXPECT_EQ(KRLBase64::DecodeBase64(text), all);
}

TEST(KRLBase64Test, DecodingIsLenient) {
  struct Case {
    String text;
    TBytes expected;
  };
  const Case cases[] = {
      {u"YW Jj", Ascii("abc")},          {u"YW\r\nJj", Ascii("abc")}, {u"YWI", Ascii("ab")}, {u"Y", {}},
      {u"YQ==YQ==", {0x61, 0x06, 0x10}}, {u"YéW Jj", Ascii("abc")},   {u"!!!", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(KRLBase64::DecodeBase64(c.text), c.expected) << Utf8(c.text);
}

TEST(KRLBase64Test, StreamsAreEncodedWholeAndKeepTheirPosition) {
  TBytesStream stream(Ascii("foobar"));
  stream.SetPosition(4);
  EXPECT_EQ(KRLBase64::EncodeBase64(&stream), u"Zm9vYmFy");
  EXPECT_EQ(stream.Position(), 4);
  TBytesStream empty;
  EXPECT_EQ(KRLBase64::EncodeBase64(&empty), u"");
  EXPECT_EQ(MessageOf<EAssertionFailed>([] { KRLBase64::EncodeBase64(static_cast<TStream*>(nullptr)); }),
            u"Assertion failure (kx/krl/iKRLStrings, line 1868)");
}

}  // namespace
}  // namespace kx
