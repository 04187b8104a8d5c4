/*
 * Feeds short Pascal sources to the lexer and checks the kind, text, line and position of the
 * tokens. ScanAll runs the lexer to ptNull and collects the tokens, with or without junk such as
 * spaces and comments; tests of ExID and positions step the lexer themselves.
 */
#include "script/PsPasLex.h"

#include <gtest/gtest.h>

#include <vector>

namespace kx {
namespace {

struct Scanned {
  TptTokenKind kind;
  String text;
  int line;
};

std::vector<Scanned> ScanAll(StringView text, bool withJunk = false) {
  TPsPasLex lexer;
  lexer.SetOrigin(text);
  std::vector<Scanned> tokens;
  // SetOrigin already stands on the first token, so the loop records before it advances. Leading
  // junk has to be skipped here, or it would be recorded as the first token.
  if (!withJunk && lexer.IsJunk()) lexer.NextNoJunk();
  while (lexer.TokenID() != ptNull) {
    tokens.push_back({lexer.TokenID(), lexer.Token(), lexer.LineNumber()});
    if (withJunk)
      lexer.Next();
    else
      lexer.NextNoJunk();
  }
  return tokens;
}

TEST(PsPasLex, KindsAndTextsOfTokens) {
  struct Case {
    const char16_t* source;
    TptTokenKind kind;
    const char16_t* text;
  };
  // Token texts keep the source spelling: case, quotes and the $ sign stay. Quoted parts and #
  // codes that touch form a single string constant.
  const Case cases[] = {
      {u"Begin", ptBegin, u"Begin"},
      {u"eNd", ptEnd, u"eNd"},
      {u"_name1", ptIdentifier, u"_name1"},
      {u"Ďaľší", ptIdentifier, u"Ďaľší"},
      {u"123", ptIntegerConst, u"123"},
      {u"$1aF", ptIntegerConst, u"$1aF"},
      {u"1.5e-3", ptFloat, u"1.5e-3"},
      {u"2E5", ptFloat, u"2E5"},
      {u"'it''s'", ptStringConst, u"'it''s'"},
      {u"'a'#13#$0A'b'", ptStringConst, u"'a'#13#$0A'b'"},
      {u":=", ptAssign, u":="},
      {u"..", ptDotDot, u".."},
      {u"<>", ptNotEqual, u"<>"},
      {u"<=", ptLowerEqual, u"<="},
      {u">=", ptGreaterEqual, u">="},
      {u"^", ptPointerSymbol, u"^"},
      {u"?", ptUnknown, u"?"},
  };
  for (const Case& c : cases) {
    const auto tokens = ScanAll(c.source);
    ASSERT_EQ(tokens.size(), 1u) << StringToUtf8(c.source);
    EXPECT_EQ(tokens[0].kind, c.kind) << StringToUtf8(c.source);
    EXPECT_EQ(tokens[0].text, c.text);
  }
}

TEST(PsPasLex, RangeOfIntegersIsNotAFloat) {
  // The dot after 1 must not start a fraction, as another dot follows; otherwise the range would
  // be lost.
  const auto tokens = ScanAll(u"1..10");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].kind, ptIntegerConst);
  EXPECT_EQ(tokens[1].kind, ptDotDot);
  EXPECT_EQ(tokens[2].kind, ptIntegerConst);
}

TEST(PsPasLex, DirectiveWordsAreIdentifiersWithTheirOwnExID) {
  TPsPasLex lexer;
  lexer.SetOrigin(u"private Index x");
  EXPECT_EQ(lexer.TokenID(), ptIdentifier);
  // The kind stays ptIdentifier, so such words can still serve as names; ExID tells which
  // directive it is, and is ptIdentifier for a plain name like x.
  EXPECT_EQ(lexer.ExID(), ptPrivate);
  lexer.NextNoJunk();
  EXPECT_EQ(lexer.TokenID(), ptIdentifier);
  EXPECT_EQ(lexer.ExID(), ptIndex);
  lexer.NextNoJunk();
  EXPECT_EQ(lexer.ExID(), ptIdentifier);
  EXPECT_EQ(lexer.AheadTokenID(), ptNull);
}

TEST(PsPasLex, CommentsAreJunkAndCountTheirLines) {
  const auto tokens = ScanAll(u"a { one\r\ntwo } b (* x\ny *) c // rest\r d {$I x}", true);
  std::vector<TptTokenKind> kinds;
  for (const Scanned& t : tokens) kinds.push_back(t.kind);
  const std::vector<TptTokenKind> expected = {
      ptIdentifier, ptSpace, ptBorComment,     ptSpace, ptIdentifier, ptSpace,      ptAnsiComment, ptSpace,
      ptIdentifier, ptSpace, ptSlashesComment, ptCRLF,  ptSpace,      ptIdentifier, ptSpace,       ptCompDirect};
  EXPECT_EQ(kinds, expected);
  // Line numbers count from 0, and CR LF counts as one line break, not two.
  EXPECT_EQ(tokens[4].line, 1);   // b, after a CR LF inside the comment
  EXPECT_EQ(tokens[8].line, 2);   // c, after a LF
  EXPECT_EQ(tokens[13].line, 3);  // d, after a lone CR
}

TEST(PsPasLex, PositionsOfTheCurrentToken) {
  TPsPasLex lexer;
  lexer.SetOrigin(u"ab\r\n  cd ef");
  lexer.NextNoJunk();
  EXPECT_EQ(lexer.Token(), u"cd");
  EXPECT_EQ(lexer.LineNumber(), 1);
  // Offsets count from 0 over the whole text. "ab" and CR LF fill 0 to 3, so the line starts at 4;
  // two spaces put "cd" at 6, and RunPos 8 is just past it. The column within the line is 6 - 4 =
  // 2.
  EXPECT_EQ(lexer.LinePos(), 4);
  EXPECT_EQ(lexer.TokenPos(), 6);
  EXPECT_EQ(lexer.RunPos(), 8);
}

// Unfinished constructs end where the text (or, for a string, the line) ends.
TEST(PsPasLex, UnterminatedCommentsAndStringsStopAtTheEnd) {
  struct Case {
    const char16_t* source;
    TptTokenKind first;
    std::size_t count;
  };
  // The open string gives three tokens, as it stops before the CR LF: the string, the line break
  // and "next". An open comment takes all the rest, and a bare # or $ still gets the kind it would
  // have started.
  const Case cases[] = {
      {u"{ never closed", ptBorComment, 1},
      {u"(* never closed *", ptAnsiComment, 1},
      {u"'never closed\r\nnext", ptStringConst, 3},
      {u"#", ptStringConst, 1},
      {u"$", ptIntegerConst, 1},
  };
  for (const Case& c : cases) {
    const auto tokens = ScanAll(c.source, true);
    ASSERT_EQ(tokens.size(), c.count) << StringToUtf8(c.source);
    EXPECT_EQ(tokens[0].kind, c.first) << StringToUtf8(c.source);
  }
}

}  // namespace
}  // namespace kx
