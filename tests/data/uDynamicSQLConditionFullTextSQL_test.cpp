/*
 * Checks the translation of a typed search expression into SQL, from the word parser up to the
 * finished condition. The parser cuts the text at delimiter words, the automaton accepts or
 * rejects the sequence of operators and words, and the on-word object writes the SQL of a single
 * word from a template. The translation object joins these pieces and hands back either SQL or an
 * error text. Most cases go through Translate, while the later tests address the automaton, the
 * parser and the service container directly.
 */
#include "data/uDynamicSQLConditionFullTextSQL.h"

#include <gtest/gtest.h>

#include <string>

#include "app/uSimpleIOC.h"
#include "backend/BackendFixture.h"
#include "backend/iDBTypes.h"
#include "core/uKxError.h"
#include "data/uWordParser.h"

namespace kx {
namespace {

// T(w) of the cases below: the word template with the national prefix and the quoted word.
String T(const String& AWord) { return u"F=N'" + AWord + u"'"; }

// The on-word object is shared: the fixture holds it and the translation uses it. A template
// passed to Process therefore stays in it, and a test may call Complete on it afterwards.
class FullTextTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    SetCurrentServerType(stOracle);
    onWord = MakeRef<TKxFullTextConditionOnWord>();
    // The mark must be the one used in the templates below, or the words would not be put in.
    onWord->SetReplaceMark(u"{W}");
    translation = MakeRef<TKxFullTextConditionFinalSQL>();
    translation->SetOnWord(onWord);
  }

  // The translation of AExpression with the word template "F={W}"; the error text when it fails.
  String Translate(const String& AExpression, const String& ATemplate = u"F={W}", bool ADoUpper = false) {
    // Both outputs start with stale text, so the checks below prove that Process clears the one it
    // does not fill, on success as well as on failure.
    String parsed = u"<stale>";
    String error = u"<stale>";
    // The escape character is a backslash and the phrase character a double quote in all cases
    // that go through here.
    const bool ok = translation->Process(ATemplate, AExpression, u"\\", u"\"", parsed, error, ADoUpper);
    if (!ok) {
      EXPECT_TRUE(parsed.empty());
      return u"error: " + error;
    }
    EXPECT_TRUE(error.empty());
    return parsed;
  }

  Ref<TKxFullTextConditionOnWord> onWord;
  Ref<TKxFullTextConditionFinalSQL> translation;
};

TEST_F(FullTextTest, ExpressionsBecomeTemplatesJoinedByOperators) {
  struct Case {
    String expression;
    String pieces;  // between the opening " ( " and the closing " ) "
  };
  // A missing operator adds "AND " with no blank before it, while a typed one keeps its blank: a b
  // gives F=N'a'AND F=N'b', but a AND b gives F=N'a' AND F=N'b'. A minus counts as NOT at the
  // start or after a blank, so ( -a) negates a and (-a) searches for the word -a. NOT between two
  // words also gets an AND before it.
  const Case cases[] = {
      {u"a b", T(u"a") + u"AND " + T(u"b")},
      {u"a b c", T(u"a") + u"AND " + T(u"b") + u"AND " + T(u"c")},
      {u"a AND b", T(u"a") + u" AND " + T(u"b")},
      {u"a OR b", T(u"a") + u" OR " + T(u"b")},
      {u"a && b", T(u"a") + u" AND " + T(u"b")},
      {u"a || b", T(u"a") + u" OR " + T(u"b")},
      {u"a | b", T(u"a") + u" OR " + T(u"b")},
      {u"-a", u"NOT " + T(u"a")},
      {u"a -b", T(u"a") + u" AND NOT " + T(u"b")},
      {u"a +b", T(u"a") + u" AND " + T(u"b")},
      {u"+a", T(u"a")},
      {u"a AND -b", T(u"a") + u" AND NOT " + T(u"b")},
      {u"NOT a", u"NOT " + T(u"a")},
      {u"a NOT b", T(u"a") + u" AND NOT " + T(u"b")},
      {u"a NOT NOT b", T(u"a") + u" AND NOT NOT " + T(u"b")},
      {u"( -a)", u"( NOT " + T(u"a") + u")"},
      {u"(-a)", u"(" + T(u"-a") + u")"},
      {u"(a OR b)", u"(" + T(u"a") + u" OR " + T(u"b") + u")"},
      {u"((a OR b) c)", u"((" + T(u"a") + u" OR " + T(u"b") + u")AND " + T(u"c") + u")"},
      {u"a AND (b OR (c d))",
       T(u"a") + u" AND (" + T(u"b") + u" OR (" + T(u"c") + u"AND " + T(u"d") + u"))"},
      {u"a (b)", T(u"a") + u" AND (" + T(u"b") + u")"},
      // Lower-case operators are words.
      {u"a and b", T(u"a") + u"AND " + T(u"and") + u"AND " + T(u"b")},
      {u"a or b", T(u"a") + u"AND " + T(u"or") + u"AND " + T(u"b")},
      {u"not a", T(u"not") + u"AND " + T(u"a")},
      // An operator inside a longer word does not count.
      {u"ANDERSON", T(u"ANDERSON")},
      {u"BRAND", T(u"BRAND")},
      {u"ORDER NOTE BRAND", T(u"ORDER") + u"AND " + T(u"NOTE") + u"AND " + T(u"BRAND")},
      {u"a&&b", T(u"a&&b")},
      {u"a||b c", T(u"a||b") + u"AND " + T(u"c")},
      {u"a-b", T(u"a-b")},
      // Phrases keep their blanks and operators; the escape character makes a delimiter a letter.
      {u"\"a b\" c", T(u"a b") + u"AND " + T(u"c")},
      {u"\"a AND b\"", T(u"a AND b")},
      {u"a\\-b", T(u"a-b")},
      {u"a \\-b", T(u"a") + u"AND " + T(u"-b")},
      {u"say \\\"hi\\\"", T(u"say") + u"AND " + T(u"\"hi\"")},
      // Escape and phrase characters elsewhere, and the dot above, are the user's.
      {u"C:\\x", T(u"C:\\x")},
      {u"a\u02D9b", T(u"a\u02D9b")},
      // Apostrophes around the whole condition are not part of it; inside a word they are doubled.
      {u"'a b'", T(u"a") + u"AND " + T(u"b")},
      {u"O'Neil", T(u"O''Neil")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.expression));
    EXPECT_EQ(StringToUtf8(Translate(c.expression)), StringToUtf8(u" ( " + c.pieces + u" ) "));
  }
}

// Syntax errors quote the offending operator and the text accepted before it. For a AND OR b that
// is OR after "a AND ". Unbalanced brackets, open phrases and a missing last word share one
// general message.
TEST_F(FullTextTest, WrongExpressionsFailWithTheReason) {
  const String incomplete = u"error: Výraz je neúplný alebo nesúhlasí počet zátvoriek";
  struct Case {
    String expression;
    String error;
  };
  const Case cases[] = {
      {u"a AND", incomplete},
      {u"a OR b NOT", incomplete},
      {u"(a", incomplete},
      {u"((a) b", incomplete},
      {u"a)", incomplete},
      {u"   ", incomplete},
      // A phrase without its partner would hide the rest of what was typed.
      {u"a \"b c", incomplete},
      {u"\"a\" \"b", incomplete},
      {u"AND a", u"error: Chyba vo výraze, AND nemôže nasledovať za ."},
      {u"a AND OR b", u"error: Chyba vo výraze, OR nemôže nasledovať za a AND ."},
      {u"a && || b", u"error: Chyba vo výraze, || nemôže nasledovať za a && ."},
      {u"(a)b", u"error: Chyba vo výraze, )b nemôže nasledovať za (a."},
      {u"a NOT AND b", u"error: Chyba vo výraze, AND nemôže nasledovať za a NOT ."},
      {u"a - b", u"error: Chyba vo výraze, za - musí nasledovať slovo bez medzier."},
      {u"+ a", u"error: Chyba vo výraze, za + musí nasledovať slovo bez medzier."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.expression));
    EXPECT_EQ(StringToUtf8(Translate(c.expression)), StringToUtf8(c.error));
  }
}

// An empty condition succeeds with empty SQL, unlike one of blanks only, which is reported as
// incomplete. Two apostrophes count as empty because the outer pair is removed first.
TEST_F(FullTextTest, AnEmptyConditionGivesNoSQL) {
  for (const String& expression : {String(), String(u"''")}) {
    String parsed = u"<stale>";
    String error = u"<stale>";
    EXPECT_TRUE(translation->Process(u"F={W}", expression, u"\\", u"\"", parsed, error, false));
    EXPECT_TRUE(parsed.empty());
    EXPECT_TRUE(error.empty());
  }
}

TEST_F(FullTextTest, TheMarkersCutPrefixAndSuffixOffTheWordTemplate) {
  // The text before the first marker and after the second is written once, around the joined
  // words. Here EXISTS( comes first, F={W} is used for a and for b, and the closing bracket with
  // its blank ends the result.
  EXPECT_EQ(StringToUtf8(Translate(u"a b", u"EXISTS(/*FULLTEXT*/F={W}/*FULLTEXT*/) ")),
            StringToUtf8(u"EXISTS( ( " + T(u"a") + u"AND " + T(u"b") + u" ) ) "));
  // One marker alone belongs to the word template.
  EXPECT_EQ(StringToUtf8(Translate(u"a", u"/*FULLTEXT*/F={W}")), StringToUtf8(u" ( /*FULLTEXT*/" + T(u"a") + u" ) "));
}

TEST_F(FullTextTest, WordsAreUpperCasedOnRequestAndThePrefixFollowsTheServer) {
  EXPECT_EQ(StringToUtf8(Translate(u"čaj OR káva", u"F={W}", true)), StringToUtf8(u" ( " + T(u"ČAJ") + u" OR " + T(u"KÁVA") + u" ) "));
  SetCurrentServerType(stMSSQL);
  // Complete still uses the template F={W} left by the Translate call above.
  EXPECT_EQ(StringToUtf8(onWord->Complete(u"x")), "F=N'x'");
  SetCurrentServerType(stInterBase);
  EXPECT_EQ(StringToUtf8(onWord->Complete(u"x")), "F='x'");
  // Every mark is replaced, and only in its exact case.
  onWord->SetTemplate(u"{W} = {W} OR {w}");
  // InterBase is still the current server, so neither word gets an N. The apostrophe of it's is
  // doubled in both places.
  EXPECT_EQ(StringToUtf8(onWord->Complete(u"it's")), "'it''s' = 'it''s' OR {w}");
}

// Step takes an operator and the word after it, and either may be empty. Wrong order fails at once
// in Step, while an unfinished expression fails only when Result is asked for.
TEST_F(FullTextTest, TheAutomatonRaisesItsCodes) {
  TFulltextAutomat automat;
  automat.SetOnWord(onWord);
  onWord->SetTemplate(u"{W}");
  try {
    // OR cannot come first. The refused step leaves nothing behind, as the final result below
    // contains only the bracketed x.
    automat.Step(u"OR", u"");
    ADD_FAILURE() << "no exception";
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), KxErrFullTextSyntax);
  }
  // The open bracket followed by a word is a valid state, yet Result must refuse it until the
  // bracket is closed.
  automat.Step(u"(", u"x");
  EXPECT_EQ(automat.State(), asWord);
  try {
    (void)automat.Result();
    ADD_FAILURE() << "no exception";
  } catch (const KxError& E) {
    EXPECT_EQ(E.ErrorCode(), KxErrFullTextIncomplete);
  }
  // The failed Result call did not spoil the automaton; closing the bracket completes the same
  // expression.
  automat.Step(u")", u"");
  EXPECT_EQ(StringToUtf8(automat.Result()), " ( (N'x') ) ");
}

// ---------------------------------------------------------------------------------------------
// The word parser

TEST(WordParser, WalksThePointsWithTheirTexts) {
  // Each point pairs a delimiter with the text that follows it up to the next point. The text
  // before the first delimiter belongs to a point with an empty token.
  TKxWordParser parser;
  parser.AddDelimWord(u"|", true);
  parser.AddDelimWord(u"||", true);
  parser.AddDelimWord(u"||", false);  // already there
  parser.AddDelimWord(u" ", false);
  // Four calls give three delimiter words, since the repeated || is not added again.
  EXPECT_EQ(parser.DelimWordCount(), 3);
  parser.SetPhraseChar(u'"');
  parser.Parse(u"ab || \"c d\" e");
  std::string walk;
  // Positions count from 1. The || at 4 has no text because a blank follows at 6, and the phrase
  // after that blank yields c d without its quotes.
  for (parser.First(); !parser.Eof(); parser.Next())
    walk += std::to_string(parser.TokenPos()) + "[" + StringToUtf8(parser.Token()) + "]" + StringToUtf8(parser.TokenText()) + ";";
  // The longer word wins at one position; the phrase's blank splits nothing.
  EXPECT_EQ(walk, "1[]ab;3[ ];4[||];6[ ]c d;12[ ]e;");
  EXPECT_TRUE(parser.Eof());
  EXPECT_TRUE(parser.Token().empty());
  EXPECT_TRUE(parser.TokenText().empty());
  // The text has 13 characters, so the position past the end is 14.
  EXPECT_EQ(parser.TokenPos(), 14);  // the end of the text
  parser.First();
  // Stepping back from the first point leaves the list at its beginning, where the text is empty
  // rather than that of the first point.
  parser.Previous();
  EXPECT_TRUE(parser.Bof());
  EXPECT_TRUE(parser.TokenText().empty());
  EXPECT_FALSE(parser.PhraseOpen());

  parser.Parse(u"a \"b c");
  // The quote is never closed, so the flag stays set after parsing; the closed phrase above left
  // it off.
  EXPECT_TRUE(parser.PhraseOpen());
}

TEST(WordParser, DeletingAPointOutsideTheListIsAnAssertion) {
  TKxDelimPointList points;
  points.AddValue({5, 0});
  // Inserting at index 0 puts the point with position 2 before the existing one with position 5.
  points.InsertValue(0, {2, -1});
  EXPECT_EQ(points.Point(0).fPos, 2);
  // With two points the valid indexes are 0 and 1, so 2 is the first one outside. The refused call
  // removes nothing, which is why deleting index 0 afterwards leaves exactly one.
  EXPECT_THROW(points.DeleteAndFree(2), EAssertionFailed);
  points.DeleteAndFree(0);
  EXPECT_EQ(points.Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Start-up

TEST(FullTextServices, AreMadeByNameWhileTheUnitRuns) {
  InitializeDynamicSQLConditionFullTextSQL();
  IKxSimpleIOC* container = DynamicSQLConditionFullTextSQLIOC();
  // The container is used right below, so a null here has to end the test.
  ASSERT_NE(container, nullptr);
  const Ref<IKxFullTextConditionFinalSQL> first =
      As<IKxFullTextConditionFinalSQL>(container->New(String(SFullTextConditionFinalSQLName)));
  const Ref<IKxFullTextConditionFinalSQL> second =
      As<IKxFullTextConditionFinalSQL>(container->New(String(SFullTextConditionFinalSQLName)));
  ASSERT_NE(first, nullptr);
  // Each New call makes a separate object, so two users of the service do not share one
  // translation.
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(As<IKxFullTextConditionOnWord>(container->New(String(SFullTextConditionOnWordName))), nullptr);
  FinalizeDynamicSQLConditionFullTextSQL();
  EXPECT_EQ(DynamicSQLConditionFullTextSQLIOC(), nullptr);
}

}  // namespace
}  // namespace kx
