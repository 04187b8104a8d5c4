/*
 * Checks the regular expression class, its replacement templates and the one-shot functions built
 * around them. The usual path is to set options, pattern and subject, search with Match or
 * MatchAgain, read the groups, and then replace. The object keeps state between these calls: the
 * compiled pattern, the start position and the last match, and many tests check which call keeps
 * or resets which part. Positions count from 1 in UTF-16 code units, and 0 stands for a group that
 * took no part. The engine binding lies outside the objects, so the test that changes it also
 * restores it.
 */
#include "core/uRegex.h"

#include <gtest/gtest.h>

#include <string>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

using Opt = TKxRegEx::TKxPerlRegExOption;

// Test failure output takes narrow text, so UTF-16 patterns are converted before they are
// streamed.
std::string Shown(StringView s) { return StringToUtf8(s); }

// ---------------------------------------------------------------------------------------------
// Matching through a subject

TEST(TKxRegExMatch, WalksThroughTheSubject) {
  TKxRegEx re;
  re.SetRegEx(u"b");
  re.SetSubject(u"abcb");
  ASSERT_TRUE(re.Match());
  EXPECT_TRUE(re.GetFoundMatch());
  EXPECT_EQ(re.GetMatchedOffset(), 2);
  EXPECT_EQ(re.GetMatchedLength(), 1);
  EXPECT_EQ(re.GetMatchedExpression(), u"b");
  // Start moves to the character after the match, 2 + 1 = 3, and MatchAgain searches from there.
  // After the match at 4 it is 5, one past the end of the four characters, so the third search
  // fails and clears the found state.
  EXPECT_EQ(re.GetStart(), 3);
  ASSERT_TRUE(re.MatchAgain());
  EXPECT_EQ(re.GetMatchedOffset(), 4);
  EXPECT_EQ(re.GetStart(), 5);
  EXPECT_FALSE(re.MatchAgain());
  EXPECT_FALSE(re.GetFoundMatch());
  // Match always begins again at the first character.
  ASSERT_TRUE(re.Match());
  EXPECT_EQ(re.GetMatchedOffset(), 2);
}

TEST(TKxRegExMatch, StartRules) {
  TKxRegEx re;
  re.SetRegEx(u"b");
  re.SetSubject(u"abcb");
  EXPECT_EQ(re.GetStart(), 1);
  // Starting at 3 skips the "b" at 2, so the first hit is the one at 4. MatchAgain honours a start
  // that was set by hand, without an earlier Match.
  re.SetStart(3);
  ASSERT_TRUE(re.MatchAgain());
  EXPECT_EQ(re.GetMatchedOffset(), 4);
  // Values below 1 are raised to 1 and raise no error.
  for (int below : {0, -7}) {
    re.SetStart(below);
    EXPECT_EQ(re.GetStart(), 1);
  }
  // The start of 4 belongs to the old text and would lie beyond the new two-character subject, so
  // SetSubject has to put it back to 1.
  re.SetStart(4);
  re.SetSubject(u"bb");
  EXPECT_EQ(re.GetStart(), 1);
  // A new subject forgets the last match: nothing is replaced at positions of the old text.
  EXPECT_FALSE(re.GetFoundMatch());
  // Searching from just past the end finds nothing; from further on it is the engine's error.
  re.SetStart(3);
  EXPECT_FALSE(re.MatchAgain());
  re.SetStart(4);
  EXPECT_EQ(MessageOf<EKxRegex>([&] { re.MatchAgain(); }), u"Chyba pri uskutočňovaní regulárneho výrazu (Bad offset)");
}

TEST(TKxRegExMatch, OptionsAndWhatIsAlwaysOn) {
  using T = TKxRegEx;
  struct Case {
    Opt options;
    String pattern, subject;
    int offset, length;  // offset 0: no match
  };
  // Because empty matches are refused, the search moves on to a later non-empty one: "a*" on "baa"
  // could match nothing at 1, but the result is 2 with length 2. In the same way "\b|c" on "ab c"
  // passes over the word boundaries and stops at the "c" at 4.
  const Case cases[] = {
      // An empty string is never a match.
      {{}, u"x*", u"abc", 0, 0},
      {{}, u"^", u"abc", 0, 0},
      {{}, u"(?=a)", u"abc", 0, 0},
      {{}, u"a*", u"baa", 2, 2},
      {{}, u"\\b|c", u"ab c", 4, 1},
      {{}, u"ABC", u"xabc", 0, 0},
      {{T::preCaseLess}, u"ABC", u"xabc", 2, 3},
      {{}, u"^b", u"a\nb", 0, 0},
      {{T::preMultiLine}, u"^b", u"a\nb", 3, 1},
      {{}, u"a.b", u"a\nb", 0, 0},
      {{T::preSingleLine}, u"a.b", u"a\nb", 1, 3},
      {{}, u"a b", u"ab", 0, 0},
      {{T::preExtended}, u"a b # comment", u"ab", 1, 2},
      {{T::preAnchored}, u"b", u"ab", 0, 0},
      {{T::preAnchored}, u"a", u"ab", 1, 1},
      {{}, u"a+", u"aaa", 1, 3},
      {{T::preUnGreedy}, u"a+", u"aaa", 1, 1},
      // Any line break ends a line: CR, LF, CR LF, and the Unicode ones.
      {{T::preMultiLine}, u"^b", u"a\rb", 3, 1},
      {{T::preMultiLine}, u"a$", u"a\r\nb", 1, 1},
      {{T::preMultiLine}, u"^b", u"a\u2028b", 3, 1},
      // Unicode properties for characters beyond ASCII, without the UTF-16 mode.
      {{}, u"\\w+", u"-čaj-", 2, 3},
      {{T::preCaseLess}, u"ďaleko", u"ĎALEKO", 1, 6},
      {{}, u"\\d", u"\u0663", 1, 1},
      // A surrogate pair is two code units.
      {{}, u".", u"\U0001F600", 1, 1},
      {{}, u"x", u"\U0001F600x", 3, 1},
  };
  for (const Case& c : cases) {
    // A new object for each case, so no compiled pattern, option or match carries over from the
    // case before.
    TKxRegEx re;
    re.SetOptions(c.options);
    EXPECT_EQ(re.GetOptions(), c.options);
    re.SetRegEx(c.pattern);
    re.SetSubject(c.subject);
    EXPECT_EQ(re.Match(), c.offset != 0) << Shown(c.pattern) << " on " << Shown(c.subject);
    // Without a match there is no position or length to compare.
    if (c.offset == 0) continue;
    EXPECT_EQ(re.GetMatchedOffset(), c.offset) << Shown(c.pattern) << " on " << Shown(c.subject);
    EXPECT_EQ(re.GetMatchedLength(), c.length) << Shown(c.pattern) << " on " << Shown(c.subject);
  }

  TKxRegEx re;
  // With this option the plain parentheses around "a" capture nothing, so the named group becomes
  // number 1 and the count is 1.
  re.SetOptions({TKxRegEx::preNoAutoCapture});
  re.SetRegEx(u"(a)(?<n>b)");
  re.SetSubject(u"ab");
  ASSERT_TRUE(re.Match());
  EXPECT_EQ(re.GetSubExpressionCount(), 1);
  EXPECT_EQ(re.GetSubExpressions(1), u"b");
}

TEST(TKxRegExMatch, OptionsTakeEffectAtTheNextCompilation) {
  TKxRegEx re;
  re.SetRegEx(u"A");
  re.SetSubject(u"a");
  EXPECT_FALSE(re.Match());
  // The pattern is already compiled from the failed search above, and changing the options leaves
  // that compiled form in use.
  re.SetOptions({TKxRegEx::preCaseLess});
  EXPECT_FALSE(re.Match());
  re.SetRegEx(u"A");  // the same text changes nothing
  EXPECT_FALSE(re.Match());
  // Going through another text and back makes the pattern count as changed, so "A" is compiled
  // again, now with preCaseLess.
  re.SetRegEx(u"B");
  re.SetRegEx(u"A");
  EXPECT_TRUE(re.Match());

  // A search alone keeps the compiled form; Replace makes the next search compile again.
  for (bool replace : {false, true}) {
    TKxRegEx r;
    r.SetRegEx(u"a");
    r.SetSubject(u"aA");
    r.SetReplacement(u"x");
    ASSERT_TRUE(r.Match());
    r.SetOptions({TKxRegEx::preCaseLess});
    // After the match at 1 the search goes on at 2, where only "A" is left. Replace turns the
    // subject into "xA", leaves the start at 2 and forces a new compilation, so the
    // case-insensitive option now finds "A". Without Replace the old case-sensitive form finds
    // nothing.
    if (replace) r.Replace();
    EXPECT_EQ(r.MatchAgain(), replace);
  }
}

TEST(TKxRegExMatch, SubExpressions) {
  TKxRegEx re;
  re.SetRegEx(u"(a)(x)?(b)(c)?");
  re.SetSubject(u"zab");
  EXPECT_EQ(MessageOf<EKxRegex>([&] { re.GetSubExpressionCount(); }),
            u"Zistenie počtu nájdených skupín je možné po predchádzajúcom nájdení zhody");
  ASSERT_TRUE(re.Match());
  // Group 4 did not take part and comes last: the count is the highest group that did.
  EXPECT_EQ(re.GetSubExpressionCount(), 3);
  // The index is the group number, and group 0 is the whole match. Group 2 took no part but lies
  // below the highest group that did, so it can be read and gives empty text with offset 0.
  const std::pair<String, int> groups[] = {{u"ab", 2}, {u"a", 2}, {u"", 0}, {u"b", 3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(re.GetSubExpressions(i), groups[i].first) << i;
    EXPECT_EQ(re.GetSubExpressionOffsets(i), groups[i].second) << i;
  }
  // Group 4 exists in the pattern but lies above the count of 3, so asking for it fails just like
  // 5, which does not exist at all.
  for (int outside : {-1, 4, 5}) {
    try {
      re.GetSubExpressions(outside);
      ADD_FAILURE() << outside;
    } catch (const EPCREError& e) {
      EXPECT_EQ(e.Message(), u"No substring");
      EXPECT_EQ(e.ErrorCode(), -7);
    }
    EXPECT_EQ(MessageOf<EPCREError>([&] { re.GetSubExpressionOffsets(outside); }), u"No substring");
  }
  EXPECT_FALSE(re.MatchAgain());
  // After a failed search even group 0 is gone, so reading the match raises an error and does not
  // return the previous "ab".
  EXPECT_EQ(MessageOf<EPCREError>([&] { re.GetMatchedExpression(); }), u"No substring");
}

// ---------------------------------------------------------------------------------------------
// Errors

TEST(TKxRegExErrors, PatternsAndStates) {
  struct Case {
    String pattern;
    String message;
  };
  // A pattern of nothing but blanks, tabs and line breaks counts as missing and gets the
  // framework's own message. The other two reach the engine, whose text is put in parentheses.
  const Case cases[] = {
      {u"", u"Nie je zadaný regulárny výraz"},
      {u" \t\r\n", u"Nie je zadaný regulárny výraz"},
      {u"(a", u"Chyba pri uskutočňovaní regulárneho výrazu (missing closing parenthesis)"},
      {u"a{2,1}", u"Chyba pri uskutočňovaní regulárneho výrazu (numbers out of order in {} quantifier)"},
  };
  for (const Case& c : cases) {
    TKxRegEx re;
    re.SetRegEx(c.pattern);
    re.SetSubject(u"aa");
    // A pattern that does not compile is reported as soon as it is compiled.
    EXPECT_EQ(MessageOf<EKxRegex>([&] { re.Study(); }), c.message) << Shown(c.pattern);
    // The failed compilation in Study must not count as done: each later search has to report the
    // same error again, and none may leave a match behind.
    EXPECT_EQ(MessageOf<EKxRegex>([&] { re.Match(); }), c.message) << Shown(c.pattern);
    EXPECT_EQ(MessageOf<EKxRegex>([&] { re.MatchAgain(); }), c.message) << Shown(c.pattern);
    EXPECT_FALSE(re.GetFoundMatch());
  }

  TKxRegEx re;
  re.SetRegEx(u"a");
  re.SetSubject(u"b");
  // Replace needs a current match. It is refused before any search, after a search that failed,
  // and after a replacement has used the match up.
  EXPECT_EQ(MessageOf<EKxRegex>([&] { re.Replace(); }), u"Pre nahradenie je vyžadované predchádzajúce nájdenie zhody");
  EXPECT_FALSE(re.Match());
  EXPECT_EQ(MessageOf<EKxRegex>([&] { re.Replace(); }), u"Pre nahradenie je vyžadované predchádzajúce nájdenie zhody");
  re.SetSubject(u"a");
  ASSERT_TRUE(re.Match());
  re.Replace();
  // The replaced text is no match any more.
  EXPECT_EQ(MessageOf<EKxRegex>([&] { re.Replace(); }), u"Pre nahradenie je vyžadované predchádzajúce nájdenie zhody");
}

TEST(TKxRegExErrors, EngineTexts) {
  // The last four entries lie just outside the known codes: -31 is past the end of the first
  // group, while -995 and -1000 enclose the second. They have to fall back to the general text.
  const std::pair<int, String> texts[] = {
      {-1, u"No match"},
      {-2, u"Required value is null"},
      {-7, u"No substring"},
      {-10, u"Bad UTF-16"},
      {-21, u"Recursion limit"},
      {-28, u"Bad Mode"},
      {-30, u"Bad Restart"},
      {-996, u"No JIT support in this version of PCRE"},
      {-997, u"No UTF-16 support in this version of PCRE"},
      {-998, u"Unhandled exception in callout"},
      {-999, u"Study failed"},
      {0, u"Unknown error"},
      {-31, u"Unknown error"},
      {-995, u"Unknown error"},
      {-1000, u"Unknown error"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(PcreErrorText(code), text) << code;
}

TEST(TKxRegExErrors, MissingLibrary) {
  // Binding a library that does not exist raises nothing here; the error comes at the first search
  // that needs the engine.
  regex_internal::BindEngineLibrary(u"libkx-no-such-engine.so.0");
  TKxRegEx re;
  re.SetRegEx(u"a");
  re.SetSubject(u"a");
  try {
    re.Match();
    ADD_FAILURE() << "no exception";
  } catch (const EPCREError& e) {
    EXPECT_EQ(e.Message(), u"PCRE library not loaded");
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  // The empty pattern is still told first.
  re.SetRegEx(u"");
  EXPECT_EQ(MessageOf<EKxRegex>([&] { re.Study(); }), u"Nie je zadaný regulárny výraz");
  // The binding is not part of the object, so without this line later tests would run without an
  // engine. The pattern has to be set again because it was emptied above. The match shows that the
  // same object recovers once the library is back.
  regex_internal::BindEngineLibrary(SPcreLibraryName);
  re.SetRegEx(u"a");
  EXPECT_TRUE(re.Match());
}

// ---------------------------------------------------------------------------------------------
// Replacing

TEST(TKxRegExReplace, ReplaceMovesStartPastTheInsertedText) {
  TKxRegEx re;
  re.SetRegEx(u"b+");
  re.SetSubject(u"abbcb");
  // $& stands for the whole match, so "bb" at 2 becomes the six characters "[bbbb]". Start is then
  // 2 + 6 = 8, and the next search finds the "b" at 9 and none of the inserted ones. With an empty
  // replacement Start stays at the place of the removed text, 9 + 0 = 9.
  re.SetReplacement(u"[$&$&]");
  ASSERT_TRUE(re.Match());
  EXPECT_EQ(re.Replace(), u"[bbbb]");
  EXPECT_EQ(re.GetSubject(), u"a[bbbb]cb");
  EXPECT_EQ(re.GetStart(), 8);
  EXPECT_FALSE(re.GetFoundMatch());
  ASSERT_TRUE(re.MatchAgain());
  EXPECT_EQ(re.GetMatchedOffset(), 9);
  re.SetReplacement(u"");
  EXPECT_EQ(re.Replace(), u"");
  EXPECT_EQ(re.GetSubject(), u"a[bbbb]c");
  EXPECT_EQ(re.GetStart(), 9);
}

TEST(TKxRegExReplace, ReplaceAll) {
  struct Case {
    String pattern, subject, replacement;
    bool found;
    String expected;
  };
  // The result tells whether anything was replaced, and without a match the subject stays as it
  // was. In the first case the second match has no group 2, so $2 adds nothing and the result is
  // "[a]".
  const Case cases[] = {
      {u"(a)(b)?", u"ab a", u"[$2$1]", true, u"[ba] [a]"},
      {u"a", u"aaa", u"aa", true, u"aaaaaa"},  // inserted text is not searched again
      {u"x", u"abc", u"y", false, u"abc"},
      {u"\\s+", u" a  b ", u"", true, u"ab"},
  };
  for (const Case& c : cases) {
    TKxRegEx re;
    re.SetRegEx(c.pattern);
    re.SetSubject(c.subject);
    re.SetReplacement(c.replacement);
    EXPECT_EQ(re.ReplaceAll(), c.found) << Shown(c.pattern);
    EXPECT_EQ(re.GetSubject(), c.expected) << Shown(c.pattern);
  }
}

// Replaces the first match of Pattern in Subject by Template.
String ReplaceFirst(StringView pattern, StringView subject, StringView replacement) {
  TKxRegEx re;
  re.SetRegEx(pattern);
  re.SetSubject(subject);
  re.SetReplacement(replacement);
  // No expected text contains this marker, so a pattern that fails to match cannot pass for a
  // replacement that left the subject unchanged.
  if (!re.Match()) return u"<no match>";
  re.Replace();
  return re.GetSubject();
}

TEST(TKxRegExReplace, TemplateLanguage) {
  struct Case {
    String pattern, subject, replacement, expected;
  };
  // Twelve groups make $12 a real group, "l". With the eleven groups below, the same template
  // means group 1 followed by a literal 2, giving "a2". At most two digits are read, so $012 is
  // group 01 and then "2".
  const String twelve = u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";
  const String eleven = u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)";
  // What cannot be resolved goes one of two ways. A missing or unset numbered group gives empty
  // text, even for a number too long for an integer. Broken syntax such as "${1a}" stays in the
  // result as written. An unknown name depends on the form: ${nosuch} is left as text, while
  // \g<nosuch> gives nothing. For the word case modes a hyphen starts a new word and an apostrophe
  // inside a word does not, as in "O'neil Mc-Donald".
  const Case cases[] = {
      // Escapes of the introducing characters.
      {u"(b)", u"abc", u"$$1", u"a$1c"},
      {u"(b)", u"abc", u"\\\\1", u"a\\1c"},
      {u"(b)", u"abc", u"\\$1", u"a$1c"},
      {u"(b)", u"abc", u"<$>$", u"a<$>$c"},
      {u"(b)", u"abc", u"$", u"a$c"},
      {u"(b)", u"abc", u"\\", u"a\\c"},
      {u"(b)", u"abc", u"$a\\q", u"a$a\\qc"},
      // Numbered groups: one digit, or two when that group exists in the match.
      {u"(b)", u"abc", u"<$1\\1>", u"a<bb>c"},
      {u"(b)", u"abc", u"<$9>", u"a<>c"},
      {u"(b)(x)?", u"abc", u"<$2>", u"a<>c"},
      {u"(b)", u"abc", u"<$0>", u"a<b>c"},
      {eleven, u"abcdefghijk", u"$12", u"a2"},
      {twelve, u"abcdefghijkl", u"$12", u"l"},
      {twelve, u"abcdefghijkl", u"\\12", u"l"},
      {twelve, u"abcdefghijkl", u"$012", u"a2"},
      {u"(b)", u"abc", u"${1}0", u"ab0c"},
      {twelve, u"abcdefghijkl", u"${12}", u"l"},
      {u"(b)", u"abc", u"<${99999999999999999999}>", u"a<>c"},
      // Named groups.
      {u"(?<word>b)", u"abc", u"<${word}>", u"a<b>c"},
      {u"(?<word>b)", u"abc", u"<\\g<word>>", u"a<b>c"},
      {u"(?<word>b)", u"abc", u"<${nosuch}>", u"a<${nosuch}>c"},
      {u"(?<word>b)", u"abc", u"<\\g<nosuch>>", u"a<>c"},
      {u"(?<word>b)", u"abc", u"<\\g<word", u"a<\\g<wordc"},
      {u"(?<word>b)", u"abc", u"<\\g<1>>", u"a<\\g<1>>c"},
      {u"(?<word>b)", u"abc", u"<\\gx>", u"a<\\gx>c"},
      {u"(b)", u"abc", u"${1", u"a${1c"},
      {u"(b)", u"abc", u"${}", u"a${}c"},
      {u"(b)", u"abc", u"${1a}", u"a${1a}c"},
      // The whole match, the last group, the subject and its parts.
      {u"(b)", u"abc", u"<$&\\&>", u"a<bb>c"},
      {u"(b)(c)?", u"abd", u"<$+>", u"a<b>d"},
      {u"(b)(c)?", u"abcd", u"<\\+>", u"a<c>d"},
      {u"b", u"abc", u"<$_>", u"a<abc>c"},
      {u"c", u"abcde", u"<$`\\`>", u"ab<abab>de"},
      {u"c", u"abcde", u"<$'\\'>", u"ab<dede>de"},
      {u"c", u"abc", u"<$'>", u"ab<>"},
      // Case modes, culture-aware.
      {u"(\\w+)", u"čaj!", u"\\U1", u"ČAJ!"},
      {u"(\\w+)", u"čaj!", u"\\u1", u"ČAJ!"},
      {u"(\\w+)", u"ČAJ!", u"\\L1", u"čaj!"},
      {u"(.+)", u"hELLO", u"\\F1", u"Hello"},
      {u"(.+)", u"hello wORLD", u"\\I1", u"Hello World"},
      {u"(.+)", u"o'neil mc-donald", u"\\i1", u"O'neil Mc-Donald"},
      {u"(.+)", u"'ahoj' (svet)/x", u"\\I1", u"'Ahoj' (Svet)/x"},
      {twelve, u"abcdefghijkl", u"\\U12", u"L"},
      {u"(b)(x)?", u"abc", u"<\\U2>", u"a<>c"},
      {u"(b)", u"abc", u"<\\Ux>", u"a<\\Ux>c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceFirst(c.pattern, c.subject, c.replacement), c.expected)
        << Shown(c.pattern) << " / " << Shown(c.replacement);
}

TEST(TKxRegExReplace, AgreesWithPerl) {
  // Expected texts as Perl's s/// gives them; the template column is the same replacement in
  // the framework's syntax (Perl's \U$1 is \U1 here, \u\L$1 is \F1, $+{n} is ${n}).
  struct Case {
    String pattern, subject, replacement, expected;
  };
  // All matches are replaced, as with Perl's g flag. For "abab" the first "b" turns into "[ab]",
  // the text after it, and the search goes on behind the inserted part. Only "a" and the last "b"
  // remain, and nothing follows that "b", so it becomes "[]".
  const Case cases[] = {
      {u"(a)(b)?", u"ab a", u"[$2$1]", u"[ba] [a]"},  // s/(a)(b)?/[$2$1]/g
      {u"(\\w+) (\\w+)", u"hello world", u"$2 $1", u"world hello"},
      {u"b+", u"abbcb", u"<$&>", u"a<bb>c<b>"},
      {u"c", u"abcde", u"[$`]", u"ab[ab]de"},
      {u"c", u"abcde", u"[$']", u"ab[de]de"},
      {u"b", u"abab", u"[$']", u"a[ab]a[]"},  // s/b/[$']/g
      {u"(\\d+)", u"a1b22", u"${1}0", u"a10b220"},
      {u"(a)|(b)", u"ab", u"<$+>", u"<a><b>"},
      {u"(a)(b)?", u"ab a", u"[$+]", u"[b] [a]"},
      {u"(?<y>\\d{4})-(?<m>\\d\\d)", u"2024-05", u"${m}.${y}", u"05.2024"},
      {u"(\\w+)", u"abc def", u"\\U1", u"ABC DEF"},  // s/(\w+)/\U$1/g
      {u"(\\w+)", u"ABC Def", u"\\L1", u"abc def"},
      {u"(\\w+)", u"hELLO", u"\\F1", u"Hello"},  // s/(\w+)/\u\L$1/
      {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", u"abcdefghijkl", u"<$12>", u"<l>"},
      {u"(\\w)-(\\w)", u"x-y", u"\\2\\1", u"yx"},
  };
  for (const Case& c : cases) {
    // Replace changes its first argument in place, so it gets a copy of the constant table entry.
    String subject = c.subject;
    EXPECT_TRUE(KRLRegEx::Replace(subject, c.pattern, c.replacement)) << Shown(c.pattern);
    EXPECT_EQ(subject, c.expected) << Shown(c.pattern) << " / " << Shown(c.replacement);
  }
}

// ---------------------------------------------------------------------------------------------
// Escaping and the one-shot functions

TEST(TKxRegExEscape, EscapeRegExChars) {
  // The text with a NUL inside needs an explicit length of 3, as a plain literal would end at the
  // NUL. Its escaped form is a backslash and the digit 0, with no NUL left in the pattern.
  const std::pair<String, String> cases[] = {
      {u"a.b(c)", u"a\\.b\\(c\\)"},
      {u"$()*+.?[\\]^{|}", u"\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}"},
      {String(u"a\0b", 3), u"a\\0b"},
      {u"-/#, čaj", u"-/#, čaj"},
      {u"", u""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(TKxRegEx::EscapeRegExChars(text), escaped) << Shown(text);
  // An escaped text matches itself literally.
  const String literal = u"1+1=2? [yes] (a|b) {x} ^$ \\ .*";
  // FindFirst returns group 1, so the escaped text is put in parentheses to get it back. The angle
  // brackets on both sides force the group to cover the literal from end to end.
  EXPECT_EQ(KRLRegEx::FindFirst(u"<" + literal + u">", u"<(" + TKxRegEx::EscapeRegExChars(literal) + u")>"), literal);
}

TEST(KRLRegExTest, OneShotFunctions) {
  EXPECT_TRUE(KRLRegEx::Match(u"abc", u"b"));
  EXPECT_FALSE(KRLRegEx::Match(u"abc", u"x"));
  EXPECT_EQ(MessageOf<EKxRegex>([] { KRLRegEx::Match(u"abc", u" "); }), u"Nie je zadaný regulárny výraz");

  EXPECT_EQ(KRLRegEx::FindFirst(u"id=42;id=7", u"id=(\\d+)"), u"42");
  // The pattern matches, but it has no group, so the result is empty, just as it is without a
  // match.
  EXPECT_EQ(KRLRegEx::FindFirst(u"id=42", u"id=\\d+"), u"");
  EXPECT_EQ(KRLRegEx::FindFirst(u"abc", u"(x)"), u"");

  // FindAll returns the groups of the first match only: nothing of "34" appears. Trailing groups
  // that took no part are dropped, so "1 34" gives one entry. An empty result can mean either no
  // match or a match without a filled group.
  EXPECT_EQ(KRLRegEx::FindAll(u"12 34", u"(\\d)(\\d)?"), (TKxRegExFuncFindResult{u"1", u"2"}));
  EXPECT_EQ(KRLRegEx::FindAll(u"1 34", u"(\\d)(\\d)?"), (TKxRegExFuncFindResult{u"1"}));
  EXPECT_EQ(KRLRegEx::FindAll(u"ab", u"(x)?b"), (TKxRegExFuncFindResult{}));
  EXPECT_EQ(KRLRegEx::FindAll(u"abc", u"(x)"), (TKxRegExFuncFindResult{}));

  // The text is edited in place and the return value tells whether anything matched. Without
  // options the search is case-sensitive, so "Ab" stays; with preCaseLess both words are replaced.
  String subject = u"Ab ab";
  EXPECT_TRUE(KRLRegEx::Replace(subject, u"ab", u"x"));
  EXPECT_EQ(subject, u"Ab x");
  subject = u"Ab ab";
  EXPECT_TRUE(KRLRegEx::Replace(subject, u"ab", u"x", {TKxRegEx::preCaseLess}));
  EXPECT_EQ(subject, u"x x");
  subject = u"Ab ab";
  EXPECT_FALSE(KRLRegEx::Replace(subject, u"c", u"x"));
  EXPECT_EQ(subject, u"Ab ab");
}

}  // namespace
}  // namespace kx
