/*
 * Runs condition fragments through the step that turns them into finished SQL and compares the
 * resulting text. A fake condition link supplies the values, the value bag, the data type and the
 * switches. ProcessValues reads that link, expands macros, fills the marks or translates a
 * full-text search, and rewrites the string in place. Tests therefore change the link first and
 * call Final afterwards, often several times on one object. The last test starts the whole data
 * layer instead and checks that its services can be made by name and are gone after the finalizer.
 */
#include "data/uDynamicSQLConditionFinalSQL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/uSimpleIOC.h"
#include "backend/BackendFixture.h"
#include "backend/DescriptorFixture.h"
#include "backend/iDBTypes.h"
#include "core/uKxError.h"
#include "data/KxDataStartup.h"
#include "data/uDynamicSQLConditionFullTextSQL.h"
#include "data/uKxNotPositionedRowsObjectDataSet.h"
#include "fakes/FakeDynamicSQL.h"

namespace kx {
namespace {

using fakes::TFakeConditionLink;

// Setting a name again replaces its value, which lets a test switch a parameter between two
// expectations, as the macro test does with option 1 and then 2.
void SetString(TKxParameters& AParams, StringView AName, StringView AValue) {
  AParams.GetOrCreateParam(dtString, AName)->SetAsString(AValue);
}

// Each test gets a fresh link and a fresh final-SQL object, so switches set in one test cannot
// reach another.
class FinalSQLTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // Oracle is the starting server because national prefixes are expected on it; a test of
    // another server switches the type itself.
    SetCurrentServerType(stOracle);
    InitializeDynamicSQLConditionFinalSQL();
    // The full-text unit runs as well, since some tests turn the fragment into a full-text search.
    InitializeDynamicSQLConditionFullTextSQL();
    link = MakeRef<TFakeConditionLink>();
    finalSQL = As<IKxFinalSQL>(DynamicSQLConditionFinalSQLIOC()->New(String(SFinalSQLName)));
    finalSQL->SetConditionLink(link);
  }
  void TearDown() override {
    // The object came from the container of the final-SQL unit, so it is released before that unit
    // is finalized. The units then close in the reverse order of SetUp.
    finalSQL = nullptr;
    FinalizeDynamicSQLConditionFullTextSQL();
    FinalizeDynamicSQLConditionFinalSQL();
    BackendFixture::TearDown();
  }

  // ProcessValues edits its argument, so it gets a copy and the caller's fragment can be used
  // again with other link settings.
  String Final(const String& AFragment, bool AIgnoreCase = false) {
    String result = AFragment;
    finalSQL->ProcessValues(result, AIgnoreCase);
    return result;
  }
  void Value(StringView AValue) { SetString(*link->values, SFinalSQLValueMark, AValue); }
  // Full text needs both the support flag of the link and the boolean in the value bag. Passing
  // false keeps the support on and turns off only the switch in the bag.
  void FullTextOn(bool AValue = true) {
    link->supportFulltext = true;
    link->valueBag->GetOrCreateParam(dtBoolean, SFinalSQLFullTextOn)->SetAsBoolean(AValue);
  }

  // The fixture keeps its own reference, so tests can alter the link after SetConditionLink; the
  // next ProcessValues call sees the change.
  Ref<TFakeConditionLink> link;
  Ref<IKxFinalSQL> finalSQL;
};

// Mark names match in any case, and inserted text is not searched for marks again.
TEST_F(FinalSQLTest, TheMarksBecomeTheValuesInOnePass) {
  Value(u"'abc'");
  EXPECT_EQ(StringToUtf8(Final(u"NAME = {:VALUE} OR CODE = {:value}")), "NAME = 'abc' OR CODE = 'abc'");
  // A value that holds a mark stays as typed, and the link's own values are not changed.
  Value(u"'{:HIGH} {:VALUE}'");
  // The typed value contains {:HIGH}. If results were scanned a second time, that part would turn
  // into 9 and the user's text would be altered.
  SetString(*link->values, SFinalSQLHighMark, u"9");
  EXPECT_EQ(StringToUtf8(Final(u"V = {:VALUE} AND H = {:HIGH}")), "V = '{:HIGH} {:VALUE}' AND H = 9");
  EXPECT_EQ(StringToUtf8(link->values->ParamAsString(SFinalSQLValueMark, u"")), "'{:HIGH} {:VALUE}'");
}

TEST_F(FinalSQLTest, TheLongerNameWinsWhereTwoStartAtOnePosition) {
  TKxParameters params;
  SetString(params, u"AB", u"1");
  SetString(params, u"abc", u"2");
  // At the start of ABCD both AB and abc match without regard to case; the longer one wins and
  // gives 2, leaving D. The lone ab can only be AB, hence 1, and aBc gives 2.
  EXPECT_EQ(StringToUtf8(ReplaceParamNamesOnce(u"ABCD ab aBc", params)), "2D 1 2");
}

// The option mark is filled from the value bag only when the data type is ctSpecial and the
// subtype is 17, 18 or 22. With nothing in the bag it becomes 0.
TEST_F(FinalSQLTest, TheOptionOfThreeSpecialSubtypes) {
  Value(u"v");
  link->dataType = ctSpecial;
  for (const std::int32_t subtype : {17, 18, 22}) {
    SCOPED_TRACE(subtype);
    link->specialSubtype = subtype;
    // The previous turn left option 3 in the bag; without clearing it the default of 0 would not
    // be tested.
    link->valueBag->Clear();
    EXPECT_EQ(StringToUtf8(Final(u"F({OPTION}, {:VALUE})")), "F(0, v)");
    SetString(*link->valueBag, SFinalSQLOptionMark, u"3");
    EXPECT_EQ(StringToUtf8(Final(u"F({OPTION}, {:VALUE})")), "F(3, v)");
  }
  // A value of that name is given the option.
  link->values->GetOrCreateParam(dtInteger, SFinalSQLOptionMark)->SetAsInteger(7);
  // The 7 stored among the values loses to the 3 in the bag.
  EXPECT_EQ(StringToUtf8(Final(u"F({OPTION}, {:VALUE})")), "F(3, v)");
  // The value has to go before the negative cases, or it could still fill the mark as an ordinary
  // value.
  link->values->DeleteByName(SFinalSQLOptionMark);
  link->specialSubtype = 16;
  EXPECT_EQ(StringToUtf8(Final(u"F({OPTION}, {:VALUE})")), "F({OPTION}, v)");
  // Subtype 17 qualifies, but the string type does not, so the mark stays in the text.
  link->specialSubtype = 17;
  link->dataType = ctString;
  EXPECT_EQ(StringToUtf8(Final(u"F({OPTION}, {:VALUE})")), "F({OPTION}, v)");
}

TEST_F(FinalSQLTest, WildcardsBecomeALikePatternBeforeTheValueGoesIn) {
  link->convertWildChars = true;
  Value(u"a*b?_50%");
  // The typed * and ? become % and _, while the _ and % the user typed are escaped with ~ to match
  // literally. So a*b?_50% turns into a%b_~_50~%. The quotes around the mark belong to the
  // fragment and stay as they are.
  EXPECT_EQ(StringToUtf8(Final(u"N LIKE '{:VALUE}' ESCAPE '~'")), "N LIKE 'a%b_~_50~%' ESCAPE '~'");
}

TEST_F(FinalSQLTest, TheNationalPrefixGoesBeforeEveryValueOnTheServersThatNeedIt) {
  link->needNationalConstPrefix = true;
  Value(u"'abc'");
  SetString(*link->values, u"{LANG}", u"'sk'");
  EXPECT_EQ(StringToUtf8(Final(u"N = {:VALUE} AND L = {LANG}")), "N = N'abc' AND L = N'sk'");
  // The prefix switch is still on here, so the change of server alone removes the N.
  SetCurrentServerType(stInterBase);
  EXPECT_EQ(StringToUtf8(Final(u"N = {:VALUE} AND L = {LANG}")), "N = 'abc' AND L = 'sk'");
}

// The raised bound replaces the high value only for a ctDateTime range; the low value stays 44990.
TEST_F(FinalSQLTest, TheUpperBoundOfADateRangeIsIncreased) {
  link->dataType = ctDateTime;
  link->usedKind = ckRange;
  link->dateToValueHighIncreased = 45000.5;
  link->values->GetOrCreateParam(dtFloat, SFinalSQLValueMark)->SetAsFloat(44990);
  link->values->GetOrCreateParam(dtFloat, SFinalSQLHighMark)->SetAsFloat(45000);
  // The expected text of 45000.5 comes from a float parameter, so the test does not assume how the
  // number is formatted.
  TKxParameters expected;
  expected.GetOrCreateParam(dtFloat, u"x")->SetAsFloat(45000.5);
  const String high = expected.Params(0)->GetAsString();
  EXPECT_EQ(StringToUtf8(Final(u"D >= {:VALUE} AND D < {:HIGH}")), StringToUtf8(u"D >= 44990 AND D < " + high));
  // Each of the next two checks breaks one condition, first the range kind and then the data type,
  // and both fall back to the stored 45000.
  link->usedKind = ckSingle;
  EXPECT_EQ(StringToUtf8(Final(u"D < {:HIGH}")), "D < 45000");
  link->usedKind = ckRange;
  link->dataType = ctExtended;
  EXPECT_EQ(StringToUtf8(Final(u"D < {:HIGH}")), "D < 45000");
}

// UPPER is put around the value and its letters are left for the server to convert. The argument
// and the link's doUpper have the same effect, so either one is enough.
TEST_F(FinalSQLTest, IgnoringCaseWrapsEveryValueMark) {
  Value(u"'Abc'");
  const String expected = u"UPPER(N) = UPPER('Abc') OR UPPER(M) = UPPER('Abc')";
  EXPECT_EQ(StringToUtf8(Final(u"UPPER(N) = {:VALUE} OR UPPER(M) = {:value}", true)), StringToUtf8(expected));
  link->doUpper = true;
  EXPECT_EQ(StringToUtf8(Final(u"UPPER(N) = {:VALUE} OR UPPER(M) = {:value}")), StringToUtf8(expected));
}

TEST_F(FinalSQLTest, AFullTextSearchReplacesTheFragment) {
  FullTextOn();
  Value(u"a -b");
  // The fragment acts as a template repeated for each word, and the minus becomes AND NOT. The
  // words carry the N although this test does not set needNationalConstPrefix.
  EXPECT_EQ(StringToUtf8(Final(u"CONTAINS(T, {:VALUE})")), " ( CONTAINS(T, N'a') AND NOT CONTAINS(T, N'b') ) ");
  // Upper-cased words when case is ignored or the link asks for it.
  Value(u"čaj");
  EXPECT_EQ(StringToUtf8(Final(u"C({:VALUE})", true)), " ( C(N'ČAJ') ) ");
  link->doUpper = true;
  EXPECT_EQ(StringToUtf8(Final(u"C({:VALUE})")), " ( C(N'ČAJ') ) ");
  // Reset so that the words of the next search are expected as typed.
  link->doUpper = false;
  // The link's escape and phrase characters.
  link->fulltextPhraseChar = u'#';
  link->fulltextEscapeChar = u'!';
  // With # as the phrase character, a b stays one search word. The ! makes the following minus a
  // plain letter, so c!-d is searched as c-d.
  Value(u"#a b# c!-d");
  EXPECT_EQ(StringToUtf8(Final(u"C({:VALUE})")), " ( C(N'a b')AND C(N'c-d') ) ");
  // An empty value gives no SQL at all.
  Value(u"");
  EXPECT_EQ(StringToUtf8(Final(u"CONTAINS(T, {:VALUE})")), "");
}

TEST_F(FinalSQLTest, AFullTextSearchKeepsTheOtherValuesWithoutThePrefix) {
  FullTextOn();
  link->needNationalConstPrefix = true;
  Value(u"a");
  SetString(*link->values, u"{LANG}", u"'sk'");
  // Only the part between the two markers is repeated for words; the text before them appears
  // once. In this mode 'sk' gets no N even though the link asks for prefixes.
  EXPECT_EQ(StringToUtf8(Final(u"L = {LANG} AND /*FULLTEXT*/C({:VALUE})/*FULLTEXT*/")), "L = 'sk' AND  ( C(N'a') ) ");
}

TEST_F(FinalSQLTest, TheWordsOfAFullTextSearchStayAsTyped) {
  FullTextOn();
  SetString(*link->values, SFinalSQLHighMark, u"9");
  // Marks, macros and apostrophes in the user's words are the user's text.
  Value(u"{:high} {:VALUE} \"##CASE {:HIGH}\" O'Neil");
  // No markers limit the template, so the whole fragment including OR H = 9 is repeated for each
  // of the four words. The template's {:HIGH} becomes 9, while the same mark inside a typed word
  // is left alone.
  EXPECT_EQ(StringToUtf8(Final(u"C({:VALUE}) OR H = {:HIGH}")),
            " ( C(N'{:high}') OR H = 9AND C(N'{:VALUE}') OR H = 9AND C(N'##CASE {:HIGH}') OR H = 9AND "
            "C(N'O''Neil') OR H = 9 ) ");
  // Upper-casing turns {:high} into {:HIGH}, which still is not replaced by the stored 9.
  EXPECT_EQ(StringToUtf8(Final(u"C({:VALUE})", true)), " ( C(N'{:HIGH}')AND C(N'{:VALUE}')AND C(N'##CASE {:HIGH}')AND "
                                                    "C(N'O''NEIL') ) ");
}

// Turning off either condition brings back plain replacement, where a b goes in unquoted and
// undivided.
TEST_F(FinalSQLTest, FullTextOnlyWhenSupportedAndSwitchedOn) {
  Value(u"a b");
  FullTextOn(false);
  EXPECT_EQ(StringToUtf8(Final(u"C({:VALUE})")), "C(a b)");
  FullTextOn(true);
  link->supportFulltext = false;
  EXPECT_EQ(StringToUtf8(Final(u"C({:VALUE})")), "C(a b)");
}

TEST_F(FinalSQLTest, AWrongSearchExpressionFailsWith2921) {
  FullTextOn();
  struct Case {
    String value;
    String reason;
  };
  const Case cases[] = {
      {u"(a", u"Výraz je neúplný alebo nesúhlasí počet zátvoriek"},
      {u"a \"b", u"Výraz je neúplný alebo nesúhlasí počet zátvoriek"},
      {u"OR a", u"Chyba vo výraze, OR nemôže nasledovať za ."},
  };
  // The translator's reason is wrapped in the message of the full-text error. In the OR case
  // nothing stands between "za" and the full stop, because no text precedes the operator.
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.value));
    Value(c.value);
    String result = u"C({:VALUE})";
    try {
      finalSQL->ProcessValues(result, false);
      ADD_FAILURE() << "no exception";
    } catch (const KxError& E) {
      EXPECT_EQ(E.ErrorCode(), KxErrFullTextSearch);
      EXPECT_EQ(StringToUtf8(E.Message()), StringToUtf8(u"Chyba v rozšírenej syntaxi hľadania (" + c.reason + u")"));
    }
  }
}

TEST_F(FinalSQLTest, MacrosChooseTheirBranchByTheValues) {
  Value(u"v");
  link->dataType = ctSpecial;
  link->specialSubtype = 18;
  // Option 1 picks the first branch and option 2 has no label, so it falls to ELSE. The chosen
  // branch still contains {:VALUE}, which is then filled with v.
  const String fragment = u"WHERE ##CASE {OPTION}\n##1#A = {:VALUE}##ELSE#\nB = {:VALUE}##END#\n";
  SetString(*link->valueBag, SFinalSQLOptionMark, u"1");
  EXPECT_EQ(StringToUtf8(Final(fragment)), "WHERE A = v");
  SetString(*link->valueBag, SFinalSQLOptionMark, u"2");
  EXPECT_EQ(StringToUtf8(Final(fragment)), "WHERE B = v");
  // The value labels meet the upper-cased value when case is ignored.
  SetString(*link->values, u"K", u"x");
  // Ignoring case turns the value x into X, which meets the label X. Without it the exact
  // comparison fails and ELSE is taken.
  EXPECT_EQ(StringToUtf8(Final(u"##CASE K\n##X#big##ELSE#\nsmall##END#\n", true)), "big");
  EXPECT_EQ(StringToUtf8(Final(u"##CASE K\n##X#big##ELSE#\nsmall##END#\n")), "small");
}

TEST_F(FinalSQLTest, ExpandCaseOrMacro) {
  TKxParameters values;
  SetString(values, u"P", u"A");
  SetString(values, u"Q", u"X");
  // CASEOR treats its value as a list split at semicolons. Empty items are dropped, so ;A;;C;
  // selects the same branches as A;C.
  SetString(values, u"OR1", u"A;B");
  SetString(values, u"OR2", u";A;;C;");
  SetString(values, u"OTHER", u"C");
  SetString(values, u"NONE", u"");
  // A branch runs up to the next ##, so its line feed is kept, while the single character after
  // ##END# is dropped. With P equal to A this leaves x = 1, one line feed and then B.
  const String branches = u" ##CASE P\n##A#x = 1\n##B#x = 2\n##ELSE#\nx = 3\n##END#\nB";
  struct Case {
    const char* what;
    String text;
    String expected;
  };
  // The cases fix how exactly characters are consumed: one goes after the macro's name, after
  // ##ELSE# and after ##END#, whatever it is. In ##CASE PP##A# the second P is that character, so
  // the name read is P. Inner macros are expanded first, which keeps their ELSE and END from being
  // taken for the outer macro's.
  const Case cases[] = {
      {"the branch of the value", u"A" + branches, u"A x = 1\nB"},
      {"keywords in any case", u"A ##case P\n##A#x = 1\n##else#\nx = 3\n##end#\nB", u"A x = 1\nB"},
      {"no branch of the value selects ELSE", u"A ##CASE OTHER\n##A#x = 1\n##ELSE#\nx = 3\n##END#\nB",
       u"A x = 3\nB"},
      {"an empty value selects ELSE", u"A ##CASE NONE\n##A#x = 1\n##ELSE#\nx = 3\n##END#\nB", u"A x = 3\nB"},
      {"an empty value selects the empty label", u"A ##CASE NONE\n##A#x = 1\n###x = 0\n##ELSE#\nx = 3\n##END#\nB",
       u"A x = 0\nB"},
      {"an unknown name is an empty value", u"A ##CASE MISSING\n##A#x = 1\n##ELSE# x = 3##END# B", u"A x = 3B"},
      {"without ELSE the macro vanishes", u"A ##CASE OTHER\n##A#x = 1\n##END#\nB", u"A B"},
      {"labels compare exactly", u"##CASE P\n##a#lower##ELSE#\nelse##END#\n", u"else"},
      {"one character after ##END# is lost", u"##CASE P\n##A#a##END#XYZ", u"aYZ"},
      {"a name against the first ## loses its last character", u"##CASE PP##A#x##END#.", u"x"},
      {"a macro without ##END# takes the rest", u"W ##CASE P\n##A#abc", u"W ab"},
      {"a number sign before the macro", u"#ALL\nSELECT 1 ##CASE P\n##A#a##END#\n", u"#ALL\nSELECT 1 a"},
      {"two macros", u"##CASE P\n##A#a##END# ##CASE Q\n##X#x##END#.", u"ax"},
      {"CASEOR joins the branches", u"X ##CASEOR OR1\n##A#a = 1##B#b = 2##C#c = 3##END#\nY",
       u"X  ( a = 1 OR b = 2) Y"},
      {"CASEOR skips empty items", u"X ##CASEOR OR2\n##A#a = 1##B#b = 2##C#c = 3##END#\nY",
       u"X  ( a = 1 OR c = 3) Y"},
      {"CASEOR of no branch", u"X ##CASEOR OTHER\n##A#a = 1##END#\nY", u"X Y"},
      {"a nested macro is expanded first", u"##CASE P\n##A#[##CASE Q\n##X#qx##ELSE#\nqe##END#\n]##B#b##END#\n",
       u"[qx]"},
      {"the nested macro's ELSE", u"##CASE P\n##A#[##CASE OTHER\n##X#qx##ELSE#\nqe##END#\n]##B#b##END#\n",
       u"[qe]"},
      {"a lone line feed becomes empty", u"##CASE OTHER\n##A#x##END#\n\n", u""},
      {"a line feed without macros too", u"\n", u""},
      {"two line feeds stay", u"\n\n", u"\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StringToUtf8(finalSQL->ExpandCaseOrMacro(c.text, &values, false)), StringToUtf8(c.expected));
  }
  // Without a parameter list the text comes back untouched, even its leading line feed and its
  // macro.
  EXPECT_EQ(StringToUtf8(finalSQL->ExpandCaseOrMacro(u"\n##CASE P##END#", nullptr, false)), "\n##CASE P##END#");
}

TEST_F(FinalSQLTest, ALinkMustBeSet) {
  // The missing link is detected when ProcessValues runs, not when the null is set.
  finalSQL->SetConditionLink(nullptr);
  String result = u"x";
  EXPECT_THROW(finalSQL->ProcessValues(result, false), EAssertionFailed);
}

// ---------------------------------------------------------------------------------------------
// Start-up

class DataStartup : public DescriptorFixture {};

TEST_F(DataStartup, TheLayersStartUpRegistersTheServicesByName) {
  InitializeKxData();
  // These two stop the test on failure, because the following lines call through the returned
  // pointers.
  ASSERT_NE(DynamicSQLConditionFinalSQLIOC(), nullptr);
  ASSERT_NE(DynamicSQLConditionFullTextSQLIOC(), nullptr);
  // The names are written out here, so a changed text of a name constant would fail this test
  // although the fixture above would still work.
  EXPECT_NE(As<IKxFinalSQL>(DynamicSQLConditionFinalSQLIOC()->New(u"FinalSQL")), nullptr);
  EXPECT_NE(As<IKxFullTextConditionFinalSQL>(DynamicSQLConditionFullTextSQLIOC()->New(u"FullTextConditionFinalSQL")),
            nullptr);
  EXPECT_NE(As<IKxFullTextConditionOnWord>(DynamicSQLConditionFullTextSQLIOC()->New(u"FullTextConditionOnWord")),
            nullptr);
  ASSERT_NE(NotPositionedRowsObjectDataSetIOC(), nullptr);
  EXPECT_NE(As<IKxHeaderDataLink>(NotPositionedRowsObjectDataSetIOC()->New(String(SKxHeaderDataLinkName))), nullptr);
  FinalizeKxData();
  // After the finalizer the accessors return null, so a container must be fetched again after each
  // start.
  EXPECT_EQ(DynamicSQLConditionFinalSQLIOC(), nullptr);
  EXPECT_EQ(DynamicSQLConditionFullTextSQLIOC(), nullptr);
  EXPECT_EQ(NotPositionedRowsObjectDataSetIOC(), nullptr);
}

}  // namespace
}  // namespace kx
