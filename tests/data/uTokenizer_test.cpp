/*
 * Tests the tokenizer engine through a small tokenizer of words and blanks whose flags each bring
 * in one broken rule or link. Make applies the flags and calls Start, which reads the first token;
 * Next then moves along the chain while Current, GetPosition and Eof report where it stands.
 */
#include "data/uTokenizer.h"

#include <gtest/gtest.h>

#include "data/uRegExTokenizerRule.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

enum TKind { kWord, kBlank, kEmpty };

// The flags are read while rules and links are being built, so they must be set before Start.
class TTestTokenizer : public TKxTokenizer<TKind> {
 public:
  using TKxTokenizer<TKind>::TKxTokenizer;
  bool addNil = false;
  bool emptyRule = false;
  bool nilChain = false;

 protected:
  void InitRules(StringView AData) override {
    // The broken rules are added ahead of the good ones. Otherwise "x" would match as a word and
    // the empty value would not be reached.
    if (addNil) AddRule(nullptr);
    if (emptyRule)
      AddRule(std::make_shared<TKxRegExTokenizerRule<TKind>>(AData, kEmpty, u"x", [](const String&) { return String(); }));
    // The position test gets "Cd" as one word, so matching ignores case.
    AddRule(std::make_shared<TKxRegExTokenizerRule<TKind>>(AData, kWord, u"[a-z]+", [](const String& s) { return s; }));
    AddRule(std::make_shared<TKxRegExTokenizerRule<TKind>>(AData, kBlank, u"\\s+"));
  }
  IKxTokenizerChainPtr<TKind> NewChain(IKxTokenizerTokenPtr<TKind> AToken) override {
    return nilChain ? TKxTokenizer<TKind>::NewChain(nullptr) : TKxTokenizer<TKind>::NewChain(std::move(AToken));
  }
};

// The setup is a plain function pointer, so only lambdas without captures fit.
std::shared_ptr<TTestTokenizer> Make(StringView s, void (*setup)(TTestTokenizer&) = nullptr) {
  auto t = std::make_shared<TTestTokenizer>(s);
  if (setup) setup(*t);
  t->Start();
  return t;
}

// Positions count from 1: "ab" is at 1, the two blanks at 3, "Cd" at 5, and the end at 7, one past
// the six characters. First can return from there because the chain is kept.
TEST(TKxTokenizer, ReadsTheChainAndReportsPositions) {
  auto t = Make(u"ab  Cd");
  EXPECT_TRUE(t->IsReady());
  EXPECT_EQ(t->GetData(), u"ab  Cd");
  EXPECT_EQ(t->GetPosition(), 1);
  EXPECT_EQ(t->Current()->GetToken(), kWord);
  EXPECT_EQ(t->Current()->GetValue(), u"ab");
  t->Next();
  EXPECT_EQ(t->Current()->GetToken(), kBlank);
  EXPECT_EQ(t->GetPosition(), 3);
  t->Next();
  EXPECT_EQ(t->Current()->GetValue(), u"Cd");
  EXPECT_EQ(t->GetPosition(), 5);
  t->Next();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(t->GetPosition(), 7);
  EXPECT_EQ(MessageOf<ENilCurrent>([&] { t->Current(); }), u"Aktuálna pozícia nie je definovaná");
  t->First();
  EXPECT_EQ(t->Current()->GetValue(), u"ab");
}

TEST(TKxTokenizer, EmptyTextIsEofAtOnce) {
  auto t = Make(u"");
  EXPECT_TRUE(t->Eof());
  // With no text at all the position is 0, not 1.
  EXPECT_EQ(t->GetPosition(), 0);
}

TEST(TKxTokenizer, UnmatchedDataShowsFifteenCharactersOnEachSide) {
  EXPECT_EQ(MessageOf<ENotMatched>([] { Make(u"?"); }),
            u"Dáta neboli rozpoznané žiadnym pravidlom. Časť dát: ^^^?");
  // Of the 27 characters before the question mark, the last 15 are shown, "m" to "z" and the
  // blank. The right side counts the question mark itself, leaving room for 14 letters.
  auto t = Make(u"abcdefghijklmnopqrstuvwxyz ?abcdefghijklmnopqrstuvwxyz");
  t->Next();
  EXPECT_EQ(MessageOf<ENotMatched>([&] { t->Next(); }),
            u"Dáta neboli rozpoznané žiadnym pravidlom. Časť dát: mnopqrstuvwxyz ^^^?abcdefghijklmn");
}

TEST(TKxTokenizer, EngineErrors) {
  EXPECT_EQ(MessageOf<ENilRule>([] { Make(u"a", [](TTestTokenizer& t) { t.addNil = true; }); }),
            u"Pravidlo nemôže byť nil.");
  EXPECT_EQ(MessageOf<EEmptyValue>([] { Make(u"x", [](TTestTokenizer& t) { t.emptyRule = true; }); }),
            u"Value nemôže byť prázdny reťazec.");
  EXPECT_EQ(MessageOf<ETokenizerChainNotAssignedToken>([] { Make(u"a", [](TTestTokenizer& t) { t.nilChain = true; }); }),
            u"Parameter AToken musí byť vyplnený.");
  // Reading past the end makes the current link nil; a further read has no link to follow.
  class TReader : public TTestTokenizer {
   public:
    using TTestTokenizer::TTestTokenizer;
    // Opens the inherited read to the test and passes nil where a link belongs.
    void ReadAfterNil() { ReadToken(nullptr); }
  } t(u"a b");
  t.Start();
  EXPECT_EQ(MessageOf<ENilChain>([&] { t.ReadAfterNil(); }), u"Reťaz nemôže byť nil.");
}

// The text gives 200,000 links, a word and a blank per pass.
TEST(TKxTokenizer, LongChainIsReleasedWithoutRecursion) {
  String text;
  for (int i = 0; i < 100000; ++i) text += u"a ";
  auto t = Make(text);
  while (!t->Eof()) t->Next();
  t.reset();  // a recursive release would overflow the stack here
}

}  // namespace
}  // namespace kx
