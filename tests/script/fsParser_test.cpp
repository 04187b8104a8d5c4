/*
 * Pins down the scanner that cuts script text into words, numbers, strings, single characters and
 * report expressions. A test sets the text, asks for one kind of token and then checks both the
 * result and Position(), which counts from 1 and ends one past the last character. A request that
 * finds nothing mostly returns an empty string and leaves the position alone, so a caller can try
 * the next kind of token at the same place. Settings such as comment marks, quotes and the hex
 * prefix are changed between texts on the same parser, so their order within a test matters.
 */
#include "script/fsParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

TEST(TfsParserTest, DefaultsAndClearKeepsCaseLine2AndUseY) {
  TfsParser p;
  EXPECT_FALSE(p.CaseSensitive());
  EXPECT_EQ(p.CommentLine1(), u"//");
  EXPECT_EQ(p.CommentBlock1(), u"{,}");
  EXPECT_EQ(p.CommentBlock2(), u"(*,*)");
  EXPECT_EQ(p.HexSequence(), u"$");
  EXPECT_TRUE(p.SkipEOL());
  EXPECT_TRUE(p.SkipSpace());
  EXPECT_EQ(p.StringQuotes(), u"'");
  EXPECT_FALSE(p.SpecStrChar());
  EXPECT_TRUE(p.SkiPChar().empty());
  EXPECT_TRUE(p.UseY());
  EXPECT_TRUE(p.IdentifierCharset().test('_'));
  EXPECT_TRUE(p.IdentifierCharset().test('7'));
  EXPECT_FALSE(p.IdentifierCharset().test('-'));

  p.SetCaseSensitive(true);
  p.SetCommentLine2(u"#");
  p.SetUseY(false);
  p.SetHexSequence(u"0x");
  p.SetSkipEOL(false);
  p.Keywords().Add(u"begin");
  // Clear resets the language settings and the keywords, but case sensitivity, the second line
  // comment and UseY survive it. A caller that reuses a parser must set those three itself.
  p.Clear();
  EXPECT_TRUE(p.CaseSensitive());
  EXPECT_EQ(p.CommentLine2(), u"#");
  EXPECT_FALSE(p.UseY());
  EXPECT_EQ(p.HexSequence(), u"$");
  EXPECT_TRUE(p.SkipEOL());
  EXPECT_EQ(p.Keywords().Count(), 0);
}

TEST(TfsParserTest, CommentsBeforeAWordAreSkipped) {
  TfsParser p;
  p.SetText(u"{brace} (*paren*) // line\r\nx");
  EXPECT_EQ(p.GetWord(), u"x");
  // LastPosition() is where the word itself starts, after the skipped comments, and Position() is
  // just behind it.
  EXPECT_EQ(p.LastPosition(), 28);
  EXPECT_EQ(p.Position(), 29);
}

TEST(TfsParserTest, LineCommentWithoutSkipEOLStopsAtTheCarriageReturnAfterCode) {
  TfsParser p;
  p.SetSkipEOL(false);
  p.SetText(u"a // note\r\nb");
  EXPECT_EQ(p.GetWord(), u"a");
  p.SkipSpaces();
  // With SkipEOL off the line end is a token of its own, so a comment after code must leave the CR
  // for GetEOL, which then takes CR and LF together.
  EXPECT_EQ(p.Position(), 10);  // on the CR
  EXPECT_TRUE(p.GetEOL());
  EXPECT_EQ(p.Position(), 12);
  EXPECT_EQ(p.GetWord(), u"b");

  // A comment that starts a line runs to the LF, which is a blank here.
  p.SetText(u"// note\r\nb");
  p.SkipSpaces();
  // Here the LF at 9 went with the comment, so the parser already stands on b and there is no line
  // end left to report.
  EXPECT_EQ(p.Position(), 10);
  EXPECT_FALSE(p.GetEOL());
}

TEST(TfsParserTest, BlockCommentEdges) {
  TfsParser p;
  // Unterminated: the rest of the text is comment.
  p.SetText(u"{ never closed x");
  EXPECT_EQ(p.GetWord(), u"");
  EXPECT_EQ(p.Position(), 17);
  // An opener without a closer never loops: the rest of the text is comment.
  p.SetCommentBlock1(u"/*");
  p.SetText(u"a /* b c");
  EXPECT_EQ(p.GetWord(), u"a");
  EXPECT_EQ(p.GetWord(), u"");
  EXPECT_EQ(p.Position(), 9);
  // The closer is sought after the closer's length, not the opener's.
  p.SetCommentBlock1(u"<,->");
  // The search for "->" starts two characters in, at position 3, and so passes over the one at 2
  // and 3. It ends at 5 and 6, which leaves y as the next word. Starting right after "<" would
  // have returned x.
  p.SetText(u"<->x-> y");
  EXPECT_EQ(p.GetWord(), u"y");
  // A comment opener on the last character is no comment.
  p.Clear();
  p.SetText(u"a{");
  EXPECT_EQ(p.GetWord(), u"a");
  p.SkipSpaces();
  EXPECT_EQ(p.GetChar(), u"{");
}

TEST(TfsParserTest, ContinuationCharacterJoinsLines) {
  TfsParser p;
  p.SetSkipEOL(false);
  // The underscore swallows the line end behind it, so GetEOL sees none even though line ends are
  // significant here.
  p.SetSkiPChar(u"_");
  p.SetText(u"a _\r\n b");
  EXPECT_EQ(p.GetWord(), u"a");
  EXPECT_FALSE(p.GetEOL());
  EXPECT_EQ(p.GetWord(), u"b");
}

TEST(TfsParserTest, WordsIdentsAndKeywords) {
  TfsParser p;
  p.Keywords().Add(u"begin");
  p.SetText(u"BEGIN");
  EXPECT_EQ(p.GetIdent(), u"");
  // A keyword makes GetIdent answer empty, but the position has moved past it. Unlike a failed
  // number or string, the caller has to set the position back before trying something else.
  EXPECT_EQ(p.Position(), 6);  // the word was read
  p.SetPosition(1);
  EXPECT_EQ(p.GetWord(), u"BEGIN");
  p.SetCaseSensitive(true);
  p.SetPosition(1);
  // With case sensitivity on, BEGIN no longer matches the keyword begin and is an ordinary
  // identifier.
  EXPECT_EQ(p.GetIdent(), u"BEGIN");
  EXPECT_TRUE(p.IsKeyWord(u"begin"));

  // Digits may not start a word; characters from 127 on are always word characters.
  p.SetText(u"9abc");
  EXPECT_EQ(p.GetWord(), u"");
  EXPECT_EQ(p.Position(), 1);
  p.SetText(u"\u010dau-x");
  EXPECT_EQ(p.GetWord(), u"\u010dau");
  // Replaces the character set instead of adding to it: b is no longer a word character, so the
  // word ends after "a-".
  p.ConstructCharset(u"a-");
  p.SetText(u"a-b");
  EXPECT_EQ(p.GetWord(), u"a-");
}

TEST(TfsParserTest, GetCharTakesPunctuationOnly) {
  TfsParser p;
  p.SetText(u" ;");
  // GetChar does not skip blanks, so the caller has to do that first.
  EXPECT_EQ(p.GetChar(), u"");
  EXPECT_EQ(p.Position(), 1);
  p.SetPosition(2);
  EXPECT_EQ(p.GetChar(), u";");
  // These are the first and last characters of the four ASCII punctuation ranges, so a bound that
  // is off by one shows up here.
  for (char16_t c : String(u"!/:@[`{~")) {
    p.SetText(String(1, c));
    EXPECT_EQ(p.GetChar(), String(1, c));
  }
  for (char16_t c : String(u"a0\x7f\u00e9")) {
    p.SetText(String(1, c));
    EXPECT_EQ(p.GetChar(), u"");
  }
}

TEST(TfsParserTest, Numbers) {
  struct Case {
    const char16_t* text;
    const char16_t* hex;
    const char16_t* number;
    int position;  // after the request
  };
  // A sign, dot or exponent that no digit follows is left unread: "1.5e;" gives 1.5 and stops on
  // the e, and "1..2" gives 1, which keeps ranges readable. Whatever the hex prefix is, the result
  // carries "$", so "0x1F" becomes "$1F". Leading blanks are skipped.
  const Case cases[] = {
      {u"1.5e3;", u"$", u"1.5e3", 6},   {u"1.5e;", u"$", u"1.5", 4},     {u"1.;", u"$", u"1", 2},
      {u"1..2", u"$", u"1", 2},         {u"2E-7", u"$", u"2E-7", 5},     {u"$1Fz", u"$", u"$1F", 4},
      {u"$z", u"$", u"", 1},            {u"0x1F", u"0x", u"$1F", 5},     {u"  42", u"$", u"42", 5},
      {u"&H10", u"&H", u"$10", 5},      {u"abc", u"$", u"", 1},          {u"7", u"", u"7", 2},
  };
  for (const Case& c : cases) {
    TfsParser p;
    p.SetHexSequence(c.hex);
    p.SetText(c.text);
    EXPECT_EQ(p.GetNumber(), c.number) << StringToUtf8(c.text);
    EXPECT_EQ(p.Position(), c.position) << StringToUtf8(c.text);
  }
}

TEST(TfsParserTest, Strings) {
  struct Case {
    const char16_t* text;
    bool specChars;
    const char16_t* quotes;
    const char16_t* result;
    int position;
  };
  // The result is wrapped in single quotes whatever quote the source used. Quoted parts and #
  // codes join as long as nothing stands between them, so the blank in "'a' #13" ends the string
  // at 4. A line break or the end of the text before the closing quote means no string at all.
  // With specChars on, backslash escapes are decoded and an unknown one such as \X is dropped.
  const Case cases[] = {
      {u"'it''s'", false, u"'", u"'it's'", 8},
      {u"'a'#13#10'b' x", false, u"'", u"'a\r\nb'", 13},
      {u"'a' #13", false, u"'", u"'a'", 4},
      {u"#$41#66", false, u"'", u"'AB'", 8},
      {u"'open\r\n'", false, u"'", u"", 1},
      {u"'open", false, u"'", u"", 1},
      {u"'a'#", false, u"'", u"'a'", 4},
      {u"\"dq\"", false, u"\"", u"'dq'", 5},
      {u"\"a\\nb\\x41\\\\\"", true, u"\"", u"'a\nbA\\'", 13},
      {u"\"\\r\\\"\\X\"", true, u"\"", u"'\r\"'", 9},
      {u"\"tab\there\"", false, u"\"", u"'tab\there'", 11},
      {u"x", false, u"'", u"", 1},
  };
  for (const Case& c : cases) {
    TfsParser p;
    p.SetSpecStrChar(c.specChars);
    p.SetStringQuotes(c.quotes);
    p.SetText(c.text);
    EXPECT_EQ(p.GetString(), c.result) << StringToUtf8(c.text);
    EXPECT_EQ(p.Position(), c.position) << StringToUtf8(c.text);
  }
}

TEST(TfsParserTest, CharacterCodeThatTheConversionRejectsRaises) {
  TfsParser p;
  // GetNumber turns this prefix into "$", but a character code written with it still fails to
  // convert. The second text fails because its number is too large.
  p.SetHexSequence(u"&H");
  p.SetText(u"#&H41");
  EXPECT_THROW(p.GetString(), EConvertError);
  p.SetText(u"#99999999999");
  EXPECT_THROW(p.GetString(), EConvertError);
}

TEST(TfsParserTest, ReportExpressions) {
  TfsParser p;
  p.SetText(u"a[b]]rest");
  // Brackets are counted, so the pair around b belongs to the expression and the first unmatched
  // one ends it. The position stays on that bracket for the caller to consume.
  EXPECT_EQ(p.GetFRString(), u"a[b]");
  EXPECT_EQ(p.Position(), 5);
  // Brackets inside either kind of quote do not count, and each kind hides the other.
  p.SetText(u"'x]' + \"]'\"]");
  EXPECT_EQ(p.GetFRString(), u"'x]' + \"]'\"");
  EXPECT_EQ(p.Position(), 12);
  p.SetText(u"<a>>");
  EXPECT_EQ(p.GetFRString(), u"<a>");
  p.SetText(u"never closed");
  EXPECT_EQ(p.GetFRString(), u"never closed");
  EXPECT_EQ(p.Position(), 13);
}

TEST(TfsParserTest, PositionsOfTheSpecExample) {
  TfsParser p;
  p.SetText(u"ab\ncd");
  p.SetPosition(4);
  EXPECT_EQ(p.GetXYPosition(), u"2:1");
  p.SetPosition(3);
  EXPECT_EQ(p.GetXYPosition(), u"1:3");
  // The argument is {column, row}, the reverse of the "row:column" text that GetXYPosition
  // returns. Rows outside the text give -1.
  EXPECT_EQ(p.GetPlainPosition({1, 2}), 4);
  EXPECT_EQ(p.GetPlainPosition({1, 3}), -1);
  EXPECT_EQ(p.GetPlainPosition({1, 0}), -1);

  // Positions outside the text are kept at its ends; a table switched on after the text is built then.
  p.SetPosition(-4);
  EXPECT_EQ(p.Position(), 1);
  EXPECT_EQ(p.GetFRString(), u"ab\ncd");
  p.SetPosition(99);
  EXPECT_EQ(p.Position(), 6);
  EXPECT_EQ(p.GetWord(), u"");
  TfsParser late;
  late.SetUseY(false);
  late.SetText(u"a\nb");
  late.SetUseY(true);
  late.SetPosition(3);
  EXPECT_EQ(late.GetXYPosition(), u"2:1");
  EXPECT_EQ(late.GetPlainPosition({1, 2}), 3);
}

// Texts and positions written by data/make_positions.py, with line and column worked out there.
TEST(TfsParserTest, PositionsAndLineColumnsAgreeWithIndependentCount) {
  std::ifstream in(std::string(KX_SCRIPT_TEST_DATA) + "/positions.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  String text;
  int cases = 0;
  TfsParser withTable;
  TfsParser withoutTable;
  // One parser uses the line table and the other does without it; both must give the same answers
  // for every position in the file.
  withoutTable.SetUseY(false);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Skips the record letter and the separator behind it, so a data line needs at least two
    // characters or substr throws.
    std::istringstream fields(line.substr(2));
    // A T record lists the character codes of a new text. The position records after it refer to
    // that text until the next T.
    if (line[0] == 'T') {
      text.clear();
      int code = 0;
      while (fields >> code) text.push_back(static_cast<char16_t>(code));
      withTable.SetText(text);
      withoutTable.SetText(text);
      ++cases;
      continue;
    }
    int position = 0, row = 0, column = 0;
    fields >> position >> row >> column;
    const String expected = IntToStr(row) + u":" + IntToStr(column);
    for (TfsParser* p : {&withTable, &withoutTable}) {
      p->SetPosition(position);
      ASSERT_EQ(p->GetXYPosition(), expected) << "case " << cases << " position " << position;
      ASSERT_EQ(p->GetPlainPosition({column, row}), position) << "case " << cases << " " << StringToUtf8(expected);
    }
  }
  // Guards against a truncated data file, which would otherwise pass with few or no checks.
  EXPECT_EQ(cases, 60);
}

}  // namespace
}  // namespace kx
