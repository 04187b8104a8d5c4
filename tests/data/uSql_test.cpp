/*
 * Pins down how SQL text is split: a table pairs each text with the kinds and values expected from
 * it, and a second list holds texts that must raise. Split walks a tokenizer to its end and
 * returns views into strings kept by the caller. Blanks and comments are tokens too, so the values
 * joined together must give back the source exactly.
 */
#include "data/uSql.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

// The value is only a view: in the table it points at a literal, in results from Split at a string
// in the caller's store.
struct Tok {
  TKxSqlToken kind;
  StringView value;
};

// The store must outlive the returned tokens and stay unchanged while they are used; a second call
// with the same store invalidates the earlier result.
std::vector<Tok> Split(StringView sql, std::vector<String>& store) {
  std::vector<Tok> r;
  IKxSqlTokenizerPtr t = TKxSqlTokenizer::New(sql);
  store.clear();
  // Growing the vector would move its strings and could leave earlier views dangling. Each token
  // takes at least one character, so there are no more tokens than characters and this capacity is
  // enough.
  store.reserve(sql.size() + 1);
  while (!t->Eof()) {
    store.push_back(t->Current()->GetValue());
    r.push_back({t->Current()->GetToken(), store.back()});
    t->Next();
  }
  return r;
}

// Many cases sit on the border between two rules. "UNION  ALL" is one token with its blanks kept,
// while "SET x" gives three. "END" is a keyword but "END$" an identifier. "#ALLOWED" splits into
// "#ALL" and "OWED", yet "#TMP" stays whole. "1.5" is one number, but ".5" is a dot and a number,
// and "<=" comes out as two tokens.
TEST(TKxSqlTokenizer, SplitsTextIntoKindsAndValues) {
  struct Case {
    StringView sql;
    std::vector<Tok> tokens;
  } cases[] = {
      {u"UNION  ALL", {{kstUnionAll, u"UNION  ALL"}}},
      {u"UNION", {{kstUnion, u"UNION"}}},
      {u"ORDER\r\nBY", {{kstOrderBy, u"ORDER\r\nBY"}}},
      {u"group by", {{kstGroupBy, u"group by"}}},
      {u"SET NOCOUNT  ON", {{kstSetNoCountOn, u"SET NOCOUNT  ON"}}},
      {u"SET x", {{kstSet, u"SET"}, {kstWhiteSpace, u" "}, {kstIdent, u"x"}}},
      {u"BEGIN", {{kstIdent, u"BEGIN"}}},
      {u"END$", {{kstIdent, u"END$"}}},
      {u"END", {{kstEnd, u"END"}}},
      {u":a1", {{kstParameter, u":a1"}}},
      {u":\"x\"\"y\"", {{kstParameter, u":\"x\"\"y\""}}},
      {u": ", {{kstColon, u":"}, {kstWhiteSpace, u" "}}},
      {u":: ", {{kstColon, u":"}, {kstColon, u":"}, {kstWhiteSpace, u" "}}},
      {u"::a", {{kstColon, u":"}, {kstParameter, u":a"}}},
      {u"{WHERE}", {{kstReplacement2, u"{WHERE}"}}},
      {u"{$X}", {{kstReplacement1, u"{$X}"}}},
      {u"@{WHERE}", {{kstIdent, u"@"}, {kstLeftBrace, u"{"}, {kstWhere, u"WHERE"}, {kstRightBrace, u"}"}}},
      {u"%AB%", {{kstReplacement3, u"%AB%"}}},
      {u"#ALLOWED", {{kstSectionALL, u"#ALL"}, {kstIdent, u"OWED"}}},
      {u"#IB#ORA#MS", {{kstSectionIB, u"#IB"}, {kstSectionORA, u"#ORA"}, {kstSectionMS, u"#MS"}}},
      {u"#TMP", {{kstIdent, u"#TMP"}}},
      {u".5", {{kstDot, u"."}, {kstNumber, u"5"}}},
      {u"1.5", {{kstNumber, u"1.5"}}},
      {u"'it''s SELECT'", {{kstString, u"'it''s SELECT'"}}},
      {u"/* FROM\r\n x */a", {{kstComment, u"/* FROM\r\n x */"}, {kstIdent, u"a"}}},
      {u"-- WHERE\nx", {{kstLineComment, u"-- WHERE\n"}, {kstIdent, u"x"}}},
      {u"--end", {{kstLineComment, u"--end"}}},
      {u"select a.b as c from t",
       {{kstSelect, u"select"}, {kstWhiteSpace, u" "}, {kstIdent, u"a"}, {kstDot, u"."}, {kstIdent, u"b"},
        {kstWhiteSpace, u" "}, {kstAs, u"as"}, {kstWhiteSpace, u" "}, {kstIdent, u"c"}, {kstWhiteSpace, u" "},
        {kstFrom, u"from"}, {kstWhiteSpace, u" "}, {kstIdent, u"t"}}},
      {u"left join x on x.id=a.x_id",
       {{kstLeft, u"left"}, {kstWhiteSpace, u" "}, {kstJoin, u"join"}, {kstWhiteSpace, u" "}, {kstIdent, u"x"},
        {kstWhiteSpace, u" "}, {kstOn, u"on"}, {kstWhiteSpace, u" "}, {kstIdent, u"x"}, {kstDot, u"."},
        {kstIdent, u"id"}, {kstEqual, u"="}, {kstIdent, u"a"}, {kstDot, u"."}, {kstIdent, u"x_id"}}},
      {u"(*/+-||<>!=<=>[];,)",
       {{kstLeftParen, u"("}, {kstAsterisk, u"*"}, {kstSlash, u"/"}, {kstPlus, u"+"}, {kstMinus, u"-"},
        {kstConcat, u"||"}, {kstNotEqual, u"<>"}, {kstNotEqual, u"!="}, {kstLessThan, u"<"}, {kstEqual, u"="},
        {kstGreaterThan, u">"}, {kstLeftSquareBracket, u"["}, {kstRightSquareBracket, u"]"},
        {kstSemicolon, u";"}, {kstComma, u","}, {kstRightParen, u")"}}},
      {u"\"Má meno\"", {{kstIdent, u"\"Má meno\""}}},
      {u"FULL OUTER INNER CASE WHEN THEN ELSE NULL NOT AND OR INSERT UPDATE DELETE HAVING",
       {{kstFull, u"FULL"}, {kstWhiteSpace, u" "}, {kstOuter, u"OUTER"}, {kstWhiteSpace, u" "},
        {kstInner, u"INNER"}, {kstWhiteSpace, u" "}, {kstCase, u"CASE"}, {kstWhiteSpace, u" "},
        {kstWhen, u"WHEN"}, {kstWhiteSpace, u" "}, {kstThen, u"THEN"}, {kstWhiteSpace, u" "},
        {kstElse, u"ELSE"}, {kstWhiteSpace, u" "}, {kstNull, u"NULL"}, {kstWhiteSpace, u" "},
        {kstNot, u"NOT"}, {kstWhiteSpace, u" "}, {kstAnd, u"AND"}, {kstWhiteSpace, u" "}, {kstOr, u"OR"},
        {kstWhiteSpace, u" "}, {kstInsert, u"INSERT"}, {kstWhiteSpace, u" "}, {kstUpdate, u"UPDATE"},
        {kstWhiteSpace, u" "}, {kstDelete, u"DELETE"}, {kstWhiteSpace, u" "}, {kstHaving, u"HAVING"}}},
      {u"SELECTED", {{kstIdent, u"SELECTED"}}},
  };
  for (const Case& c : cases) {
    std::vector<String> store;
    std::vector<Tok> got = Split(c.sql, store);
    SCOPED_TRACE(StringToUtf8(c.sql));
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(got.size(), c.tokens.size());
    String joined;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.tokens[i].kind) << i;
      EXPECT_EQ(got[i].value, c.tokens[i].value) << i;
      joined += got[i].value;
    }
    // Catches text that no token covers, even if the table's expected values leave it out as well.
    EXPECT_EQ(joined, c.sql);
  }
}

// The exception may come from New, which reads the first token, or from a later Next: "a %b" fails
// only after the word and the blank. Creation and loop therefore both stand inside the check. A
// letter such as "ä" is refused here, though the quoted name "Má meno" is accepted.
TEST(TKxSqlTokenizer, CharactersNoRuleMatches) {
  const StringView inputs[] = {u"?", u"!", u"&", u"^", u"~", u"`", u"\\", u"$a", u"%", u"a %b",
                               u"'open", u"\"open", u"ä", u"x ä"};
  for (StringView sql : inputs) {
    EXPECT_THROW(
        {
          IKxSqlTokenizerPtr t = TKxSqlTokenizer::New(sql);
          while (!t->Eof()) t->Next();
        },
        ENotMatched)
        << StringToUtf8(sql);
  }
  // An unclosed quote fails quickly even after a long run.
  String longOpen = u"'" + String(20000, u'a');
  // New alone must raise, as the quote is the first thing read. A pattern that backtracks heavily
  // over the 20,000 letters would show up as a stall or a different exception.
  EXPECT_THROW(TKxSqlTokenizer::New(longOpen), ENotMatched);
}

}  // namespace
}  // namespace kx
