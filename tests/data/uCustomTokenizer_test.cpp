/*
 * Exercises the regex-driven tokenizer through small subclasses that fill fTokens with pairs of a
 * name and a pattern. Next returns the index of the matching entry, with entry zero for the end of
 * the text and the last entry for a character that nothing matches. The tests follow one reading
 * position through Next, push-back, the line and column numbers and the error messages, which
 * depend on the token read last.
 */
#include "data/uCustomTokenizer.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

// These values are indexes into fTokens, so their order must match the table in TWordTokenizer:
// tkNumber is 2 because the number pattern is the third entry.
enum { tkEnd, tkWord, tkNumber, tkBlank, tkOther };

// Words and numbers separated by blanks; blanks are skipped.
class TWordTokenizer : public TKxCustomTokenizer {
 public:
  // The first and last entries have empty patterns, since they stand for the end and the unknown
  // character and are not matched. The names appear in the error messages.
  explicit TWordTokenizer(StringView AText) : TKxCustomTokenizer(AText) {
    fTokens = {{u"koniec", u""}, {u"slovo", u"[a-zčá]+"}, {u"číslo", u"\\d+"}, {u"medzera", u"\\s+"},
               {u"neznámy", u""}};
  }

 protected:
  bool IsSkipToken(int AToken) const override { return AToken == tkBlank; }
};

// Capital letters match the lower-case pattern, so case is ignored. Reading on past the end is
// allowed and gives tkEnd again.
TEST(TKxCustomTokenizer, ReadsTokensSkipsBlanksAndEndsWithEntryZero) {
  TWordTokenizer t(u"Ab 12  Čas");
  String v;
  EXPECT_EQ(t.Next(v), tkWord);
  EXPECT_EQ(v, u"Ab");
  EXPECT_EQ(t.Next(v), tkNumber);
  EXPECT_EQ(v, u"12");
  EXPECT_EQ(t.ActualOffset(), 4);
  EXPECT_EQ(t.RemainingText(), u"  Čas");
  EXPECT_EQ(t.Next(v), tkWord);
  EXPECT_EQ(v, u"Čas");
  EXPECT_EQ(t.Next(v), tkEnd);
  EXPECT_EQ(v, u"");
  EXPECT_EQ(t.Next(v), tkEnd);
}

// The position stays on the "?", so a caller that loops until tkEnd must stop on tkOther too, or
// it would never finish.
TEST(TKxCustomTokenizer, UnmatchedCharacterIsUnknownAndDoesNotAdvance) {
  TWordTokenizer t(u"a?b");
  String v;
  EXPECT_EQ(t.Next(v), tkWord);
  EXPECT_EQ(t.Next(v), tkOther);
  EXPECT_EQ(v, u"");
  EXPECT_EQ(t.RemainingText(), u"?b");
  EXPECT_EQ(t.Next(v), tkOther);
  EXPECT_EQ(t.Column(), 2);
}

TEST(TKxCustomTokenizer, SkippingEndsWhereNothingMatched) {
  // A table that skips every entry still stops at the end and at an unknown character.
  class TSkipAll : public TWordTokenizer {
   public:
    using TWordTokenizer::TWordTokenizer;

   protected:
    bool IsSkipToken(int) const override { return true; }
  };
  String v;
  EXPECT_EQ(TSkipAll(u"ab 12").Next(v), tkEnd);
  EXPECT_EQ(TSkipAll(u"ab ?").Next(v), tkOther);
}

// Push-back moves the position to the start of the last token, here from index 2 back to 0. A
// second push-back without a Next in between fails an assertion.
TEST(TKxCustomTokenizer, PushBackReturnsTheSameTokenOnceAndOnlyOneLevel) {
  TWordTokenizer t(u"ab 12");
  String v;
  t.Next(v);
  t.PushLastTokenBack();
  EXPECT_EQ(t.RemainingText(), u"ab 12");
  EXPECT_THROW(t.PushLastTokenBack(), EAssertionFailed);
  String again;
  EXPECT_EQ(t.Next(again), tkWord);
  EXPECT_EQ(again, u"ab");
  EXPECT_EQ(t.Next(v), tkNumber);
}

// The column is the position after the last token minus the position of the LF that began the
// line, both counted from 1. For the third case that is 7 - 4 = 3; without a CR LF pair the whole
// position counts, as in the first case with 9.
TEST(TKxCustomTokenizer, LineAndColumnCountCrLfPairsOnly) {
  struct Case {
    StringView text;
    int tokens;
    int line, column;
  } cases[] = {
      {u"ab\ncd\nef", 3, 1, 9},       // LF alone starts no line
      {u"ab\rcd", 2, 1, 6},           // nor does CR alone
      {u"ab\r\ncd", 2, 2, 3},         // after "cd": LF at 4, position 7
      {u"ab\r\ncd\r\nef", 3, 3, 3},
      {u"ab", 1, 1, 3},
  };
  for (const Case& c : cases) {
    class T : public TKxCustomTokenizer {
     public:
      explicit T(StringView s) : TKxCustomTokenizer(s) {
        // Leading white space belongs to the word here, so line breaks are consumed inside tokens
        // and the token count equals the number of words.
        fTokens = {{u"koniec", u""}, {u"slovo", u"\\s*[a-z]+"}, {u"neznámy", u""}};
      }
    } t(c.text);
    String v;
    for (int i = 0; i < c.tokens; ++i) EXPECT_EQ(t.Next(v), 1);
    EXPECT_EQ(t.Line(), c.line) << StringToUtf8(c.text);
    EXPECT_EQ(t.Column(), c.column) << StringToUtf8(c.text);
  }
}

TEST(TKxCustomTokenizer, ErrorMessagesNameLineColumnAndTheWholeText) {
  TWordTokenizer t(u"ab\r\n12 x");
  String v;
  t.Next(v);
  t.Next(v);
  EXPECT_EQ(MessageOf<EKxTokenError>([&] { t.UnexpectedToken(tkWord); }),
            u"Bol očakávaný symbol \"slovo\", ale vrátený bol symbol \"číslo\" s hodnotou \"12\" - riadok 2, "
            u"stĺpec 3.\r\n\r\nab\r\n12 x");
  EXPECT_EQ(MessageOf<EKxTokenError>([&] { t.UnexpectedToken(); }),
            u"Symbol \"číslo\" s hodnotou \"12\" nebol očakávaný - riadok 2, stĺpec 3.\r\n\r\nab\r\n12 x");
  EXPECT_EQ(MessageOf<EKxTokenError>([&] { t.UnknownToken(); }),
            u"Neznámy symbol \"12\" - riadok 2, stĺpec 3\r\n\r\nab\r\n12 x");
  // The next token after the blank is the word "x", so asking for a number raises.
  EXPECT_THROW(t.CheckNext(tkNumber, v), EKxTokenError);
  TWordTokenizer ok(u"7");
  EXPECT_NO_THROW(ok.CheckNext(tkNumber, v));
  EXPECT_EQ(v, u"7");
}

}  // namespace
}  // namespace kx
